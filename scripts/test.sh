#!/usr/bin/env bash
# Builds everything and runs every test: the Windows build under wine (with a
# virtual X display for the dialogs), the pure units natively with
# AddressSanitizer and UBSan, and the fuzz targets for a bounded time. Exits
# non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/wine-env.sh
. scripts/xvfb-env.sh
jobs=$(nproc)

status=0
run() { echo "== $*"; "$@" || status=1; }

cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
# The Windows tests run with a virtual display, for the dialogs they show.
display_start
wine_start "$root/build/win32"
trap 'wine_stop; display_stop' EXIT
wine_unmanaged_windows
run ctest --preset win32
wine_stop
display_stop
trap - EXIT

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
run ctest --preset native

if [ -x scripts/fuzz.sh ]; then
  run scripts/fuzz.sh
fi
exit $status
