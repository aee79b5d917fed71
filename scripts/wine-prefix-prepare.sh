#!/usr/bin/env bash
# Prepares the wine prefix named by WINEPREFIX for the tests and the main job:
# - the vendor tool's settings folder ("CommonDir" of the IDE's registry key)
#   points inside the prefix, so that a settings file in the registry form never
#   lands in the root of the drive that maps the host's root folder;
# - a crash prints its report instead of opening the crash dialog, which under
#   a display would wait for a click.
# - with TB_WINE_TEMPLATE naming a prepared prefix that no wine program uses, a
#   new prefix is seeded from it: wine's binaries (which nothing writes) are
#   hard links to the template's, every other file is a copy of its own, so a
#   test prefix takes a few megabytes instead of about 600;
# - with TB_WINE_SETTLE=1 the script returns only once the prefix's wineserver
#   has ended, so that its registry is on disk (as a template must be).
# Idempotent; quiet.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
template=${TB_WINE_TEMPLATE:-}
if [ -n "$template" ] && [ -f "$template/system.reg" ] && [ ! -e "$WINEPREFIX/system.reg" ] \
   && [ "$(realpath -m "$template")" != "$(realpath -m "$WINEPREFIX")" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  cp -a --link "$template/." "$WINEPREFIX/"
  # A shared file written in place would change the template and every prefix
  # seeded from it: only the binaries stay shared.
  find "$WINEPREFIX" -type f -links +1 \
    ! -iregex '.*\.\(dll\|exe\|drv\|sys\|vxd\|ocx\|cpl\|acm\|ax\|com\|ds\|nls\|tlb\|mod\|msstyles\|icm\)' \
    -exec sh -c 'for f do cp -p "$f" "$f.seed" && mv -f "$f.seed" "$f"; done' sh {} +
fi
mkdir -p "$WINEPREFIX"
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
wine reg add 'HKLM\SOFTWARE\Microchip\MPLAB IDE' /v CommonDir /t REG_SZ /d 'C:\toolbridge-tests\common' /f \
  </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
if [ "${TB_WINE_SETTLE:-}" = 1 ]; then
  wineserver -w </dev/null >/dev/null 2>&1 || true
fi
