#!/bin/sh
# Checks the files of the device's download-then-export round trip with
# srecord, an Intel HEX reader of its own: in each folder under $1, out.hex
# must hold exactly the bytes of the binaries listed in compare.txt (file and
# file offset per line). A copy with one byte changed must fail the same
# comparison, so that the check is seen to look at the bytes. $2 is the
# number of folders expected.
set -eu
root=$1
expected=$2
srec_cmp=${SREC_CMP:-srec_cmp}
count=0
for dir in "$root"/*/; do
  [ -f "$dir/compare.txt" ] || continue
  count=$((count + 1))
  set --
  first=""
  while read -r file offset; do
    set -- "$@" "$dir/$file" -Binary -offset "$offset"
    [ -n "$first" ] || first=$file
  done <"$dir/compare.txt"
  if ! "$srec_cmp" "$dir/out.hex" -Intel '(' "$@" ')'; then
    echo "mismatch in $dir" >&2
    exit 1
  fi
  # The same comparison against a copy with its middle byte changed fails.
  cp "$dir/$first" "$dir/changed.bin"
  size=$(wc -c <"$dir/changed.bin")
  mid=$((size / 2))
  old=$(od -An -tu1 -j "$mid" -N1 "$dir/changed.bin" | tr -d ' ')
  new=$(( (old + 1) % 256 ))
  printf "$(printf '\\%03o' "$new")" | dd of="$dir/changed.bin" bs=1 seek="$mid" conv=notrunc 2>/dev/null
  shift 4
  if "$srec_cmp" "$dir/out.hex" -Intel '(' "$dir/changed.bin" -Binary -offset "$(head -n1 "$dir/compare.txt" | cut -d' ' -f2)" "$@" ')' >/dev/null 2>&1; then
    echo "a changed byte went unseen in $dir" >&2
    exit 1
  fi
  rm -f "$dir/changed.bin"
done
if [ "$count" -ne "$expected" ]; then
  echo "found $count round-trip folders, expected $expected" >&2
  exit 1
fi
echo "$count round trips match"
