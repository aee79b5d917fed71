# Sourced by the scripts: the wine session of one build tree. The prefix lives
# inside the build tree; wineserver is started with every stream redirected so
# that it never holds CTest's pipes open.
# Usage: wine_start <build dir>; ...; wine_stop
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32
wine_start() {
  export WINEPREFIX="$1/wineprefix"
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  "$(dirname "${BASH_SOURCE[0]}")/wine-prefix-prepare.sh" || true
}
wine_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
}
