#!/usr/bin/env bash
# Prepares the wine prefix named by WINEPREFIX for the tests and the main job:
# - the vendor tool's settings folder ("CommonDir" of the IDE's registry key)
#   points inside the prefix, so that a settings file in the registry form never
#   lands in the root of the drive that maps the host's root folder;
# - a crash prints its report instead of opening the crash dialog, which under
#   a display would wait for a click.
# Idempotent; quiet.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
wine reg add 'HKLM\SOFTWARE\Microchip\MPLAB IDE' /v CommonDir /t REG_SZ /d 'C:\toolbridge-tests\common' /f \
  </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
