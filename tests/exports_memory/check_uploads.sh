#!/bin/sh
# Checks the uploads that the program cycles of one deliverable's tests left
# in $1/out (upload_<part>.hex) against the samples in $2, each with
# upload_matches.sh.
set -eu
here=$(dirname "$0")
count=0
for part in PIC16F877A PIC18F452 dsPIC30F4011; do
  sh "$here/upload_matches.sh" "$1/out/upload_$part.hex" "$2/sample_$part.hex" "$part"
  count=$((count + 1))
done
echo "$count uploads hold the programmed memories"
