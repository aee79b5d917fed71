#!/usr/bin/env bash
# Builds everything and runs every test, in four parts:
#   wine tests    the Windows build under wine (with a virtual X display for
#                 the dialogs)
#   native tests  the pure units natively with AddressSanitizer and UBSan
#   fuzz runs     the fuzz targets for a bounded time (scripts/fuzz.sh)
#   self-check    tests that are faulty on purpose (tests/selfcheck), each of
#                 which must fail for its own reason under the rules that
#                 every test is registered by, and their sound twins, which
#                 must pass: a leak in a unit, a program that ends silently
#                 with exit code 0, a skip where none may skip, a failing
#                 tbhost command whose expected lines are all there
# A part that fails does not stop the others. The last line names each part
# and whether it passed; the exit code is non-zero when any part failed.
# Arguments pick parts (wine, native, fuzz, selfcheck; default all of them);
# the self-check runs tbhost of an earlier Windows build. TB_JOBS sets the
# build's parallel jobs (default: the processors).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/wine-env.sh
. scripts/xvfb-env.sh
jobs=${TB_JOBS:-$(nproc)}
export TB_JOBS=$jobs

wine_tests() {
  cmake --preset win32 >/dev/null && cmake --build --preset win32 -j "$jobs" || return 1
  # The Windows tests run with a virtual display, for the dialogs they show.
  display_start
  wine_start "$root/build/win32"
  trap 'wine_stop; display_stop' EXIT
  wine_unmanaged_windows
  local status=0
  ctest --preset win32 || status=1
  wine_stop
  display_stop
  trap - EXIT
  return $status
}

native_tests() {
  cmake --preset native >/dev/null && cmake --build --preset native -j "$jobs" || return 1
  ctest --preset native
}

fuzz_runs() {
  scripts/fuzz.sh
}

# selfcheck_expect <test> pass | <test> fail <verdict reason> [<text of the output>]
# Runs one self-check test on its own; its CTest lines go to a log, so that
# the only closing lines of CTest in this run's output are the real suites'.
selfcheck_expect() {
  local test=$1 want=$2 log=build/selfcheck/$1.log
  ctest --test-dir build/selfcheck -R "^$test\$" --output-on-failure >"$log" 2>&1
  local status=$?
  if ! grep -q "^1/1 Test" "$log"; then
    echo "self-check: $test did not run (see $log)"
    return 1
  fi
  if [ "$want" = pass ]; then
    [ $status -eq 0 ] && return 0
    echo "self-check: $test, which is sound, failed (see $log)"
    return 1
  fi
  if [ $status -eq 0 ]; then
    echo "self-check: $test passed although it is faulty (see $log)"
    return 1
  fi
  if ! grep -qF "test-verdict: FAILED: $3" "$log" || { [ -n "${4-}" ] && ! grep -qF -- "$4" "$log"; }; then
    echo "self-check: $test failed, but not for its fault: \"$3\"${4:+ with \"$4\"} (see $log)"
    return 1
  fi
}

self_check() {
  cmake --preset selfcheck >/dev/null && cmake --build --preset selfcheck -j "$jobs" || return 1
  # The tbhost tests run in the Windows build's prefix.
  wine_start "$root/build/win32"
  trap 'wine_stop' EXIT
  local status=0
  selfcheck_expect selfcheck_sound pass || status=1
  selfcheck_expect selfcheck_leak fail "exit code 1" "ERROR: LeakSanitizer: detected memory leaks" || status=1
  selfcheck_expect selfcheck_silent_exit fail "no closing summary of GoogleTest" || status=1
  selfcheck_expect selfcheck_skip fail "a test was skipped" "[  SKIPPED ] 1 test" || status=1
  selfcheck_expect selfcheck_tbhost_sound pass || status=1
  selfcheck_expect selfcheck_tbhost_failing_command fail "exit code 1" "FAILED: cannot load the tool's DLL" ||
    status=1
  wine_stop
  trap - EXIT
  [ $status -eq 0 ] &&
    echo "self-check: a leak, a silent exit, a skip and a failing tbhost command each fail their test"
  return $status
}

status=0
summary=""
part() {
  local name=$1
  shift
  echo "== $name"
  if "$@"; then
    summary+="${summary:+, }$name passed"
  else
    summary+="${summary:+, }$name FAILED"
    status=1
  fi
}
picked=" ${*:-wine native fuzz selfcheck} "
for p in $picked; do
  case $p in wine | native | fuzz | selfcheck) ;; *) echo "test.sh: no part \"$p\"" >&2; exit 2 ;; esac
done
[[ $picked != *" wine "* ]] || part "wine tests" wine_tests
[[ $picked != *" native "* ]] || part "native tests" native_tests
[[ $picked != *" fuzz "* ]] || part "fuzz runs" fuzz_runs
[[ $picked != *" selfcheck "* ]] || part "self-check" self_check
echo "test.sh: $summary"
exit $status
