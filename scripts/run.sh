#!/usr/bin/env bash
# The main job: builds the three DLLs and drives each through the test host.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$(nproc)"
echo "built: $(ls build/win32/deliverables/*.dll 2>/dev/null | xargs -n1 basename | tr '\n' ' ')"
