#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 20) from its seed corpus in tests/fuzz/corpus/<name>.
# FUZZ_BUILD_DIR (default build/fuzz) names the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${FUZZ_SECONDS:-20}
out=${FUZZ_BUILD_DIR:-build/fuzz}
cmake --preset fuzz -B "$out" >/dev/null
cmake --build "$out" -j "$(nproc)"
status=0
for exe in "$out"/tests/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  work="$out/corpus/$name"
  mkdir -p "$work"
  seeds="tests/fuzz/corpus/$name"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  echo "== fuzz $name (${secs}s)"
  if ! "$exe" -max_total_time="$secs" -print_final_stats=0 "$work" >"$out/$name.log" 2>&1; then
    tail -40 "$out/$name.log"
    status=1
  fi
done
exit $status
