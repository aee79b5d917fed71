#!/usr/bin/env bash
# Builds the bench preset and the Windows database benchmark, runs them and
# prints each figure beside its goal, from this one run:
#  - the Intel HEX writer into memory, one region of 64 KiB to 16 MiB: each
#    size's throughput as a share of the 1 MiB one (goal: at least 80%);
#  - 16 MiB into a file against srec_cat making Intel HEX (16-byte records)
#    from the same bytes, best of 3, both files in /dev/shm where it exists
#    (goal: at least 20 times faster);
#  - the writer's own peak memory for one 16 MiB region, counted through a
#    replaced operator new (goal: one copy of the region plus 2 MiB at most);
#  - FindDevice of an absent name in a 2000-record database, under wine,
#    against one read of the whole file in the same process (goal: 2 times at
#    most).
# Every timed figure is given for the best and the median of the repetitions;
# a goal counts as met when both meet it.
# Besides, the debug device's halt under wine: the time from the simulated
# tool's halt callback to RunAndWait's return (the median is the figure).
# BENCH_DIR and WIN32_DIR pick other build directories than the presets'
# build/bench and build/win32; BENCH_REPETITIONS the repetitions (default 7).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/wine-env.sh
jobs=$(nproc)
((jobs > 6)) && jobs=6
reps=${BENCH_REPETITIONS:-7}

dir=${BENCH_DIR:-build/bench}
case $dir in /*) ;; *) dir=$root/$dir ;; esac
win=${WIN32_DIR:-build/win32}
case $win in /*) ;; *) win=$root/$win ;; esac
cmake --preset bench -B "$dir" >/dev/null
cmake --build "$dir" -j "$jobs"
cmake --preset win32 -B "$win" >/dev/null
cmake --build "$win" -j "$jobs" --target device_database_bench device_halt_bench
command -v srec_cat >/dev/null || { echo "srec_cat not found: run scripts/setup.sh" >&2; exit 1; }

# The files of both programs go to memory-backed storage where there is
# some, so that the figures compare the two programs rather than the disk's
# write-back.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
wine_on=""
cleanup() {
  [ -n "$wine_on" ] && wine_stop
  rm -rf "$work"
}
trap cleanup EXIT
bench="$dir/tests/bench/hex_writer_bench"
data="$dir/tests/bench/hex_writer_bench_data"

# The writer's file holds the same data as the input (srecord reads it back).
"$data" input "$work/in.bin"
"$data" hex "$work/writer.hex"
srec_cmp "$work/writer.hex" -Intel "$work/in.bin" -Binary

echo "== Google Benchmark ($reps repetitions)"
# Repetitions of all the benchmarks interleaved in random order, so that a
# spell of load on a shared machine falls on every size alike.
TB_BENCH_DIR="$work" "$bench" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true --benchmark_out="$work/bench.json" --benchmark_out_format=json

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
echo "srec_cat ${best} ms"

echo "== device database under wine ($win, prefix in $dir)"
wine_on=1
wine_start "$dir"
wine "$win/tests/databasebench/device_database_bench.exe" 31 </dev/null | tee "$work/database.txt"
wine_stop
wine_on=""

echo "== Halt callback to RunAndWait's return (under wine, prefix in $win)"
wine_on=1
wine_start "$win"
wine "$win/tests/device/device_halt_bench.exe" </dev/null
wine_stop
wine_on=""

echo "== Figures and goals"
python3 - "$work/bench.json" "$best" "$work/database.txt" <<'EOF'
import json, statistics, sys

report = json.load(open(sys.argv[1]))
srec_ms = float(sys.argv[2])
database = dict(kv.split("=") for line in open(sys.argv[3]) for kv in line.split())

runs = {}
counters = {}
for b in report["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    runs.setdefault(b["run_name"], []).append(b["real_time"])
    counters[b["run_name"]] = b

def times(name):
    t = runs[name]
    return min(t), statistics.median(t)

def verdict(best_ok, median_ok):
    return "met" if best_ok and median_ok else ("met by the best run only" if best_ok else "MISSED")

MiB = 1 << 20
print("Writer into memory, one region (best / median of the repetitions):")
sizes = [64 << 10, 256 << 10, 1 << 20, 4 << 20, 16 << 20]
rate = {}
for size in sizes:
    best, median = times(f"BM_HexWriterToMemory/{size}")
    rate[size] = (size / best / 1e3, size / median / 1e3)  # MB/s
base = rate[1 << 20]
ok = [True, True]
for size in sizes:
    share = [rate[size][i] / base[i] for i in range(2)]
    ok = [ok[i] and share[i] >= 0.8 for i in range(2)]
    label = f"{size // 1024} KiB" if size < MiB else f"{size // MiB} MiB"
    print(f"  {label:>7}: {rate[size][0]:7.0f} / {rate[size][1]:7.0f} MB/s, "
          f"{100 * share[0]:5.1f}% / {100 * share[1]:5.1f}% of 1 MiB")
print(f"  goal, every size at least 80% of 1 MiB: {verdict(*ok)}")

best, median = times(f"BM_HexWriterToFile/{16 << 20}")
print(f"16 MiB to a file: writer {best:.1f} / {median:.1f} ms, srec_cat {srec_ms:.0f} ms: "
      f"{srec_ms / best:.1f}x / {srec_ms / median:.1f}x faster")
print(f"  goal, at least 20 times faster: {verdict(srec_ms / best >= 20, srec_ms / median >= 20)}")

peak = counters[f"BM_HexWriterPeakMemory/{16 << 20}/iterations:1"]["peak_bytes"]
limit = 16 * MiB + 2 * MiB
print(f"Writer's own peak memory for one 16 MiB region: {peak / MiB:.2f} MiB "
      f"({peak:.0f} bytes; the region itself 16 MiB)")
print(f"  goal, at most one copy of the region plus 2 MiB ({limit / MiB:.0f} MiB): "
      f"{'met' if peak <= limit else 'MISSED'}")

ratio = (float(database["absent_ratio"]), float(database["absent_median_ratio"]))
print(f"FindDevice, absent name, {database['records']} records, under wine: "
      f"{float(database['absent_ms']):.3f} / {float(database['absent_median_ms']):.3f} ms, "
      f"one whole-file read {float(database['whole_read_ms']):.3f} / {float(database['whole_read_median_ms']):.3f} ms: "
      f"{ratio[0]:.2f}x / {ratio[1]:.2f}x")
print(f"  (name in the last record {float(database['last_ratio']):.2f}x / {float(database['last_median_ratio']):.2f}x; "
      f"the remembered name {float(database['remembered_ms']):.3f} ms)")
print(f"  goal, at most 2 times one whole-file read: {verdict(ratio[0] <= 2, ratio[1] <= 2)}")
EOF
