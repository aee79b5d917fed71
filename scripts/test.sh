#!/usr/bin/env bash
# Builds everything and runs every test: the Windows build under wine, the pure
# units natively with AddressSanitizer and UBSan, and the fuzz targets for a
# bounded time. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/wine-env.sh
jobs=$(nproc)

status=0
run() { echo "== $*"; "$@" || status=1; }

cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
wine_start "$root/build/win32"
trap wine_stop EXIT
run ctest --preset win32
wine_stop
trap - EXIT

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
run ctest --preset native

if [ -x scripts/fuzz.sh ]; then
  run scripts/fuzz.sh
fi
exit $status
