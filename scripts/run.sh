#!/usr/bin/env bash
# The main job: builds the three DLLs, the test host and the simulated vendor
# DLL (the build's lines show only when it fails), then drives each DLL
# through its sessions under wine (scripts/run-sessions.sh says which, and
# what each step must answer). Exits non-zero when the build fails or a step
# answers otherwise than it must, naming the step.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/wine-env.sh
log=build/win32-build.log
mkdir -p build
echo "building the DLLs, tbhost and the simulated vendor DLL (build/win32)"
if ! { cmake --preset win32 &&
       cmake --build --preset win32 -j "$(nproc)" --target toolbridge_a toolbridge_b toolbridge_c tbhost tool_simulator
     } >"$log" 2>&1; then
  cat "$log"
  echo "main job: FAILED: the build failed (its lines above, and in $log)"
  exit 1
fi
echo "built: $(ls build/win32/deliverables/*.dll 2>/dev/null | xargs -n1 basename | tr '\n' ' ')"

wine_start "$root/build/win32"
trap wine_stop EXIT
scripts/run-sessions.sh
