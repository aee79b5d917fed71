#!/usr/bin/env bash
# The main job's sessions (scripts/run.sh builds the DLLs, starts the wine
# session and runs this): each DLL is driven through the test host
# (tbhost.exe, which plays the IDE) under wine, one session after another:
#   identity   the DLL's name, version and tool name, the busy flag
#   debug      a debugging session on the simulated vendor DLL, which stands
#              in for the tool: set the directory, connect with an IDE
#              settings file, set the target part, set a breakpoint, run to
#              it, step (the program counter after it), read the part
#              name, clear the breakpoint, disconnect, and write the debug log
#   program    programming the target on the same simulated tool: install
#              the IDE's device database, connect, set the target part,
#              download a sample hex file shipped in the repository (the
#              simulated tool takes its time, so the progress reports show
#              as they arrive), verify it (the ICD 2's DLL refuses that),
#              blank-check (not blank: the result line), read back a few
#              words of program memory and bytes of EEPROM, upload the
#              target to a new HEX file; srecord then shows that the upload
#              holds exactly the programmed data
# Every step prints its answer, and every step has the answer it must give:
# a step that answers otherwise is named on a line of its own ("WRONG
# ANSWER"), and the exit status is 1. A session is a function that prints
# tbhost's commands for one DLL, with a function that lists its steps; a new
# session adds both and its name to SESSIONS.
# Environment: WINEPREFIX (the running wine session's); TB_BUILD (the
# Windows build tree, default build/win32); TB_RUN_DIR (the job's files,
# default $TB_BUILD/run); TB_TOOL_VARIANT (the simulated vendor DLL's
# variant, tests/simulator: default full); TB_DLLS and TB_SESSIONS (default
# all of them).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${TB_BUILD:-build/win32}
run_dir=${TB_RUN_DIR:-$build/run}
variant=${TB_TOOL_VARIANT:-full}
DLLS=${TB_DLLS:-toolbridge_a toolbridge_b toolbridge_c}
SESSIONS=${TB_SESSIONS:-identity debug program}
sample=tests/data/sample_PIC16F877A.hex

# The vendor DLL that each deliverable loads, and the tool's name.
vendor_dll() {
  case $1 in
    toolbridge_a) echo ICD2API.dll ;;
    toolbridge_b) echo ICD3API.dll ;;
    toolbridge_c) echo RealICEAPI.dll ;;
  esac
}
tool_name() {
  case $1 in
    toolbridge_a) echo "MPLAB ICD2" ;;
    toolbridge_b) echo "MPLAB ICD3" ;;
    toolbridge_c) echo "MPLAB REAL ICE" ;;
  esac
}
tool() { echo "$build/tests/simulator/$variant/$(vendor_dll "$1")"; }

# A session's steps, one a line: the step's name | how its answer's line
# begins | a text the line must also hold (may be empty). The steps are
# found in this order in tbhost's output, with runs of blanks made one and
# leading blanks dropped.
identity_session() {
  echo name version toolname lock
}
identity_steps() {
  cat <<EOF
the DLL's file name|name $1.dll|
the version|DBG_DLL_VERSION "5.040"|
the tool's name|DBG_NAME "$(tool_name "$1")"|
the busy flag, not busy|DBG_LOCK 0|
EOF
}

# DBG_SET_DIRECTORY creates the application-data mirror where the log is
# written; "toolfolder" makes the tool's settings folder, as the tool's
# installation does.
debug_session() {
  echo tool "$(tool "$1")" toolfolder \
    setdir clearlog startlog \
    connect tests/host/sessions/debug-settings.ini \
    target PIC16F877A \
    setbreak 0x10 go step targetname \
    clearbreak 0x10 disconnect \
    finishlog showlog
}
debug_steps() {
  cat <<'EOF'
set the directory|DBG_SET_DIRECTORY True|
start the log|DBG_STARTLOG True|
connect|DBG_ESTABLISH_COMMUNICATION True|
set the target part|DBG_SET_TARGET_MODE True (PIC16F877A, debugger)|
set a breakpoint|DBG_SET_BREAK True at 0x00000010|
run to the breakpoint|DBG_GO2 True PC=0x00000010 Reason=1 (breakpoint)|
step|DBG_STEP True PC=0x00000011|
read the part name|DBG_GET_TARGET_NAME True "PIC16F877A"|
clear the breakpoint|DBG_CLEAR_BREAK True at 0x00000010|
disconnect|DBG_DISCONNECT True|
write the debug log|DBG_FINISHLOG True|
show the debug log|---- mplabTools.log|
EOF
}

