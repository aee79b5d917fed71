#!/bin/sh
# The main job's sessions (scripts/run-sessions.sh) check each step's answer:
# the debugging session against the simulated tool that cannot step (variant
# no_step) must fail and name the steps that answered otherwise (the run to
# the breakpoint, the step), and no step that answered as it must; against
# the full simulated tool the same session must pass.
# Usage: check_job_steps.sh <Windows build tree> <work folder>
set -u
build=$1 work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
fail() { echo "check_job_steps: $1"; exit 1; }
job() {
  TB_BUILD=$build TB_RUN_DIR=$work/$1 TB_TOOL_VARIANT=$1 TB_DLLS=toolbridge_a TB_SESSIONS=debug \
    bash "$root/scripts/run-sessions.sh" >"$work/$1.txt" 2>&1
}

if ! job full; then
  cat "$work/full.txt"
  fail "the debugging session failed against the full simulated tool"
fi
grep -q '^main job: every step answered as it must' "$work/full.txt" || fail "no closing line after the full tool"

if job no_step; then
  cat "$work/no_step.txt"
  fail "the job passed against a tool that cannot step"
fi
cat "$work/no_step.txt"
for expected in \
  'WRONG ANSWER  toolbridge_a debug, step "run to the breakpoint": must answer "DBG_GO2 True PC=0x00000010 Reason=1 (breakpoint)", answered "DBG_GO2 False' \
  'WRONG ANSWER  toolbridge_a debug, step "step": must answer "DBG_STEP True PC=0x00000011", answered "DBG_STEP False' \
  'main job: FAILED: ' \
  '  toolbridge_a debug: run to the breakpoint' \
  '  toolbridge_a debug: step'; do
  grep -qF -- "$expected" "$work/no_step.txt" || fail "missing: $expected"
done
for answered_right in 'set the directory' 'connect' 'set the target part' 'disconnect'; do
  ! grep -qF "step \"$answered_right\"" "$work/no_step.txt" || fail "named a step that answered as it must: $answered_right"
done
echo "check_job_steps: the job fails against a tool that cannot step and names the steps"
