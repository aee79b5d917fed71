// The Intel HEX writer: memory regions of the target go to a stream as data
// (00), extended linear address (04) and end-of-file (01) records. Each region
// handed to Write is first converted by the formatter that the provider picks
// for the part's family and the region's writer memory kind.
//
// Bytes are queued as one contiguous run and written when the run is flushed.
// Data records hold at most 16 bytes and are cut every 16 bytes counted from
// the start of the run and at every 64 KiB boundary, where a type-04 record
// names the new upper address bits. Lines end with CR LF, digits are upper case.
//
// The records of one flush are encoded into a reused buffer through a lookup
// table and go to the stream in one write; the writer's state changes only
// after that write succeeded, so a stream that raises leaves it as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "hexoutput/HexFormatProvider.h"
#include "hexoutput/OutputStream.h"

// An allocator whose resize leaves new chars uninitialised: the output
// buffer is overwritten by the encoder, so zero-filling it first would only
// double the memory traffic of a large flush.
template <class T>
struct TDefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TDefaultInitAllocator<U>;
  };
  TDefaultInitAllocator() = default;
  template <class U>
  TDefaultInitAllocator(const TDefaultInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

class THexFileWriter {
 public:
  // Stream is borrowed. The provider is made for ChipName with the default
  // device lookup (or the one given); the part is looked up by the first Write.
  THexFileWriter(TOutputStream& Stream, const std::string& ChipName);
  THexFileWriter(TOutputStream& Stream, const std::string& ChipName, TDeviceLookup Lookup);
  // Bytes still queued are not written: owners call EndOfFile or FlushAll.
  ~THexFileWriter();
  THexFileWriter(const THexFileWriter&) = delete;
  THexFileWriter& operator=(const THexFileWriter&) = delete;

  // Converts one region of writer memory kind Kind (0 EEPROM, 1 program
  // memory, 2 configuration memory) and accepts it. The provider's errors are
  // raised before anything of the region is written or queued.
  void Write(uint32_t Address, uint8_t Kind, const uint8_t* Data, size_t Size);
  void Write(uint32_t Address, uint8_t Kind, const std::vector<uint8_t>& Data) {
    Write(Address, Kind, Data.data(), Data.size());
  }

  // Accepts one region already in the file's layout. A region that would run
  // past address 0xFFFFFFFF raises EHexOutputError and is not accepted.
  void WriteBytes(uint32_t Address, const uint8_t* Data, size_t Size);
  void WriteBytes(uint32_t Address, const std::vector<uint8_t>& Data) { WriteBytes(Address, Data.data(), Data.size()); }

  // Writes every queued byte as data records and closes the run.
  void FlushAll();
  // FlushAll, then the end-of-file record, in one write.
  void EndOfFile();

  static constexpr int RecordLength = 16;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  THexFormatProvider& Provider() { return *FormatProvider; }
  // The upper 16 address bits of the last type-04 record written; kNone before the first.
  uint32_t GetUpperAddress() const { return UpperAddress; }

 private:
  // Accepts Bytes; takes over its storage when the queue is empty.
  void Accept(uint32_t Address, std::vector<uint8_t>& Bytes);
  void Accept(uint32_t Address, const uint8_t* Data, size_t Size);
  // Steps 1 and 2 of accepting a region at Address: flushes and writes the
  // type-04 record when the upper bits change, flushes when the region does
  // not follow on the queued bytes.
  void OpenRunAt(uint32_t Address, size_t Size);

  // Makes room for at least Size more bytes of output.
  char* Reserve(size_t Size);
  // Encodes every queued byte as records after the pending output, tracking
  // the upper bits in Upper.
  void EncodeQueue(uint32_t& Upper);
  void EncodeExtended(uint32_t Upper);
  void EncodeEndOfFile();
  // Writes the pending output in one write and empties it.
  void WritePending();
  // After a successful write of the queue's records: queue empty, no run.
  void CommitFlush(uint32_t Upper);

  TOutputStream& Stream;
  std::unique_ptr<THexFormatProvider> FormatProvider;
  uint32_t UpperAddress = kNone;
  uint32_t RunStart = 0;
  std::vector<uint8_t> Queue;  // the bytes from RunStart on, not yet written

  // Reused work storage: the region handed to Write, its converted form, the
  // encoded output of one flush.
  TChipMemRec Src;
  TChipMemRec Dst;
  std::vector<char, TDefaultInitAllocator<char>> Out;  // its size is the room reserved
  size_t OutUsed = 0;
};
