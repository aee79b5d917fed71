#include "hexoutput/HexFileWriter.h"

#include <algorithm>
#include <cstring>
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
constexpr size_t kFullRecordSize = kRecordOverhead + 2 * THexFileWriter::RecordLength;
// Room for one data record and the type-04 record that may precede it.
constexpr size_t kMostPerRecord = kFullRecordSize + kExtendedRecordSize;
constexpr char kEndOfFileRecord[] = ":00000001FF\r\n";
constexpr size_t kEndOfFileSize = sizeof(kEndOfFileRecord) - 1;

// One data record of n (1..16) bytes at the low address bits Low. The bytes
// are read into a local copy first: the text stores may alias them.
inline char* PutDataRecord(char* p, uint32_t Low, const uint8_t* Data, size_t n) {
  uint8_t d[THexFileWriter::RecordLength];
  std::memcpy(d, Data, n);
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

// Characters of the records that Size bytes make, at most: a full record per
// 16 bytes, and per 64 KiB segment touched one short record and a type-04
// record.
uint64_t TextBound(uint64_t Size) {
  if (Size == 0) return 0;
  const uint64_t segments = Size / 0x10000 + 2;
  return 2 * Size + kRecordOverhead * (Size / 16 + segments) + kExtendedRecordSize * segments;
}

// The most bytes of a record that starts at Address: 16, fewer before a
// 64 KiB boundary.
inline size_t RecordRoom(uint64_t Address) {
  const size_t left = 0x10000u - static_cast<size_t>(Address & 0xFFFFu);
  return left < THexFileWriter::RecordLength ? left : THexFileWriter::RecordLength;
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
  // of this region reaches the stream.
  THexFormaterBase& formater = FormatProvider->GetFormater(Kind);
  uint32_t converted = 0;
  if (formater.KeepsBytes(Address, converted)) {
    WriteBytes(converted, Data, Size);
    return;
  }
  Src.Address = Address;
  if (Size != 0) {
    Src.Data.assign(Data, Data + Size);
  } else {
    Src.Data.clear();
  }
  Dst.Data.clear();
  formater.Convert(Src, Dst);
  WriteBytes(Dst.Address, Dst.Data.data(), Dst.Data.size());
}

void THexFileWriter::WriteBytes(uint32_t Address, const uint8_t* Data, size_t Size) {
  CheckRange(Address, Size);
  OpenRunAt(Address);
  Append(Data, Size);
}

void THexFileWriter::OpenRunAt(uint32_t Address) {
  const uint32_t hi = Address >> 16;
  if (hi != UpperAddress) {
    // Compared with the upper bits that the run started with: a run that has
    // crossed into the region's upper bits is closed all the same, and the
    // region gets its own type-04 record.
    FlushAll();
    UpperAddress = hi;
    EncodeExtended(hi);
    WritePending();
    RunAt = Address;
  }
  // Compared without wrap-around: a run that ends at 0x100000000 is not
  // followed by a region at 0.
  if (RunAt + HeldSize != Address) {
    FlushAll();
    RunAt = Address;
  }
}

void THexFileWriter::Append(const uint8_t* Data, size_t Size) {
  if (Size == 0) return;
  Expect(Size);
  size_t done = 0;
  if (HeldSize != 0) {
    // Complete the record that the run's earlier bytes began.
    const size_t room = RecordRoom(RunAt);
    const size_t take = std::min(room - HeldSize, Size);
    std::memcpy(Held + HeldSize, Data, take);
    HeldSize += take;
    done = take;
    if (HeldSize < room) return;
    EncodeRecord(Held, HeldSize);
    HeldSize = 0;
  }
  while (Size - done >= RecordRoom(RunAt)) {
    // Full records up to the segment's end, the data's end or the window's
    // end go in one batch, without the checks of EncodeRecord.
    uint32_t low = static_cast<uint32_t>(RunAt) & 0xFFFFu;
    const size_t batch = std::min<size_t>(
        {(Size - done) / RecordLength, (0x10000u - low) / RecordLength, (OutSize - OutUsed) / kFullRecordSize});
    if (batch == 0 || (RunAt >> 16) != EncodedUpper) {
      // A short record before a boundary, a new segment or a full window.
      const size_t n = RecordRoom(RunAt);
      EncodeRecord(Data + done, n);
      done += n;
      continue;
    }
    char* p = OutBase + OutUsed;
    for (size_t r = 0; r < batch; ++r, low += RecordLength, done += RecordLength)
      p = PutDataRecord(p, low, Data + done, RecordLength);
    OutUsed = static_cast<size_t>(p - OutBase);
    EndPending = false;
    RunAt += static_cast<uint64_t>(batch) * RecordLength;
  }
  HeldSize = Size - done;
  if (HeldSize != 0) std::memcpy(Held, Data + done, HeldSize);
}

void THexFileWriter::EncodeRecord(const uint8_t* Data, size_t Size) {
  char* p = Space(kMostPerRecord);
  const uint32_t hi = static_cast<uint32_t>(RunAt >> 16);
  if (hi != EncodedUpper) {
    // The run has crossed a 64 KiB boundary.
    EncodedUpper = hi;
    p = PutExtendedRecord(p, hi);
  }
  p = PutDataRecord(p, static_cast<uint32_t>(RunAt) & 0xFFFFu, Data, Size);
  OutUsed = static_cast<size_t>(p - OutBase);
  EndPending = false;
  RunAt += Size;
}

void THexFileWriter::EncodeExtended(uint32_t Upper) {
  char* p = PutExtendedRecord(Space(kExtendedRecordSize), Upper);
  OutUsed = static_cast<size_t>(p - OutBase);
  EndPending = false;
  EncodedUpper = Upper;
}

void THexFileWriter::EncodeRunEnd() {
  if (HeldSize != 0) {
    EncodeRecord(Held, HeldSize);
    HeldSize = 0;
  }
  RunAt = kNoRun;
  UpperAddress = EncodedUpper;
}

void THexFileWriter::FlushAll() {
  EncodeRunEnd();
  WritePending();
}

void THexFileWriter::EndOfFile() {
  EncodeRunEnd();
  // After a failed write the record is pending already: not a second one.
  if (!EndPending) {
    std::memcpy(Space(kEndOfFileSize), kEndOfFileRecord, kEndOfFileSize);
    OutUsed += kEndOfFileSize;
    EndPending = true;
  }
  WritePending();
}

void THexFileWriter::Expect(size_t Size) {
  const uint64_t text = TextBound(Size) + kMostPerRecord + kEndOfFileSize;
  if (OutBase != nullptr && OutSize - OutUsed >= text) return;
  if (OutBase != nullptr && !InPlace) {
    // The writer's buffer is sized once for the whole region when its text
    // fits in a chunk.
    if (Own.size() < kChunkSize) Grow(static_cast<size_t>(std::min<uint64_t>(OutUsed + text, kChunkSize)));
    return;
  }
  WritePending();  // a window of the stream's storage ends
  NewWindow(static_cast<size_t>(std::min<uint64_t>(text, kChunkSize)));
}

void THexFileWriter::Grow(size_t Size) {
  // At least twofold, so that small additions stay cheap.
  const size_t want = std::min(std::max({Size, 2 * Own.size(), size_t{4096}}), kChunkSize);
  if (want <= Own.size()) return;
  std::vector<char, TDefaultInitAllocator<char>> grown(want);
  if (OutUsed != 0) std::memcpy(grown.data(), OutBase, OutUsed);
  Own.swap(grown);
  OutBase = Own.data();
  OutSize = Own.size();
}

char* THexFileWriter::Space(size_t Size) {
  if (OutSize - OutUsed < Size) {
    if (OutBase != nullptr && !InPlace && Own.size() < kChunkSize) Grow(OutUsed + Size);
    if (OutSize - OutUsed < Size) {
      const size_t previous = OutSize;
      WritePending();  // a full window goes to the stream
      if (OutSize - OutUsed < Size) NewWindow(std::max(Size, previous));
    }
  }
  return OutBase + OutUsed;
}

void THexFileWriter::NewWindow(size_t Size) {
  // Nothing is pending here: the stream's own storage when it offers it,
  // else the writer's buffer.
  const size_t want = std::max(Size, kMostPerRecord + kEndOfFileSize);
  if (char* room = Stream.Room(want)) {
    InPlace = true;
    OutBase = room;
    OutSize = want;
    return;
  }
  InPlace = false;
  OutBase = Own.data();
  OutSize = Own.size();
  if (Own.size() < want) Grow(want);
}

void THexFileWriter::WritePending() {
  if (OutUsed != 0) {
    if (InPlace) {
      Stream.Commit(OutUsed);
    } else {
      Stream.write(OutBase, OutUsed);  // raises: the text stays pending
    }
    OutUsed = 0;
    EndPending = false;
  }
  if (InPlace) {
    // The stream's room lasts only until the next call on the stream.
    InPlace = false;
    OutBase = nullptr;
    OutSize = 0;
  }
}