# The programming session's files (the IDE's application-data folder, with
# the device database, and the uploads) in a fresh folder of their own.
program_session() {
  echo setenv "APPDATA=$run_appdata" tool "$(tool "$1")" \
    devices setdir connect tests/host/sessions/debug-settings.ini target PIC16F877A \
    slow DBTLoadFile 2500 download "$sample" \
    verify "$sample" blank \
    readrom 0 4 readeeprom 0 8 \
    upload "$run_dir/$1.hex" disconnect
}
program_steps() {
  cat <<'EOF'
set the directory|DBG_SET_DIRECTORY True|
connect|DBG_ESTABLISH_COMMUNICATION True|
set the target part|DBG_SET_TARGET_MODE True (PIC16F877A, debugger)|
download|DBG_DOWNLOAD_TO_TARGET True|
EOF
  # The ICD 2's DLL does no verification.
  if [ "$1" = toolbridge_a ]; then
    echo 'verify, refused|DBG_VERIFY_HEX_FILE False|ErrMsg="ICD2 does not support this operation."'
  else
    echo 'verify|DBG_VERIFY_HEX_FILE True|'
    echo 'the verification'"'"'s result|verified matches the file|'
  fi
  cat <<'EOF'
blank check|DBG_VERIFY_BLANK True|
the blank check's result: not blank after the download|blank check not blank|
read program memory|DBG_READ_ROM True at 0x00000000: 03 28 0A 28 11 28 18 28|
read EEPROM|DBG_READ_EEPROM True at 0x00000000: 40 41 42 43 44 45 46 47|
upload|DBG_UPLOAD_FROM_TARGET True|
disconnect|DBG_DISCONNECT True|
EOF
}
# After a session, its check where it has one, and the check's name.
program_check_name="the upload holds exactly the programmed data"
program_check() {
  sh tests/exports_memory/upload_matches.sh "$run_dir/$1.hex" "$sample" PIC16F877A
}

wrong=()
# wrong_answer <dll> <session> <step> <what it must answer> <what it answered>
wrong_answer() {
  echo "WRONG ANSWER  $1 $2, step \"$3\": must answer \"$4\", answered \"$5\""
  wrong+=("$1 $2: $3")
}

# check_steps <dll> <session> <tbhost's output>: every step of the session
# (on stdin) answered as it must.
check_steps() {
  local dll=$1 session=$2 lines at=0 step begins holds found answered
  lines=$(mktemp)
  sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e 's/[[:space:]][[:space:]]*/ /g' "$3" >"$lines"
  while IFS='|' read -r step begins holds; do
    found=$(B="$begins" H="$holds" awk -v from="$at" \
      'NR > from && index($0, ENVIRON["B"]) == 1 && (ENVIRON["H"] == "" || index($0, ENVIRON["H"]) > 0) {
         print NR; exit }' "$lines")
    if [ -n "$found" ]; then
      at=$found
      continue
    fi
    # What the step answered instead: the next line of the same command, or
    # tbhost's report that it failed.
    answered=$(W="${begins%% *}" awk -v from="$at" \
      'NR > from && ($1 == ENVIRON["W"] || ($1 == "FAILED:" && $2 == ENVIRON["W"])) { print; exit }' "$lines")
    wrong_answer "$dll" "$session" "$step" "$begins${holds:+ ... $holds}" "${answered:-nothing}"
  done
  rm -f "$lines"
}

mkdir -p "$run_dir"
rm -rf "$run_dir/appdata"
mkdir -p "$run_dir/appdata"
run_appdata=$(winepath -w "$run_dir/appdata" 2>/dev/null)
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for dll in $DLLS; do
  for session in $SESSIONS; do
    echo
    echo "== $dll: $session"
    # shellcheck disable=SC2046  # the session's words are tbhost's arguments
    wine "$build/tests/host/tbhost.exe" "$build/deliverables/$dll.dll" $("${session}_session" "$dll") \
      </dev/null 2>&1 | tee "$output"
    status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ]; then
      wrong_answer "$dll" "$session" "every command works" "exit status 0" \
        "exit status $status$(grep -m1 'FAILED:' "$output" | sed 's/^ */: /')"
    fi
    check_steps "$dll" "$session" "$output" < <("${session}_steps" "$dll")
    if declare -F "${session}_check" >/dev/null && ! "${session}_check" "$dll"; then
      name=${session}_check_name
      wrong+=("$dll $session: ${!name}")
    fi
  done
done

echo
if ((${#wrong[@]} == 0)); then
  echo "main job: every step answered as it must"
  exit 0
fi
echo "main job: FAILED: ${#wrong[@]} step(s) answered otherwise than they must:"
printf '  %s\n' "${wrong[@]}"
exit 1
