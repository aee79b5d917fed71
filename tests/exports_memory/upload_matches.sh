#!/bin/sh
# Checks with srecord, an Intel HEX reader of its own, that an upload holds
# exactly what the target's memories hold after a sample was programmed: the
# sample's bytes where the sample has data, and the blank value everywhere
# else in the part's program, EEPROM and configuration regions (as the IDE's
# HEX layout of the part's family places them). A copy of the expected image
# with one byte changed must fail the same comparison, so that the check is
# seen to look at the bytes.
# Usage: upload_matches.sh <upload.hex> <sample.hex> <part> [<work folder>]
set -eu
upload=$1
sample=$2
part=$3
work=${4:-$(dirname "$upload")}
srec_cmp=${SREC_CMP:-srec_cmp}
srec_cat=${SREC_CAT:-srec_cat}
# The files hold their regions in the IDE's order (program, EEPROM,
# configuration), not in ascending addresses.
quiet=-disable-sequence-warnings

# The part's regions in the HEX file: start, end (exclusive), blank bytes.
case $part in
  PIC16F877A) regions="0 0x4000 0xFF;0x400E 0x4010 0xFF;0x4200 0x4400 0xFF 0x00" ;;
  PIC18F452) regions="0 0x8000 0xFF;0xF00000 0xF00100 0xFF;0x300000 0x30000E 0xFF" ;;
  dsPIC30F4011) regions="0 0x10000 0xFF;0xFFF800 0x1000000 0xFF;0x1F00000 0x1F0001C 0xFF" ;;
  *) echo "upload_matches: no regions known for $part" >&2; exit 2 ;;
esac
if [ ! -f "$upload" ]; then
  echo "upload_matches: no upload $upload" >&2
  exit 1
fi

set -- "$sample" -Intel
old_ifs=$IFS
IFS=';'
for region in $regions; do
  IFS=$old_ifs
  # shellcheck disable=SC2046  # start, end and the blank bytes are words of their own
  set -- "$@" -generate $(echo "$region" | cut -d' ' -f1-2) -repeat-data $(echo "$region" | cut -d' ' -f3-) \
    -exclude -within "$sample" -Intel
  IFS=';'
done
IFS=$old_ifs
expected=$work/expected_$part.hex
changed=$work/changed_$part.hex
"$srec_cat" $quiet "$@" -o "$expected" -Intel
if ! "$srec_cmp" $quiet "$upload" -Intel "$expected" -Intel; then
  echo "upload_matches: $upload does not hold the programmed memories of $part" >&2
  exit 1
fi
# The same comparison against an image with one sample byte changed fails.
"$srec_cat" $quiet "$expected" -Intel -exclude 0x10 0x11 -generate 0x10 0x11 -constant 0x5A -o "$changed" -Intel
if "$srec_cmp" $quiet "$upload" -Intel "$changed" -Intel >/dev/null 2>&1; then
  echo "upload_matches: a changed byte of $part went unseen" >&2
  exit 1
fi
rm -f "$expected" "$changed"
echo "upload_matches: $upload holds $sample programmed into $part (srec_cmp)"
