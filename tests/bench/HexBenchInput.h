// The input of the hex writer benchmarks, shared with the tool that writes it
// to files for srec_cat: the same bytes on every run (a fixed seed).
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hexoutput/HexFileWriter.h"
#include "hexoutput/OutputStream.h"

namespace hexbench {

constexpr size_t kLargest = 16u << 20;

inline const std::vector<uint8_t>& InputBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> v(kLargest);
    std::mt19937 rng(20240601u);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
  }();
  return bytes;
}

// A family-2 part: addresses and bytes unchanged, like srec_cat's output.
inline bool Lookup(const std::string&, TChipRecord& Rec) {
  Rec = TChipRecord();
  Rec.SetFamilyCode(2);
  return true;
}

// What an upload does with one program memory region.
inline void WriteUpload(TOutputStream& Out, const std::vector<uint8_t>& Bytes, size_t Size) {
  InitializeHexFormatProvider();  // once: later calls do nothing
  THexFileWriter writer(Out, "PIC18F452", &Lookup);
  writer.Write(0, kWriterKindProgram, Bytes.data(), Size);
  writer.FlushAll();
  writer.EndOfFile();
}

}  // namespace hexbench
