// A fuzz target that is wrong on purpose: every input overflows a signed
// addition. scripts/fuzz.sh runs it, built twice, to prove that a sanitizer
// finding fails a fuzz run: built with the fuzz flags the run must stop with
// an error; built to recover, the run exits 0 and only its log tells.
#include <climits>
#include <cstddef>
#include <cstdint>

namespace {
volatile int g_big = INT_MAX;  // volatile: the compiler must add at run time
volatile int g_sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* /*data*/, size_t size) {
  g_sink = g_big + static_cast<int>(size % 2) + 1;
  return 0;
}
