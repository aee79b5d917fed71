#!/usr/bin/env bash
# Builds the bench preset, runs the benchmarks, and in the same run times
# srec_cat producing Intel HEX (16-byte records) from the same 16 MiB that the
# writer benchmark writes; prints how many times faster the writer is.
# BENCH_DIR picks another build directory than the preset's build/bench.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${BENCH_DIR:-}" ]; then
  dir=$BENCH_DIR
  cmake --preset bench -B "$dir" >/dev/null
else
  dir=build/bench
  cmake --preset bench >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"
command -v srec_cat >/dev/null || { echo "srec_cat not found: run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench="$dir/tests/bench/hex_writer_bench"
data="$dir/tests/bench/hex_writer_bench_data"

# The writer's file holds the same data as the input (srecord reads it back).
"$data" input "$work/in.bin"
"$data" hex "$work/writer.hex"
srec_cmp "$work/writer.hex" -Intel "$work/in.bin" -Binary

echo "== Google Benchmark"
TB_BENCH_DIR="$work" "$bench" --benchmark_out="$work/bench.json" --benchmark_out_format=json

# real_time (ms) of one benchmark from the JSON report.
bench_ms() {
  awk -v want="\"$1\"," '
    $1 == "\"name\":" { hit = ($2 == want) }
    hit && $1 == "\"real_time\":" { sub(",", "", $2); print $2; exit }' "$work/bench.json"
}
writer_file_ms=$(bench_ms BM_HexWriterToFile/16777216)
writer_mem_ms=$(bench_ms BM_HexWriterToMemory/16777216)

echo "== srec_cat on the same 16 MiB (best of 3)"
best=""
for _ in 1 2 3; do
  t0=$(date +%s%N)
  srec_cat "$work/in.bin" -Binary -o "$work/srec.hex" -Intel -Output_Block_Size=16
  t1=$(date +%s%N)
  ms=$(( (t1 - t0) / 1000000 ))
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
srec_cmp "$work/srec.hex" -Intel "$work/in.bin" -Binary

awk -v s="$best" -v f="$writer_file_ms" -v m="$writer_mem_ms" 'BEGIN {
  printf "16 MiB to Intel HEX: srec_cat %d ms, writer to a file %.1f ms, to memory %.1f ms\n", s, f, m
  printf "writer is %.1fx faster than srec_cat (file), %.1fx (memory)\n", s / f, s / m
}'

# The debug device's halt (win32 build, under wine): time from the simulated
# tool's halt callback to RunAndWait's return; the median is the figure.
# WIN32_DIR picks another build directory than the preset's build/win32.
echo "== Halt callback to RunAndWait's return (under wine)"
win32_dir=${WIN32_DIR:-build/win32}
case $win32_dir in /*) ;; *) win32_dir=$PWD/$win32_dir ;; esac
cmake --preset win32 -B "$win32_dir" >/dev/null
cmake --build "$win32_dir" -j 6 --target device_halt_bench
. scripts/wine-env.sh
wine_start "$win32_dir"
wine "$win32_dir/tests/device/device_halt_bench.exe"
wine_stop
