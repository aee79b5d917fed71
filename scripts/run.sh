#!/usr/bin/env bash
# The main job: builds the three DLLs and drives each through the test host
# (tbhost.exe, which plays the IDE) under wine: the DLL's name and version,
# the busy flag, and the debug log switched on and off, with the log file it
# writes.
#
# The log goes to the application-data mirror of the IDE's directory, which
# only the IDE's first DBG_SET_DIRECTORY creates; the session plays that step
# with "mkmirror" before switching the log off.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/wine-env.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$(nproc)" --target toolbridge_a toolbridge_b toolbridge_c tbhost
echo "built: $(ls build/win32/deliverables/*.dll 2>/dev/null | xargs -n1 basename | tr '\n' ' ')"

wine_start "$root/build/win32"
trap wine_stop EXIT
status=0
for dll in toolbridge_a toolbridge_b toolbridge_c; do
  echo
  echo "== $dll"
  wine build/win32/tests/host/tbhost.exe "build/win32/deliverables/$dll.dll" \
    name version lock mkmirror clearlog startlog addlogmsg lock finishlog logpath showlog \
    </dev/null || status=1
done
exit $status
