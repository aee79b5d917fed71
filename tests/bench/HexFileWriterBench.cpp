// The Intel HEX writer on one region of 64 KiB to 16 MiB, as an upload writes
// it: a new writer, the region through its formatter, the end of file. Into
// memory, into a file in TB_BENCH_DIR (default: the temporary folder), and
// once into a sink that keeps nothing, counting the writer's own allocations
// (operator new is replaced below) to give its peak memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "tests/bench/HexBenchInput.h"

// --- allocation count: every operator new and delete of the program --------

namespace {

std::atomic<size_t> LiveBytes{0};
std::atomic<size_t> PeakBytes{0};

// Each block carries its size in front of it, so that delete can count it.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t Size) {
  void* block = std::malloc(Size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = Size;
  const size_t live = LiveBytes.fetch_add(Size, std::memory_order_relaxed) + Size;
  size_t peak = PeakBytes.load(std::memory_order_relaxed);
  while (live > peak && !PeakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Release(void* Pointer) noexcept {
  if (Pointer == nullptr) return;
  void* block = static_cast<char*>(Pointer) - kHeader;
  LiveBytes.fetch_sub(*static_cast<size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(size_t Size) { return Allocate(Size); }
void* operator new[](size_t Size) { return Allocate(Size); }
void operator delete(void* Pointer) noexcept { Release(Pointer); }
void operator delete[](void* Pointer) noexcept { Release(Pointer); }
void operator delete(void* Pointer, size_t) noexcept { Release(Pointer); }
void operator delete[](void* Pointer, size_t) noexcept { Release(Pointer); }

namespace {

// Takes every byte and keeps none: what remains allocated is the writer's.
class TDiscardingStream : public TOutputStream {
 public:
  void write(const void* Data, size_t Size) override {
    benchmark::DoNotOptimize(Data);
    Bytes += Size;
  }
  size_t Bytes = 0;
};

void BM_HexWriterToMemory(benchmark::State& State) {
  const size_t size = static_cast<size_t>(State.range(0));
  const std::vector<uint8_t>& bytes = hexbench::InputBytes();
  TMemoryOutputStream out;
  out.Reserve(size * 3);
  for (auto _ : State) {
    out.Clear();
    hexbench::WriteUpload(out, bytes, size);
    benchmark::DoNotOptimize(out.Data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(size));
  State.counters["hex_bytes"] = static_cast<double>(out.Size());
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

// The most bytes allocated at once while one upload of the region is
// written, above what was allocated before it.
void BM_HexWriterPeakMemory(benchmark::State& State) {
  const size_t size = static_cast<size_t>(State.range(0));
  const std::vector<uint8_t>& bytes = hexbench::InputBytes();
  InitializeHexFormatProvider();
  size_t peak = 0, written = 0;
  for (auto _ : State) {
    TDiscardingStream sink;
    const size_t before = LiveBytes.load();
    PeakBytes.store(before);
    hexbench::WriteUpload(sink, bytes, size);
    peak = PeakBytes.load() - before;
    written = sink.Bytes;
  }
  State.counters["peak_bytes"] = static_cast<double>(peak);
  State.counters["hex_bytes"] = static_cast<double>(written);
}

BENCHMARK(BM_HexWriterToMemory)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexWriterToFile)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexWriterPeakMemory)->Arg(16 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
