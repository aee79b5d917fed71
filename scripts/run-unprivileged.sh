#!/usr/bin/env bash
# Runs a Windows test program under wine as an ordinary user, in a wine prefix
# of its own made for the run: some cases depend on the rights of a file's
# owner (as root, wine writes through the read-only flag), so they must also
# pass where those rights hold. As root the program runs as the user "nobody"
# (uid and gid 65534); as any other user, as that user.
# Usage: run-unprivileged.sh <program.exe> [<argument>...]
set -euo pipefail
program=$1
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tb-unprivileged.XXXXXX")
# The program and the prefix script are copied, since the user may not be
# allowed to read the build tree.
cp "$program" "$here/wine-prefix-prepare.sh" "$work/"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 755 "$work"
env_of_run=(HOME="$work" WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all
            WINEDLLOVERRIDES="mscoree,mshtml=" TMPDIR="$work")
status=0
"${as_user[@]}" env "${env_of_run[@]}" bash -c '
  cd "$HOME"
  ./wine-prefix-prepare.sh
  echo "running as uid $(id -u)"
  wine "./$(basename "$0")" "$@"
  status=$?
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  exit $status' "$(basename "$program")" "$@" </dev/null || status=$?
rm -rf "$work"
exit $status
