#include "hexoutput/HexFileWriter.h"
#include "tests/hexoutput/WorkedExample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tests/hexoutput/HexTestSupport.h"

using hextest::Counting;
using hextest::DataRecord;
using hextest::ExtendedRecord;
using hextest::FakeDatabase;
using hextest::kEndOfFile;

namespace {

class HexFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FinalizeHexFormatProvider();
    InitializeHexFormatProvider();
    db.Add("PIC16F877A", 0, 0x2100);
    db.Add("PIC18F452", 2);
  }
  void TearDown() override { FinalizeHexFormatProvider(); InitializeHexFormatProvider(); }

  THexFileWriter MakeWriter(const std::string& Part = "PIC18F452") { return THexFileWriter(out, Part, db.Lookup()); }

  FakeDatabase db;
  TMemoryOutputStream out;
};

// A stream that raises on chosen write calls.
class FailingStream : public TOutputStream {
 public:
  int FailNext = 0;
  TMemoryOutputStream Written;
  void write(const void* Data, size_t Size) override {
    if (FailNext > 0) {
      --FailNext;
      throw std::runtime_error("disk full");
    }
    Written.write(Data, Size);
  }
};

TEST_F(HexFileWriterTest, WorkedExampleOfAFamily0Part) {
  THexFileWriter w(out, "PIC16F877A", db.Lookup());
  hexexample::WriteFamily0Upload(w);
  w.FlushAll();
  EXPECT_EQ(out.Text(), hexexample::kFamily0UploadHex);
}

TEST_F(HexFileWriterTest, Family2PartWithEmptyEepromAndConfiguration) {
  THexFileWriter w = MakeWriter();
  w.Write(0, kWriterKindProgram, {0x01, 0x02});
  w.FlushAll();
  w.Write(0xF000, kWriterKindEeprom, {});
  w.FlushAll();
  w.Write(0x300, kWriterKindConfig, {});
  w.FlushAll();
  w.EndOfFile();
  EXPECT_EQ(out.Text(), ":020000040000FA\r\n:020000000102FB\r\n:00000001FF\r\n");
}

TEST_F(HexFileWriterTest, EmptyRegionGivesALoneExtendedRecordOnlyWhenTheUpperBitsChange) {
  THexFileWriter w = MakeWriter();
  w.WriteBytes(0x00010000, {});
  w.FlushAll();
  EXPECT_EQ(out.Text(), ExtendedRecord(1));
  w.WriteBytes(0x0001FF00, {});
  w.FlushAll();
  EXPECT_EQ(out.Text(), ExtendedRecord(1));
}

