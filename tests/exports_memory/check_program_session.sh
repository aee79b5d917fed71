#!/bin/sh
# Runs the main job's programming session through tbhost and checks its
# answers, then the upload with upload_matches.sh.
# Usage: check_program_session.sh <wine> <tbhost.exe> <deliverable.dll> <vendor stand-in.dll>
#          <IDE settings file> <sample.hex> <work folder> <work folder in Windows form> <verifies: 1 or 0>
set -u
wine=$1 tbhost=$2 dll=$3 tool=$4 settings=$5 sample=$6 work=$7 work_windows=$8 verifies=$9
here=$(dirname "$0")
name=$(basename "$dll" .dll)
rm -rf "$work"
mkdir -p "$work/appdata"
out=$("$wine" "$tbhost" "$dll" setenv "APPDATA=$work_windows\\appdata" tool "$tool" devices setdir \
  connect "$settings" target PIC16F877A slow DBTLoadFile 1500 download "$sample" verify "$sample" blank \
  readrom 0 4 readeeprom 0 8 upload "$work/$name.hex" disconnect </dev/null 2>&1)
status=$?
printf '%s\n' "$out"
fail() { echo "check_program_session: $1"; exit 1; }
[ $status -eq 0 ] || fail "tbhost ended with status $status"
if [ "$verifies" = 1 ]; then
  verify='DBG_VERIFY_HEX_FILE True'
else
  verify='ErrMsg="ICD2 does not support this operation."'
fi
for expected in \
  'DBG_SET_TARGET_MODE True (PIC16F877A, debugger) ErrMsg=""' \
  '  progress         Downloading' \
  'DBG_DOWNLOAD_TO_TARGET True' \
  "$verify" \
  'DBG_VERIFY_BLANK True' \
  'DBG_GET_VERIFICATION_RESULTS True length=79' \
  'DBG_READ_ROM     True at 0x00000000: 03 28 0A 28 11 28 18 28 ErrMsg=""' \
  'DBG_READ_EEPROM  True at 0x00000000: 40 41 42 43 44 45 46 47 ErrMsg=""' \
  'DBG_UPLOAD_FROM_TARGET True' \
  'DBG_DISCONNECT   True ErrMsg=""'; do
  printf '%s\n' "$out" | grep -qF -- "$expected" || fail "missing: $expected"
done
sh "$here/upload_matches.sh" "$work/$name.hex" "$sample" PIC16F877A || fail "the upload does not match"
echo "check_program_session: every answer as expected"
