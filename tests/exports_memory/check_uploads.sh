#!/bin/sh
# Checks the uploads of the program cycles with srecord, an Intel HEX reader
# of its own: each out/upload_<part>.hex under $1 must hold exactly the
# part's memories after the sample was programmed, that is the sample's bytes
# where the sample has data and the blank value everywhere else in the part's
# program, EEPROM and configuration regions (the IDE's HEX layout of the
# part's family). A copy of the expected image with one byte changed must
# fail the same comparison, so that the check is seen to look at the bytes.
# $2 is the folder of the samples.
set -eu
out=$1/out
samples=$2
srec_cmp=${SREC_CMP:-srec_cmp}
srec_cat=${SREC_CAT:-srec_cat}

# The part's regions in the HEX file: start, end (exclusive), blank bytes.
regions() {
  case $1 in
    PIC16F877A) echo "0 0x4000 0xFF;0x400E 0x4010 0xFF;0x4200 0x4400 0xFF 0x00" ;;
    PIC18F452) echo "0 0x8000 0xFF;0xF00000 0xF00100 0xFF;0x300000 0x30000E 0xFF" ;;
    dsPIC30F4011) echo "0 0x10000 0xFF;0xFFF800 0x1000000 0xFF;0x1F00000 0x1F0001C 0xFF" ;;
  esac
}

count=0
for part in PIC16F877A PIC18F452 dsPIC30F4011; do
  upload=$out/upload_$part.hex
  sample=$samples/sample_$part.hex
  if [ ! -f "$upload" ]; then
    echo "no upload of $part in $out" >&2
    exit 1
  fi
  set -- "$sample" -Intel
  old_ifs=$IFS
  IFS=';'
  for region in $(regions "$part"); do
    IFS=$old_ifs
    # shellcheck disable=SC2086
    set -- "$@" -generate $(echo "$region" | cut -d' ' -f1-2) -repeat-data $(echo "$region" | cut -d' ' -f3-) \
      -exclude -within "$sample" -Intel
    IFS=';'
  done
  IFS=$old_ifs
  expected=$out/expected_$part.hex
  "$srec_cat" "$@" -o "$expected" -Intel
  if ! "$srec_cmp" "$upload" -Intel "$expected" -Intel; then
    echo "the upload of $part does not hold the programmed memories" >&2
    exit 1
  fi
  # The same comparison against an image with one sample byte changed fails.
  changed=$out/changed_$part.hex
  "$srec_cat" "$expected" -Intel -exclude 0x10 0x11 -generate 0x10 0x11 -constant 0x5A -o "$changed" -Intel
  if "$srec_cmp" "$upload" -Intel "$changed" -Intel >/dev/null 2>&1; then
    echo "a changed byte of $part went unseen" >&2
    exit 1
  fi
  rm -f "$changed"
  count=$((count + 1))
done
echo "$count uploads hold the programmed memories"