TEST_F(HexFileWriterTest, RecordsAreCutEvery16BytesFromTheRunStartAndAt64KiBBoundaries) {
  struct Case {
    const char* What;
    uint32_t Address;
    size_t Size;
    std::string Expected;
  };
  const auto b = Counting(40);
  auto slice = [&](size_t from, size_t n) { return std::vector<uint8_t>(b.begin() + from, b.begin() + from + n); };
  const Case cases[] = {
      {"20 bytes at 0x0100", 0x0100, 20, ExtendedRecord(0) + DataRecord(0x0100, slice(0, 16)) + DataRecord(0x0110, slice(16, 4))},
      {"16 bytes at 0x0005: one unaligned record", 0x0005, 16, ExtendedRecord(0) + DataRecord(0x0005, slice(0, 16))},
      {"a run that crosses a 64 KiB boundary", 0x0002FFF1, 34,
       ExtendedRecord(2) + DataRecord(0xFFF1, slice(0, 15)) + ExtendedRecord(3) + DataRecord(0x0000, slice(15, 16)) +
           DataRecord(0x0010, slice(31, 3))},
      {"a run that ends at the top of the address range", 0xFFFFFFD8, 40,
       ExtendedRecord(0xFFFF) + DataRecord(0xFFD8, slice(0, 16)) + DataRecord(0xFFE8, slice(16, 16)) +
           DataRecord(0xFFF8, slice(32, 8))},
      {"the last byte of the address range", 0xFFFFFFFF, 1, ExtendedRecord(0xFFFF) + DataRecord(0xFFFF, slice(0, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    out.Clear();
    THexFileWriter w = MakeWriter();
    w.WriteBytes(c.Address, b.data(), c.Size);
    w.EndOfFile();
    EXPECT_EQ(out.Text(), c.Expected + kEndOfFile);
  }
  // The case as the IDE's files show it, through the family-2 formatter.
  out.Clear();
  THexFileWriter w = MakeWriter();
  w.Write(0x0000FFF8, kWriterKindProgram, Counting(24));
  w.FlushAll();
  EXPECT_EQ(out.Text(),
            ":020000040000FA\r\n"
            ":08FFF8000102030405060708DD\r\n"
            ":020000040001F9\r\n"
            ":10000000090A0B0C0D0E0F101112131415161718E8\r\n");
}

TEST_F(HexFileWriterTest, RegionThatFollowsOnContinuesTheRunAndAGapClosesIt) {
  const auto a = Counting(10, 0x10), b = Counting(10, 0x40);
  std::vector<uint8_t> ab = a;
  ab.insert(ab.end(), b.begin(), b.end());
  {
    THexFileWriter w = MakeWriter();
    w.Write(0x100, kWriterKindProgram, a);
    w.Write(0x10A, kWriterKindProgram, b);
    w.FlushAll();
    EXPECT_EQ(out.Text(), ExtendedRecord(0) + DataRecord(0x100, {ab.begin(), ab.begin() + 16}) +
                              DataRecord(0x110, {ab.begin() + 16, ab.end()}));
  }
  out.Clear();
  {
    // A flush between them ends the run: each region gets its own records.
    THexFileWriter w = MakeWriter();
    w.WriteBytes(0x100, a);
    w.FlushAll();
    w.WriteBytes(0x10A, b);
    w.FlushAll();
    EXPECT_EQ(out.Text(), ExtendedRecord(0) + DataRecord(0x100, a) + DataRecord(0x10A, b));
  }
  out.Clear();
  {
    // A gap: the first region is written before the second is queued, and
    // nothing of a region is written before its run is closed.
    THexFileWriter w = MakeWriter();
    w.WriteBytes(0x100, a);
    EXPECT_EQ(out.Text(), ExtendedRecord(0));
    w.WriteBytes(0x10B, b);
    EXPECT_EQ(out.Text(), ExtendedRecord(0) + DataRecord(0x100, a));
    w.EndOfFile();
    EXPECT_EQ(out.Text(), ExtendedRecord(0) + DataRecord(0x100, a) + DataRecord(0x10B, b) + kEndOfFile);
  }
}

TEST_F(HexFileWriterTest, NewUpperBitsCloseTheRunEvenWhenTheRegionFollowsOn) {
  // The queued run 0xFFF8..0x1000F crosses into segment 1 while it is
  // flushed, and the following region names segment 1 once more.
  THexFileWriter w = MakeWriter();
  const auto a = Counting(24), b = Counting(2, 0x80);
  w.WriteBytes(0xFFF8, a);
  w.WriteBytes(0x10010, b);
  w.EndOfFile();
  EXPECT_EQ(out.Text(), ExtendedRecord(0) + DataRecord(0xFFF8, {a.begin(), a.begin() + 8}) + ExtendedRecord(1) +
                            DataRecord(0x0000, {a.begin() + 8, a.end()}) + ExtendedRecord(1) +
                            DataRecord(0x0010, b) + kEndOfFile);
}

TEST_F(HexFileWriterTest, EndOfFileAndFlushOnAnIdleWriter) {
  THexFileWriter w = MakeWriter();
  w.FlushAll();
  EXPECT_EQ(out.WriteCount(), 0u);
  w.EndOfFile();
  EXPECT_EQ(out.Text(), kEndOfFile);
  w.FlushAll();
  EXPECT_EQ(out.Text(), kEndOfFile);
}

TEST_F(HexFileWriterTest, QueuedBytesAreNotWrittenWhenTheWriterIsFreed) {
  {
    THexFileWriter w = MakeWriter();
    w.WriteBytes(0x20, {1, 2, 3});
  }
  EXPECT_EQ(out.Text(), ExtendedRecord(0));
}

TEST_F(HexFileWriterTest, RegionPastTheTopOfTheAddressRangeIsRefusedAndNothingIsLost) {
  THexFileWriter w = MakeWriter();
  w.WriteBytes(0xFFFFFFF0, {1, 2});
  const std::string before = out.Text();
  // Such a region would wrap to address 0 and overwrite what lies there.
  try {
    w.WriteBytes(0xFFFFFFFF, {5, 6});
    ADD_FAILURE() << "accepted a region past 0xFFFFFFFF";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("0xFFFFFFFF"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(out.Text(), before);
  // The queued run is intact and still open for a region that follows on.
  w.WriteBytes(0xFFFFFFF2, {3});
  w.EndOfFile();
  EXPECT_EQ(out.Text(), ExtendedRecord(0xFFFF) + DataRecord(0xFFF0, {1, 2, 3}) + kEndOfFile);

  // The same after a formatter doubled the address: 0x7FFFFFFF becomes
  // 0xFFFFFFFE, where two bytes fit and four do not.
  out.Clear();
  THexFileWriter w16(out, "PIC16F877A", db.Lookup());
  EXPECT_THROW(w16.Write(0x7FFFFFFF, kWriterKindProgram, {1, 2, 3, 4}), EHexOutputError);
  EXPECT_EQ(out.Text(), "");
  w16.Write(0x7FFFFFFF, kWriterKindProgram, {1, 2});
  w16.EndOfFile();
  EXPECT_EQ(out.Text(), ExtendedRecord(0xFFFF) + DataRecord(0xFFFE, {1, 2}) + kEndOfFile);
}

TEST_F(HexFileWriterTest, ProviderErrorsLeaveWriteBeforeAnythingOfTheRegionIsWritten) {
  {
    THexFileWriter w(out, "PIC99X", db.Lookup());
    for (int i = 0; i < 2; ++i) {
      try {
        w.Write(0x10000, kWriterKindProgram, {1, 2});
        ADD_FAILURE() << "unknown part accepted";
      } catch (const EHexOutputError& e) {
        EXPECT_EQ(e.Message(), "Writting this chip to a hex file not supported");
      }
    }
    EXPECT_EQ(out.Text(), "");
  }
  db.Add("PIC24X", 9);
  THexFileWriter w(out, "PIC24X", db.Lookup());
  try {
    w.Write(0x10000, kWriterKindEeprom, {1});
    ADD_FAILURE() << "family 9 accepted";
  } catch (const EHexOutputError& e) {
    EXPECT_EQ(e.Message(), "No formater available for this hex file");
  }
  // A region already queued by the same writer stays queued and unchanged.
  THexFileWriter w2 = MakeWriter();
  w2.Write(0x40, kWriterKindProgram, {7, 8});
  EXPECT_THROW(w2.Write(0x42, 5, {9}), EHexOutputError);
  w2.EndOfFile();
  EXPECT_EQ(out.Text(), ExtendedRecord(0) + DataRecord(0x40, {7, 8}) + kEndOfFile);
}

TEST_F(HexFileWriterTest, AFlushIsOneStreamWriteAndAFailedWriteLosesNothing) {
  FailingStream stream;
  THexFileWriter w(stream, "PIC18F452", db.Lookup());
  const std::vector<uint8_t> big = Counting(3 * 0x10000 + 100);
  w.WriteBytes(0x0000FF00, big);  // crosses three 64 KiB boundaries
  ASSERT_EQ(stream.Written.WriteCount(), 1u);  // its type-04 record
  stream.FailNext = 1;
  EXPECT_THROW(w.EndOfFile(), std::runtime_error);
  EXPECT_EQ(stream.Written.WriteCount(), 1u);
  w.EndOfFile();  // the same records once more, nothing dropped or doubled
  EXPECT_EQ(stream.Written.WriteCount(), 2u);

  // Expected text built record by record.
  std::string expected = ExtendedRecord(0);
  uint32_t address = 0x0000FF00, upper = 0;
  for (size_t done = 0; done < big.size();) {
    if ((address >> 16) != upper) expected += ExtendedRecord(static_cast<uint16_t>(upper = address >> 16));
    size_t n = std::min<size_t>({16, big.size() - done, 0x10000 - (address & 0xFFFF)});
    expected += DataRecord(static_cast<uint16_t>(address), {big.begin() + done, big.begin() + done + n});
    done += n;
    address += static_cast<uint32_t>(n);
  }
  EXPECT_EQ(stream.Written.Text(), expected + kEndOfFile);

  // A failed type-04 write of a new region keeps the queue and the upper bits.
  FailingStream s2;
  THexFileWriter w2(s2, "PIC18F452", db.Lookup());
  w2.WriteBytes(0x10, {1});
  s2.FailNext = 1;
  EXPECT_THROW(w2.WriteBytes(0x20010, {2}), std::runtime_error);
  EXPECT_EQ(w2.GetUpperAddress(), 0u);
  w2.WriteBytes(0x20010, {2});
  w2.EndOfFile();
  EXPECT_EQ(s2.Written.Text(),
            ExtendedRecord(0) + DataRecord(0x10, {1}) + ExtendedRecord(2) + DataRecord(0x10, {2}) + kEndOfFile);
}

TEST(StdOutputStreamTest, AStreamThatFailsRaises) {
  std::ostringstream sink;
  TStdOutputStream stream(sink);
  stream.write("ab", 2);
  EXPECT_EQ(sink.str(), "ab");
  sink.setstate(std::ios::badbit);
  EXPECT_THROW(stream.write("c", 1), Exception);
}

}  // namespace

namespace {

// The records of one run of Bytes from Start, built here record by record: a
// type-04 record whenever the run enters new upper bits (Upper holds the
// last ones named), data records cut every 16 bytes and at 64 KiB boundaries.
std::string RunText(uint32_t Start, const std::vector<uint8_t>& Bytes, uint32_t& Upper) {
  std::string text;
  uint64_t address = Start;
  for (size_t done = 0; done < Bytes.size();) {
    if ((address >> 16) != Upper) text += ExtendedRecord(static_cast<uint16_t>(Upper = static_cast<uint32_t>(address >> 16)));
    const size_t n = std::min<size_t>({16, Bytes.size() - done, static_cast<size_t>(0x10000 - (address & 0xFFFF))});
    text += DataRecord(static_cast<uint16_t>(address), {Bytes.begin() + done, Bytes.begin() + done + n});
    done += n;
    address += n;
  }
  return text;
}

// Records the size of every write, and raises on the write numbered FailAt
// (counted from 1; 0: never).
class RecordingStream : public TOutputStream {
 public:
  void write(const void* Data, size_t Size) override {
    ++Calls;
    if (Calls == FailAt) throw std::runtime_error("disk full");
    Sizes.push_back(Size);
    Written.write(Data, Size);
  }
  size_t FailAt = 0;
  size_t Calls = 0;
  std::vector<size_t> Sizes;
  TMemoryOutputStream Written;
};

class HexFileWriterChunkTest : public HexFileWriterTest {};

TEST_F(HexFileWriterChunkTest, LargeRunsGoOutInBoundedChunksWithTheSameText) {
  // Two runs of several chunks each: 1000 bytes at 0x10000 continued by
  // 3 MiB that follow on, then 1.5 MiB at 0x01000005 through the formatter.
  const std::vector<uint8_t> first = Counting(1000, 7), more = Counting(3u << 20, 3), second = Counting(3u << 19, 11);
  std::vector<uint8_t> run1 = first;
  run1.insert(run1.end(), more.begin(), more.end());
  uint32_t upper = 1;
  std::string expected = ExtendedRecord(1) + RunText(0x10000, run1, upper);
  upper = 0x100;
  expected += ExtendedRecord(0x100) + RunText(0x01000005, second, upper) + kEndOfFile;
  auto upload = [&](TOutputStream& stream) {
    THexFileWriter w(stream, "PIC18F452", db.Lookup());
    w.WriteBytes(0x10000, first);
    w.WriteBytes(0x10000 + static_cast<uint32_t>(first.size()), more);
    w.Write(0x01000005, kWriterKindProgram, second);
    w.FlushAll();
    w.EndOfFile();
  };

  // Into memory: the text goes straight into the stream's storage.
  upload(out);
  EXPECT_TRUE(out.Text() == expected) << "in-place text differs";

  // Into a stream that only takes writes: the same text in writes of at
  // most one chunk, each nearly full while a run lasts.
  RecordingStream stream;
  upload(stream);
  EXPECT_TRUE(stream.Written.Text() == expected) << "chunked text differs";
  size_t small = 0;
  for (size_t size : stream.Sizes) {
    EXPECT_LE(size, THexFileWriter::kChunkSize);
    if (size < THexFileWriter::kChunkSize - 64) ++small;
  }
  // Only the ends of things are short: the two type-04 records of new
  // regions, the ends of the two runs and the end-of-file record.
  EXPECT_LE(small, 5u);
}

TEST_F(HexFileWriterChunkTest, AFailedChunkWritePassesAndItsTextGoesOutOnce) {
  const std::vector<uint8_t> big = Counting(2u << 20);
  uint32_t upper = 0;
  const std::string full = ExtendedRecord(0) + RunText(0x100, big, upper);

  RecordingStream stream;
  stream.FailAt = 3;  // the type-04 record, the first chunk, then this one
  THexFileWriter w(stream, "PIC18F452", db.Lookup());
  EXPECT_THROW(w.WriteBytes(0x100, big), std::runtime_error);
  ASSERT_EQ(stream.Sizes.size(), 2u);
  // The region is accepted as far as it was encoded: the failed chunk goes
  // out with the next write, and nothing after it.
  w.EndOfFile();
  const std::string& text = stream.Written.Text();
  ASSERT_GT(text.size(), stream.Sizes[0] + stream.Sizes[1] + THexFileWriter::kChunkSize / 2);
  ASSERT_LT(text.size(), full.size());
  const std::string records = text.substr(0, text.size() - kEndOfFile.size());
  EXPECT_EQ(records, full.substr(0, records.size()));
  EXPECT_EQ(text.substr(records.size()), kEndOfFile);
  EXPECT_EQ(full.compare(records.size(), 1, ":"), 0) << "cut inside a record";
}

TEST(MemoryOutputStreamTest, RoomIsWrittenOnlyWhenCommitted) {
  TMemoryOutputStream out;
  out.write("ab", 2);
  char* room = out.Room(100000);  // more than the storage holds yet
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "cdef", 4);
  EXPECT_EQ(out.Text(), "ab");  // not committed: not written
  out.Commit(3);
  EXPECT_EQ(out.Text(), "abcde");
  out.write("x", 1);
  EXPECT_EQ(out.Text(), "abcdex");
  EXPECT_EQ(out.Size(), 6u);
  EXPECT_EQ(out.WriteCount(), 3u);
  EXPECT_THROW(out.Commit(1), std::logic_error);  // no room given since the write
  out.Clear();
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(out.WriteCount(), 0u);

  // A stream that takes bytes only through write gives no room.
  std::ostringstream sink;
  TStdOutputStream file(sink);
  EXPECT_EQ(file.Room(16), nullptr);
}

}  // namespace
