#include "hexoutput/HexFileWriter.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

// "00".."FF": two upper-case digits per byte value.
struct THexPairs {
  char Pairs[512];
  constexpr THexPairs() : Pairs() {
    constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
      Pairs[2 * i] = digits[i >> 4];
      Pairs[2 * i + 1] = digits[i & 15];
    }
  }
};
constexpr THexPairs kHex{};

inline char* PutByte(char* p, uint8_t b) {
  std::memcpy(p, &kHex.Pairs[2 * b], 2);
  return p + 2;
}

inline char* PutLineEnd(char* p) {
  p[0] = '\r';
  p[1] = '\n';
  return p + 2;
}

// Characters of records: ":" length(2) address(4) type(2) data(2n) checksum(2) CR LF.
constexpr size_t kRecordOverhead = 13;
constexpr size_t kExtendedRecordSize = kRecordOverhead + 4;
constexpr char kEndOfFileRecord[] = ":00000001FF\r\n";
constexpr size_t kEndOfFileSize = sizeof(kEndOfFileRecord) - 1;

// One data record of n (1..16) bytes at the low address bits Low.
inline char* PutDataRecord(char* p, uint32_t Low, const uint8_t* d, size_t n) {
  const uint8_t hi = static_cast<uint8_t>(Low >> 8), lo = static_cast<uint8_t>(Low);
  unsigned sum = static_cast<unsigned>(n) + hi + lo;  // type 00 adds nothing
  *p++ = ':';
  p = PutByte(p, static_cast<uint8_t>(n));
  p = PutByte(p, hi);
  p = PutByte(p, lo);
  p[0] = '0';
  p[1] = '0';
  p += 2;
  for (size_t i = 0; i < n; ++i) {
    sum += d[i];
    p = PutByte(p, d[i]);
  }
  // The two's complement of the byte sum: (256 - sum mod 256) mod 256.
  p = PutByte(p, static_cast<uint8_t>(0u - sum));
  return PutLineEnd(p);
}

// The type-04 record that gives the upper 16 address bits of what follows.
inline char* PutExtendedRecord(char* p, uint32_t Upper) {
  const uint8_t hi = static_cast<uint8_t>(Upper >> 8), lo = static_cast<uint8_t>(Upper);
  std::memcpy(p, ":02000004", 9);
  p += 9;
  p = PutByte(p, hi);
  p = PutByte(p, lo);
  p = PutByte(p, static_cast<uint8_t>(0u - (2u + 4u + hi + lo)));
  return PutLineEnd(p);
}

// Worst-case size of the records of N bytes queued from RunStart: one record
// per 16 bytes plus one short record and one type-04 record per 64 KiB
// segment touched.
size_t EncodedSizeBound(uint32_t RunStart, size_t N) {
  if (N == 0) return 0;
  const uint64_t first = RunStart >> 16;
  const uint64_t last = (static_cast<uint64_t>(RunStart) + N - 1) >> 16;
  const uint64_t segments = last - first + 1;
  const uint64_t records = N / 16 + segments;
  const uint64_t bound = 2 * static_cast<uint64_t>(N) + kRecordOverhead * records + kExtendedRecordSize * segments;
  if (bound > std::numeric_limits<size_t>::max() / 2) throw std::bad_alloc();
  return static_cast<size_t>(bound);
}

std::string AddressText(uint32_t Address) {
  std::string text = "0x";
  for (int shift = 24; shift >= 0; shift -= 8) text.append(&kHex.Pairs[2 * ((Address >> shift) & 0xFF)], 2);
  return text;
}

void CheckRange(uint32_t Address, size_t Size) {
  // Intel HEX addresses have 32 bits; a region past 0xFFFFFFFF would wrap to
  // address 0 and overwrite what lies there.
  if (static_cast<uint64_t>(Size) > 0x100000000ull - Address) {
    throw EHexOutputError("The memory region at " + AddressText(Address) + " of " + std::to_string(Size) +
                          " bytes runs past the end of the 32-bit address range");
  }
}

}  // namespace

THexFileWriter::THexFileWriter(TOutputStream& Stream, const std::string& ChipName)
    : Stream(Stream), FormatProvider(std::make_unique<THexFormatProvider>(ChipName)) {}

THexFileWriter::THexFileWriter(TOutputStream& Stream, const std::string& ChipName, TDeviceLookup Lookup)
    : Stream(Stream), FormatProvider(std::make_unique<THexFormatProvider>(ChipName, std::move(Lookup))) {}

THexFileWriter::~THexFileWriter() = default;

