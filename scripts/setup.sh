#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the project:
# the i386 architecture, the mingw-w64 i686 cross compiler (posix threads) and
# its binutils, wine with its 32-bit part, cmake and ninja, the native C++
# compiler, GoogleTest and Google Benchmark, clang with its sanitizer and
# fuzzer runtime for the fuzz targets, srecord (an Intel HEX reader of its
# own), python3 and Xvfb. The package manager shows its progress while it
# downloads and installs. Idempotent: quick when everything is present.
set -euo pipefail

need_pkgs=(cmake ninja-build g++ g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
           mingw-w64-i686-dev binutils-mingw-w64-i686 wine wine32:i386
           googletest libbenchmark-dev clang libclang-rt-14-dev srecord
           python3 xvfb)

missing=()
for p in "${need_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
echo "setup: installing ${missing[*]}"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
