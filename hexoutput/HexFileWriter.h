// The Intel HEX writer: memory regions of the target go to a stream as data
// (00), extended linear address (04) and end-of-file (01) records. Each region
// handed to Write is first converted by the formatter that the provider picks
// for the part's family and the region's writer memory kind.
//
// The accepted bytes form one contiguous run, closed by FlushAll. Data records
// hold at most 16 bytes and are cut every 16 bytes counted from the start of
// the run and at every 64 KiB boundary, where a type-04 record names the new
// upper address bits. Lines end with CR LF, digits are upper case.
//
// Memory stays bounded whatever the region's size: the records are encoded as
// soon as a region is accepted, straight from the caller's bytes (a formatter
// that changes bytes converts into storage the writer keeps). The text goes
// into one buffer of at most kChunkSize bytes that lives as long as the
// writer, or, when the stream keeps its bytes in memory, straight into the
// stream's storage. Only the bytes of an unfinished record (fewer than 16)
// are held back. The text goes to the stream when the buffer is full, at the
// end of a run (FlushAll, a gap, a type-04 record of a new region) and at
// EndOfFile; so a run of up to about 370 KiB of data is still one write, a
// larger one a few writes of a chunk each.
//
// A write that raises keeps its text pending: the next write sends it first,
// so a retried FlushAll or EndOfFile writes the same records once. A region
// that needed a chunk written on the way is accepted only as far as it had
// been encoded when that write raised; its owner abandons the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hexoutput/HexFormatProvider.h"
#include "hexoutput/OutputStream.h"

class THexFileWriter {
 public:
  // Stream is borrowed. The provider is made for ChipName with the default
  // device lookup (or the one given); the part is looked up by the first Write.
  THexFileWriter(TOutputStream& Stream, const std::string& ChipName);
  THexFileWriter(TOutputStream& Stream, const std::string& ChipName, TDeviceLookup Lookup);
  // Text still pending and an unfinished record are not written: owners call
  // EndOfFile or FlushAll.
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

  // Writes every accepted byte as data records and closes the run.
  void FlushAll();
  // FlushAll, then the end-of-file record, in the same write.
  void EndOfFile();

  static constexpr int RecordLength = 16;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // The most text that the writer holds before it writes to the stream.
  static constexpr size_t kChunkSize = size_t{1} << 20;

  THexFormatProvider& Provider() { return *FormatProvider; }
  // The upper 16 address bits of the last type-04 record written, as a flush
  // leaves them; kNone before the first.
  uint32_t GetUpperAddress() const { return UpperAddress; }

 private:
  static constexpr uint64_t kNoRun = ~uint64_t{0};

  // Flushes and writes the type-04 record when the upper bits of Address
  // differ from those of the run; flushes when Address does not follow on.
  void OpenRunAt(uint32_t Address);
  // Encodes Data as the run's next bytes; holds back an unfinished record.
  void Append(const uint8_t* Data, size_t Size);
  // One data record of Size bytes at the run's position, after the type-04
  // record when the run has crossed into new upper bits.
  void EncodeRecord(const uint8_t* Data, size_t Size);
  void EncodeExtended(uint32_t Upper);
  // The held-back bytes as the run's last record; closes the run.
  void EncodeRunEnd();

  // The text goes into a window: the writer's own buffer (up to kChunkSize),
  // or room in the stream's storage when the stream offers it.
  // Prepares a window for the text that Size accepted bytes make.
  void Expect(size_t Size);
  // Space for Size more characters; a full window is written first.
  char* Space(size_t Size);
  // A new window of at least Size characters; nothing is pending.
  void NewWindow(size_t Size);
  // Grows the writer's buffer to at least Size, keeping the pending text.
  void Grow(size_t Size);
  // Sends the pending text in one write (or commits it to the stream's
  // storage); it stays pending when the write raises.
  void WritePending();

  TOutputStream& Stream;
  std::unique_ptr<THexFormatProvider> FormatProvider;
  uint32_t UpperAddress = kNone;     // as the last flush or type-04 record of a region left it
  uint32_t EncodedUpper = kNone;     // of the last type-04 record encoded
  uint64_t RunAt = kNoRun;           // address of the first byte not yet encoded
  uint8_t Held[RecordLength] = {};   // the bytes from RunAt on: an unfinished record
  size_t HeldSize = 0;

  // A region converted by a formatter that changes bytes, kept for reuse.
  TChipMemRec Src;
  TChipMemRec Dst;

  std::vector<char, TDefaultInitAllocator<char>> Own;  // the writer's buffer
  char* OutBase = nullptr;  // the window; none when null
  size_t OutSize = 0;
  size_t OutUsed = 0;       // the text not yet written
  bool InPlace = false;     // the window lies in the stream's storage
  bool EndPending = false;  // the pending text ends with an end-of-file record
};