void THexFileWriter::Write(uint32_t Address, uint8_t Kind, const uint8_t* Data, size_t Size) {
  // The formatter first: a part or kind without one raises before anything
  // of this region reaches the stream or the queue.
  THexFormaterBase& formater = FormatProvider->GetFormater(Kind);
  Src.Address = Address;
  if (Size != 0) {
    Src.Data.assign(Data, Data + Size);
  } else {
    Src.Data.clear();
  }
  Dst.Data.clear();
  formater.Convert(Src, Dst);
  Accept(Dst.Address, Dst.Data);
}

void THexFileWriter::WriteBytes(uint32_t Address, const uint8_t* Data, size_t Size) { Accept(Address, Data, Size); }

void THexFileWriter::Accept(uint32_t Address, std::vector<uint8_t>& Bytes) {
  OpenRunAt(Address, Bytes.size());
  if (Queue.empty()) {
    Queue.swap(Bytes);  // the region's storage becomes the queue, no copy
  } else {
    Queue.insert(Queue.end(), Bytes.begin(), Bytes.end());
  }
}

void THexFileWriter::Accept(uint32_t Address, const uint8_t* Data, size_t Size) {
  OpenRunAt(Address, Size);
  if (Size != 0) Queue.insert(Queue.end(), Data, Data + Size);
}

void THexFileWriter::OpenRunAt(uint32_t Address, size_t Size) {
  CheckRange(Address, Size);
  const uint32_t hi = Address >> 16;
  if (hi != UpperAddress) {
    OutUsed = 0;
    // Flush, then the type-04 record of the new upper bits: one write.
    uint32_t upper = UpperAddress;
    EncodeQueue(upper);
    EncodeExtended(hi);
    WritePending();
    CommitFlush(hi);
    RunStart = Address;
  }
  // Compared without wrap-around: a run that ends at 0x100000000 is not
  // followed by a region at 0.
  if (static_cast<uint64_t>(RunStart) + Queue.size() != Address) {
    FlushAll();
    RunStart = Address;
  }
}

void THexFileWriter::FlushAll() {
  OutUsed = 0;  // nothing pending survives an operation that failed half-way
  uint32_t upper = UpperAddress;
  EncodeQueue(upper);
  WritePending();
  CommitFlush(upper);
}

void THexFileWriter::EndOfFile() {
  OutUsed = 0;
  uint32_t upper = UpperAddress;
  EncodeQueue(upper);
  EncodeEndOfFile();
  WritePending();
  CommitFlush(upper);
}

char* THexFileWriter::Reserve(size_t Size) {
  if (Out.size() - OutUsed < Size) {
    if (Size > Out.max_size() - OutUsed) throw std::bad_alloc();
    Out.resize(OutUsed + Size);
  }
  return Out.data() + OutUsed;
}

void THexFileWriter::EncodeQueue(uint32_t& Upper) {
  const size_t total = Queue.size();
  if (total == 0) return;
  char* p = Reserve(EncodedSizeBound(RunStart, total));
  const uint8_t* q = Queue.data();
  // Accepted regions never pass 0xFFFFFFFF, so the run stays below 2^32.
  uint64_t run = RunStart;
  size_t done = 0;
  while (done < total) {
    const uint32_t low = static_cast<uint32_t>(run) & 0xFFFFu;
    const uint32_t hi = static_cast<uint32_t>(run >> 16);
    if (hi != Upper) {
      // The run has crossed a 64 KiB boundary.
      Upper = hi;
      p = PutExtendedRecord(p, hi);
    }
    // Up to the next 64 KiB boundary, at most 16, at most what is left.
    size_t n = total - done;
    if (n > static_cast<size_t>(RecordLength)) n = RecordLength;
    if (n > 0x10000u - low) n = 0x10000u - low;
    p = PutDataRecord(p, low, q + done, n);
    done += n;
    run += n;
  }
  OutUsed = static_cast<size_t>(p - Out.data());
}

void THexFileWriter::EncodeExtended(uint32_t Upper) {
  char* p = PutExtendedRecord(Reserve(kExtendedRecordSize), Upper);
  OutUsed = static_cast<size_t>(p - Out.data());
}

void THexFileWriter::EncodeEndOfFile() {
  char* p = Reserve(kEndOfFileSize);
  std::memcpy(p, kEndOfFileRecord, kEndOfFileSize);
  OutUsed += kEndOfFileSize;
}

void THexFileWriter::WritePending() {
  if (OutUsed == 0) return;
  const size_t used = OutUsed;
  OutUsed = 0;  // the output is dropped also when the stream raises
  Stream.write(Out.data(), used);
}

void THexFileWriter::CommitFlush(uint32_t Upper) {
  Queue.clear();
  RunStart = kNone;
  UpperAddress = Upper;
}
