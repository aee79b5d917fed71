# Sourced by the scripts: a virtual X display (Xvfb) for the Windows tests
# that show windows under wine (without one they skip). The display number is
# one that no X server uses yet (Xvfb picks it); a DISPLAY set before is put
# back by display_stop, so tests never open windows on a real desktop. While
# the display runs, TB_REQUIRE_DISPLAY=1 makes those tests fail rather than
# skip when they find no display after all.
# Usage: display_start; wine_start <build dir>; wine_unmanaged_windows; ...; wine_stop; display_stop
display_start() {
  TB_XVFB_PID=""
  TB_SAVED_DISPLAY="${DISPLAY-}"
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed (scripts/setup.sh installs it): the tests that show windows skip" >&2
    return 0
  fi
  local numberFile
  numberFile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numberFile" </dev/null >/dev/null 2>&1 &
  TB_XVFB_PID=$!
  # Xvfb writes its display number once it accepts clients.
  local i
  for i in $(seq 100); do
    [ -s "$numberFile" ] && break
    kill -0 "$TB_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -s "$numberFile" ]; then
    export DISPLAY=":$(tr -dc 0-9 <"$numberFile")"
    export TB_REQUIRE_DISPLAY=1
  else
    echo "Xvfb did not start: the tests that show windows skip" >&2
    kill "$TB_XVFB_PID" 2>/dev/null || true
    TB_XVFB_PID=""
    unset DISPLAY
  fi
  rm -f "$numberFile"
}

# No window manager runs on the virtual display: wine's X11 driver would wait
# for one each time a window goes (about 2 s a dialog). Its windows are made
# unmanaged in the prefix of the running wine session.
wine_unmanaged_windows() {
  [ -n "${TB_XVFB_PID-}" ] || return 0
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || true
}

display_stop() {
  if [ -n "${TB_XVFB_PID-}" ]; then
    kill "$TB_XVFB_PID" 2>/dev/null || true
    wait "$TB_XVFB_PID" 2>/dev/null || true
    TB_XVFB_PID=""
  fi
  unset TB_REQUIRE_DISPLAY
  if [ -n "${TB_SAVED_DISPLAY-}" ]; then
    export DISPLAY="$TB_SAVED_DISPLAY"
  else
    unset DISPLAY
  fi
}
