#!/usr/bin/env bash
# Runs the test host, which plays the IDE, against one DLL under wine, in the
# wine prefix of the Windows build (as the main job does):
#   scripts/tbhost.sh <dll> <command>...
# <dll> is a path, or a deliverable's name (toolbridge_a, toolbridge_b,
# toolbridge_c) for the one in build/win32/deliverables. Without arguments
# tbhost lists its commands. Paths are taken from the current folder.
# tbhost's exit status is this script's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-env.sh"
tbhost=$root/build/win32/tests/host/tbhost.exe
if [ ! -f "$tbhost" ]; then
  echo "tbhost.sh: $tbhost is not built: run scripts/run.sh (or build the win32 preset) first" >&2
  exit 2
fi
args=("$@")
case ${1-} in
  toolbridge_a | toolbridge_b | toolbridge_c) args[0]=$root/build/win32/deliverables/$1.dll ;;
esac
wine_start "$root/build/win32"
trap wine_stop EXIT
status=0
wine "$tbhost" "${args[@]}" </dev/null || status=$?
exit $status
