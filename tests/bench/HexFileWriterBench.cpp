// The Intel HEX writer on one region of 64 KiB, 1 MiB and 16 MiB, as an
// upload writes it: a new writer, the region through its formatter, the end
// of file. Once into memory, once into a file in TB_BENCH_DIR (default: the
// temporary folder).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/bench/HexBenchInput.h"

namespace {

void BM_HexWriterToMemory(benchmark::State& State) {
  const size_t size = static_cast<size_t>(State.range(0));
  const std::vector<uint8_t>& bytes = hexbench::InputBytes();
  TMemoryOutputStream out;
  out.Reserve(size * 3);
  for (auto _ : State) {
    out.Clear();
    hexbench::WriteUpload(out, bytes, size);
    benchmark::DoNotOptimize(out.Text().data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(size));
  State.counters["hex_bytes"] = static_cast<double>(out.Text().size());
}

std::filesystem::path BenchDir() {
  const char* dir = std::getenv("TB_BENCH_DIR");
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

void BM_HexWriterToFile(benchmark::State& State) {
  const size_t size = static_cast<size_t>(State.range(0));
  const std::vector<uint8_t>& bytes = hexbench::InputBytes();
  const std::filesystem::path path = BenchDir() / "hex_writer_bench.hex";
  for (auto _ : State) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    TStdOutputStream out(file);
    hexbench::WriteUpload(out, bytes, size);
    file.close();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(size));
  std::filesystem::remove(path);
}

BENCHMARK(BM_HexWriterToMemory)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexWriterToFile)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
