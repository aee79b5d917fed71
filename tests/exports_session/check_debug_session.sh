#!/bin/sh
# Runs a debugging session through tbhost and checks its answers.
# Usage: check_debug_session.sh <wine> <tbhost.exe> <deliverable.dll> <vendor stand-in.dll> <IDE settings file>
set -u
wine=$1 tbhost=$2 dll=$3 tool=$4 settings=$5
out=$("$wine" "$tbhost" "$dll" tool "$tool" toolfolder setdir connect "$settings" target PIC16F877A \
  setbreak 0x10 go step targetname clearbreak 0x10 disconnect </dev/null 2>&1)
status=$?
printf '%s\n' "$out"
fail() { echo "check_debug_session: $1"; exit 1; }
[ $status -eq 0 ] || fail "tbhost ended with status $status"
for expected in \
  'DBG_SET_DIRECTORY True' \
  'DBG_ESTABLISH_COMMUNICATION True' \
  'DBG_SET_TARGET_MODE True (PIC16F877A, debugger) ErrMsg=""' \
  'DBG_SET_BREAK    True at 0x00000010 ErrMsg=""' \
  'DBG_GO2          True PC=0x00000010 Reason=1 (breakpoint) ErrMsg=""' \
  'DBG_STEP         True PC=0x00000011' \
  'DBG_GET_TARGET_NAME True "PIC16F877A"' \
  'DBG_CLEAR_BREAK  True at 0x00000010 ErrMsg=""' \
  'DBG_DISCONNECT   True ErrMsg=""'; do
  printf '%s\n' "$out" | grep -qF -- "$expected" || fail "missing: $expected"
done
echo "check_debug_session: every answer as expected"
