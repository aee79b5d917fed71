#!/bin/sh
# The verdict of one test: CTest runs every test of the tree through this
# script (tb_add_test in cmake/tb.cmake registers them so), which runs the
# test's command and passes it only when all of these hold:
#   - the command ended with exit code 0;
#   - its output holds no crash report of wine and no sanitizer report (a
#     program that crashes under wine has been seen to end with exit code 0,
#     and LeakSanitizer reports after GoogleTest's closing summary);
#   - with --gtest: GoogleTest's closing summary is there, at least one test
#     ran and none failed (a program that dies silently prints no summary);
#   - with --no-skip: no test was skipped;
#   - with --expect ERE (repeatable): for each pattern in turn, a line after
#     the line that matched the pattern before it matches it.
# The command's output is printed first, then, when it fails, one line that
# says why ("test-verdict: FAILED: ...").
# Usage: test-verdict.sh [--gtest] [--no-skip] [--expect ERE]... -- <command> [<argument>...]
set -u
gtest=0
noskip=0
work=$(mktemp -d "${TMPDIR:-/tmp}/test-verdict.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
: >"$work/expect"
while [ $# -gt 0 ]; do
  case $1 in
    --gtest) gtest=1 ;;
    --no-skip) noskip=1 ;;
    --expect) printf '%s\n' "$2" >>"$work/expect"; shift ;;
    --) shift; break ;;
    *) echo "test-verdict: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "test-verdict: no command" >&2; exit 2; }

# The output goes to a file, not a pipe: a process that the command leaves
# running (a wineserver, say) then cannot keep the verdict waiting.
log=$work/output
"$@" >"$log" 2>&1 </dev/null
status=$?
cat "$log"

failed() {
  echo "test-verdict: FAILED: $1"
  exit 1
}

[ "$status" -eq 0 ] || failed "exit code $status"
report=$(grep -E -m1 \
  'Unhandled exception|wine: Unhandled|Unhandled page fault|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|SUMMARY: [A-Za-z]*Sanitizer|runtime error:' \
  "$log")
[ -z "$report" ] || failed "crash or sanitizer report: $report"
if [ "$gtest" = 1 ]; then
  grep -Eq '^\[  PASSED  \] [0-9]+ tests?\.' "$log" || failed "no closing summary of GoogleTest"
  grep -Eq '^\[==========\] [1-9][0-9]* tests? from .* ran\.' "$log" || failed "no test ran"
  ! grep -q '^\[  FAILED  \]' "$log" || failed "a test failed"
fi
if [ "$noskip" = 1 ] && grep -q '^\[  SKIPPED \]' "$log"; then
  failed "a test was skipped"
fi
at=0
while IFS= read -r pattern; do
  line=$(tail -n +$((at + 1)) "$log" | grep -n -E -m1 -- "$pattern" | cut -d: -f1)
  [ -n "$line" ] || failed "no line matches \"$pattern\"$( [ "$at" -gt 0 ] && echo " after line $at")"
  at=$((at + line))
done <"$work/expect"
exit 0
