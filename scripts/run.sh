#!/usr/bin/env bash
# The main job: builds the three DLLs and drives each through the test host
# (tbhost.exe, which plays the IDE) under wine, one session after another:
#   identity   the DLL's name, version and tool name, the busy flag
#   debug      a debugging session on the simulated vendor DLL, which stands
#              in for the tool: set the directory, connect with an IDE
#              settings file, set the target part, set a breakpoint, run to
#              it, step (the program counter after it), read the part
#              name, clear the breakpoint, disconnect, and write the debug log
# Every step prints its answer. A session is a function that prints tbhost's
# commands for one DLL; a new session adds a function and its name to
# SESSIONS.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/wine-env.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$(nproc)" --target toolbridge_a toolbridge_b toolbridge_c tbhost tool_simulator
echo "built: $(ls build/win32/deliverables/*.dll 2>/dev/null | xargs -n1 basename | tr '\n' ' ')"

SESSIONS="identity debug"

# The vendor DLL that each deliverable loads.
vendor_dll() {
  case $1 in
    toolbridge_a) echo ICD2API.dll ;;
    toolbridge_b) echo ICD3API.dll ;;
    toolbridge_c) echo RealICEAPI.dll ;;
  esac
}

identity_session() {
  echo name version toolname lock
}

# DBG_SET_DIRECTORY creates the application-data mirror where the log is
# written; "toolfolder" makes the tool's settings folder, as the tool's
# installation does.
debug_session() {
  local dll=$1
  echo tool "build/win32/tests/simulator/full/$(vendor_dll "$dll")" toolfolder \
    setdir clearlog startlog \
    connect tests/host/sessions/debug-settings.ini \
    target PIC16F877A \
    setbreak 0x10 go step targetname \
    clearbreak 0x10 disconnect \
    finishlog showlog
}

wine_start "$root/build/win32"
trap wine_stop EXIT
status=0
for dll in toolbridge_a toolbridge_b toolbridge_c; do
  for session in $SESSIONS; do
    echo
    echo "== $dll: $session"
    # shellcheck disable=SC2046  # the session's words are tbhost's arguments
    wine build/win32/tests/host/tbhost.exe "build/win32/deliverables/$dll.dll" $("${session}_session" "$dll") \
      </dev/null || status=1
  done
done
exit $status
