#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 20) from its seed corpus in tests/fuzz/corpus/<name>.
# FUZZ_BUILD_DIR (default build/fuzz) names the build tree.
# A run fails when its target exits non-zero or when its log reports a
# sanitizer finding. Before the runs, a self-check proves both on a target
# that is faulty on purpose (tests/fuzz/selfcheck).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${FUZZ_SECONDS:-20}
out=${FUZZ_BUILD_DIR:-build/fuzz}
cmake --preset fuzz -B "$out" >/dev/null
cmake --build "$out" -j "${TB_JOBS:-$(nproc)}"

# What a sanitizer or libFuzzer prints when it finds a fault.
findings='runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|SUMMARY: [A-Za-z]*Sanitizer'

# run_target <exe> <log> <libFuzzer arguments...>: 0 when the run is clean:
# the target exits 0 and its log reports no finding (a check built to
# recover prints its report and lets the target go on).
run_target() {
  local exe=$1 log=$2
  shift 2
  "$exe" "$@" >"$log" 2>&1 || return 1
  if grep -Eq "$findings" "$log"; then
    echo "sanitizer finding in $log"
    return 1
  fi
}

# Self-check: undefined behaviour stops a target of the fuzz build, and a
# finding that a target survives still fails its run.
check="$out/tests/fuzz/selfcheck"
if "$check/signed_overflow_fatal" -runs=4 -artifact_prefix="$check/" >"$check/fatal.log" 2>&1; then
  echo "fuzz self-check: undefined behaviour did not stop the target"; tail -20 "$check/fatal.log"; exit 1
fi
if ! grep -q "runtime error:" "$check/fatal.log"; then
  echo "fuzz self-check: the target stopped without a sanitizer report"; tail -20 "$check/fatal.log"; exit 1
fi
if ! "$check/signed_overflow_recover" -runs=4 -artifact_prefix="$check/" >/dev/null 2>&1; then
  echo "fuzz self-check: the recovering build did not survive its finding"; exit 1
fi
if run_target "$check/signed_overflow_recover" "$check/recover.log" -runs=4 -artifact_prefix="$check/" >/dev/null; then
  echo "fuzz self-check: a run whose log reports a finding passed"; tail -20 "$check/recover.log"; exit 1
fi
echo "== fuzz self-check: a sanitizer finding fails a run"

status=0
for exe in "$out"/tests/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  work="$out/corpus/$name"
  mkdir -p "$work"
  seeds="tests/fuzz/corpus/$name"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  echo "== fuzz $name (${secs}s)"
  if ! run_target "$exe" "$out/$name.log" -max_total_time="$secs" -print_final_stats=0 "$work"; then
    tail -40 "$out/$name.log"
    status=1
  fi
done
exit $status
