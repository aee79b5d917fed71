// The programming exports through the test host, against the simulated tool:
// a whole program cycle for a part of family 0, 2 and 6, the progress
// reports on their own thread, the verification results and their
// length-first protocol, the upload's file rules, the busy guard while a
// download runs, and the answers when the tool or the session fails.
//
// The uploads of the program cycles stay in out\ for srecord, which compares
// them natively with the samples after this program (check_uploads.sh).
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/dialogs/DialogDriver.h"
#include "tests/exports_memory/ExportsFixture.h"
#include "tests/progress/ProgressRecorder.h"

namespace exptest {
namespace {

using progress_test::ProgressRecorder;
using namespace std::chrono_literals;

constexpr int32_t kFailed = static_cast<int32_t>(0x82000001u);
constexpr int32_t kPuckFailed = static_cast<int32_t>(0x82000012u);
const std::string kPuckFailedText = "Connecting to the ICD puck failed";
const std::string kReadFileFailedText = "An error occurred while reading the file";
const std::string kResultLine = [] {
  std::string line;
  for (int i = 0; i < 7; ++i) line += "FFFF FF FF\t";
  return line;
}();
const std::string kEndOfFile = ":00000001FF\r\n";

// The programming exports, in the IDE's argument order.
class Programming {
 public:
  explicit Programming(tbhost::Host& dll) : dll_(dll) {}

  CallResult Download(const std::string& file, ErrMsgBuffer& err, TProgressCallback callback = 0,
                      uint32_t value = 0) {
    ShortString name(file);
    Slots slots{name.Address(), value, callback};
    err.AppendTo(slots);
    return dll_.Call("DBG_DOWNLOAD_TO_TARGET", slots);
  }
  CallResult Download1(const std::string& file, ErrMsgBuffer& err, uint32_t value, uint32_t flag) {
    ShortString name(file);
    Slots slots{name.Address(), value, 0};
    err.AppendTo(slots);
    slots.push_back(flag);
    return dll_.Call("DBG_DOWNLOAD_TO_TARGET1", slots);
  }
  CallResult Erase(ErrMsgBuffer& err, uint32_t unused = 0) {
    Slots slots{unused};
    err.AppendTo(slots);
    return dll_.Call("DBG_ERASE_CHIP", slots);
  }
  CallResult Verify(const std::string& file, ErrMsgBuffer& err, TProgressCallback callback = 0) {
    return WithFile("DBG_VERIFY_HEX_FILE", file, callback, err);
  }
  CallResult Blank(ErrMsgBuffer& err, TProgressCallback callback = 0, uint32_t unused1 = 0, uint32_t unused2 = 0) {
    Slots slots{unused1, unused2, callback};
    err.AppendTo(slots);
    return dll_.Call("DBG_VERIFY_BLANK", slots);
  }
  CallResult Upload(const std::string& file, ErrMsgBuffer& err, TProgressCallback callback = 0) {
    return WithFile("DBG_UPLOAD_FROM_TARGET", file, callback, err);
  }
  CallResult UpdateFirmware(const std::string& file, ErrMsgBuffer& err, uint32_t value = 0) {
    return WithFile("DBG_UPDATE_FIRMWARE", file, value, err);
  }

  struct Results {
    uint8_t al = 0;
    int32_t length = -1;
    std::array<uint8_t, 128> buffer;
  };
  // DBG_GET_VERIFICATION_RESULTS with a buffer of `size` bytes (nullptr
  // when withBuffer is false); the short string slot is not read.
  Results GetResults(uint32_t size, bool withBuffer = true, uint32_t unusedString = 0x00000100u) {
    Results r;
    r.buffer.fill(0xCC);
    const CallResult c = dll_.Call("DBG_GET_VERIFICATION_RESULTS",
                                   {withBuffer ? Slot(r.buffer.data()) : 0u, size, Slot(&r.length), unusedString});
    EXPECT_FALSE(c.raised) << c.message;
    r.al = c.al();
    return r;
  }
  int32_t ResultsLength() { return GetResults(0).length; }

 private:
  // FileName, one more slot, ErrMsg: the verification, the upload, the firmware update.
  CallResult WithFile(const char* exportName, const std::string& file, uint32_t second, ErrMsgBuffer& err) {
    ShortString name(file);
    Slots slots{name.Address(), second};
    err.AppendTo(slots);
    return dll_.Call(exportName, slots);
  }

  tbhost::Host& dll_;
};

std::string FileText(const std::string& path) { return platform::ReadWholeFile(path).value_or("<missing>"); }

// The bytes of the first data record of an Intel HEX text.
std::vector<uint8_t> FirstDataRecord(const std::string& hex) {
  for (std::size_t at = hex.find(':'); at != std::string::npos; at = hex.find(':', at + 1)) {
    const unsigned count = std::stoul(hex.substr(at + 1, 2), nullptr, 16);
    if (hex.substr(at + 7, 2) != "00") continue;
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < count; ++i)
      bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(at + 9 + 2 * i, 2), nullptr, 16)));
    return bytes;
  }
  return {};
}

// The slots of a long command with a progress callback: the download (with
// Flag 1), the verification, the blank check or the upload, in the IDE's order.
Slots LongCommandSlots(const std::string& name, const ShortString& file, TProgressCallback callback,
                       const ErrMsgBuffer& err) {
  Slots slots;
  if (name == "DBG_DOWNLOAD_TO_TARGET1") {
    slots = {file.Address(), 0, callback};
  } else if (name == "DBG_VERIFY_BLANK") {
    slots = {0, 0, callback};
  } else {
    slots = {file.Address(), callback};
  }
  err.AppendTo(slots);
  if (name == "DBG_DOWNLOAD_TO_TARGET1") slots.push_back(1);
  return slots;
}

class ProgrammingExportsTest : public ExportsTest {
 protected:
  Programming Prog() { return Programming(Dll()); }
  // Opens the tool session now, so that a later progress report cannot meet
  // the "Connecting" of an open.
  void OpenSession() {
    uint8_t byte = 0;
    ErrMsgBuffer err;
    Slots slots{0, 1, Slot(&byte)};
    err.AppendTo(slots);
    ASSERT_EQ(Call("DBG_READ_RAM", slots).al(), 1) << err.Text();
    Sim().JournalClear();
    Lib().TakeLog();
  }
};

// Download, verify, blank check (not blank), erase, blank check (blank),
// download again, upload, read back: the life of a target in the IDE.
TEST_F(ProgrammingExportsTest, AWholeProgramCycleForAPartOfEachFamily) {
  for (const char* part : {"PIC16F877A", "PIC18F452", "dsPIC30F4011"}) {
    SCOPED_TRACE(part);
    UsePart(part);
    Programming p = Prog();
    const std::string sample = SamplePath(part);

    ErrMsgBuffer downloadErr;
    CallResult r = p.Download(sample, downloadErr);
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), 1) << downloadErr.Text();
    EXPECT_TRUE(downloadErr.Written());
    EXPECT_EQ(downloadErr.Text(), "");
    const auto loads = Sim().JournalOf("DBTLoadFile");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].args.at(1), 0u) << "programs the file";
    EXPECT_EQ(loads[0].text.substr(0, sample.size() + 2), sample + std::string(2, '\0'));

    ErrMsgBuffer verifyErr;
    r = p.Verify(sample, verifyErr);
    ASSERT_FALSE(r.raised) << r.message;
    if (Tool().verifies) {
      EXPECT_EQ(r.al(), 1);
      EXPECT_FALSE(verifyErr.Written());
    } else {
      EXPECT_EQ(r.al(), 0);
      EXPECT_EQ(verifyErr.Text(), Tool().refusalText);
    }
    EXPECT_EQ(p.ResultsLength(), 0) << "the target matches, or was not compared";

    ErrMsgBuffer blankErr;
    r = p.Blank(blankErr);
    EXPECT_EQ(r.al(), 1);
    EXPECT_FALSE(blankErr.Written()) << "a target that is not blank is no failure of the export";
    Programming::Results results = p.GetResults(100);
    EXPECT_EQ(results.length, 79);
    EXPECT_EQ(std::string(results.buffer.begin(), results.buffer.begin() + 79), kResultLine + "\r\n");

    ErrMsgBuffer eraseErr;
    r = p.Erase(eraseErr);
    EXPECT_EQ(r.al(), 1) << eraseErr.Text();
    EXPECT_EQ(eraseErr.Text(), "");
    EXPECT_EQ(p.ResultsLength(), 0);
    EXPECT_EQ(Sim().Peek(0x01, 0, 4), std::vector<uint8_t>(4, 0xFF));

    ErrMsgBuffer blankAgainErr;
    EXPECT_EQ(p.Blank(blankAgainErr).al(), 1);
    EXPECT_EQ(p.ResultsLength(), 0) << "blank";

    if (Tool().verifies) {
      ErrMsgBuffer mismatchErr;
      EXPECT_EQ(p.Verify(sample, mismatchErr).al(), 1);
      EXPECT_FALSE(mismatchErr.Written());
      EXPECT_EQ(p.ResultsLength(), 79) << "the erased target does not match the file";
    }

    ErrMsgBuffer againErr;
    EXPECT_EQ(p.Download(sample, againErr).al(), 1) << againErr.Text();
    EXPECT_EQ(p.ResultsLength(), 0);

    const std::string uploaded = OutputDir() + "upload_" + part + ".hex";
    platform::DeleteFileAt(uploaded);
    ErrMsgBuffer uploadErr;
    r = p.Upload(uploaded, uploadErr);
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), 1) << uploadErr.Text();
    EXPECT_FALSE(uploadErr.Written());
    const std::string text = FileText(uploaded);
    ASSERT_GE(text.size(), kEndOfFile.size());
    EXPECT_EQ(text.substr(text.size() - kEndOfFile.size()), kEndOfFile);

    // Four words of program memory read back are the sample's first bytes.
    std::array<uint8_t, 16> words;
    words.fill(0xCC);
    ErrMsgBuffer readErr;
    Slots slots{0, 0, 4, Slot(words.data())};
    readErr.AppendTo(slots);
    r = Call("DBG_READ_ROM", slots);
    EXPECT_EQ(r.al(), 1) << readErr.Text();
    const std::vector<uint8_t> first = FirstDataRecord(FileText(sample));
    ASSERT_GE(first.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(words.begin(), words.begin() + 8), std::vector<uint8_t>(first.begin(), first.begin() + 8));
    EXPECT_EQ(words[8], 0xCC);
    EXPECT_EQ(Lib().Lock(), 0);
  }
}

// The progress thread calls the IDE's callback on its own thread, about once
// a second, "Downloading" with a growing row of dots; no call reaches the
// IDE after the export has returned.
TEST_F(ProgrammingExportsTest, DownloadReportsProgressOnAnotherThreadUntilItReturns) {
  UsePart("PIC18F452");
  OpenSession();
  ProgressRecorder recorder;
  ErrMsgBuffer err;
  CallResult r;
  {
    // The tool is busy with the file until three reports have come.
    toolsim::HeldCall held(Sim(), "DBTLoadFile");
    ASSERT_TRUE(held.Armed());
    std::thread ide([&] { r = Prog().Download(SamplePath("PIC18F452"), err, recorder.Callback()); });
    EXPECT_TRUE(held.WaitHeld());
    EXPECT_TRUE(recorder.WaitForCalls(3, 20s));
    held.Release();
    ide.join();
  }
  ASSERT_FALSE(r.raised) << r.message;
  EXPECT_EQ(r.al(), 1) << err.Text();
  const auto calls = recorder.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(recorder.ReturnedCount(), calls.size()) << "the export waits for a running callback";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].text, "Downloading" + std::string(i + 1, '.'));
    EXPECT_EQ(calls[i].eax, 255u);
    EXPECT_EQ(calls[i].edx, 0u);
    EXPECT_NE(calls[i].threadId, GetCurrentThreadId());
    EXPECT_EQ(calls[i].threadId, calls[0].threadId);
  }
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(recorder.CallCount(), calls.size()) << "a call after the export returned";
}

// Each long command frees its progress thread before it clears the busy
// flag: while a report is still running when the operation is over, the
// command waits for it and keeps the flag.
TEST_F(ProgrammingExportsTest, TheFlagIsHeldUntilTheProgressThreadIsGone) {
  const std::string sample = SamplePath("PIC18F452");
  const std::string upload = OutputDir() + "held_report.hex";
  const struct {
    const char* name;
    const char* toolCall;  // held until the first report runs
  } cases[] = {
      {"DBG_DOWNLOAD_TO_TARGET1", "DBTLoadFile"},
      {"DBG_VERIFY_HEX_FILE", "DBTLoadFile"},
      {"DBG_VERIFY_BLANK", "PGMBlankCheck"},
      {"DBG_UPLOAD_FROM_TARGET", "DBTGetMemoryParameters"},
  };
  for (const auto& c : cases) {
    const char* name = c.name;
    SCOPED_TRACE(name);
    const std::string export_ = name;
    UsePart("PIC18F452");
    OpenSession();
    ProgressRecorder recorder;
    recorder.HoldAt({1});
    ErrMsgBuffer err;
    ShortString file(export_ == "DBG_UPLOAD_FROM_TARGET" ? upload : sample);
    const Slots slots = LongCommandSlots(export_, file, recorder.Callback(), err);
    CallResult r;
    toolsim::HeldCall toolCall(Sim(), c.toolCall);
    ASSERT_TRUE(toolCall.Armed());
    std::thread ide([&] { r = Call(name, slots); });
    const bool held = recorder.WaitHeld(1, 10s);
    EXPECT_TRUE(held);
    toolCall.Release();
    // The operation itself takes a few milliseconds; the command then waits
    // for the report, with the flag still taken.
    int freeSeen = 0;
    if (held) {
      const auto until = std::chrono::steady_clock::now() + 1s;
      while (std::chrono::steady_clock::now() < until) {
        if (Lib().Lock() == 0) ++freeSeen;
        std::this_thread::sleep_for(10ms);
      }
    }
    EXPECT_EQ(freeSeen, 0) << "the flag was cleared while the progress thread still ran";
    recorder.Resume();
    ide.join();
    EXPECT_FALSE(r.raised) << r.message;
    EXPECT_EQ(recorder.CallCount(), 1u);
    EXPECT_EQ(recorder.ReturnedCount(), 1u);
    EXPECT_EQ(Lib().Lock(), 0);
  }
}

// The IDE's callback shows each report in a window of the IDE's thread, which
// is inside the export meanwhile, and waits for the answer: the export still
// ends, and the window shows the report. The callback's send gives up after
// 20 s, so that an export that lets nothing through fails here.
TEST_F(ProgrammingExportsTest, ADownloadEndsWhenTheCallbackSendsToTheIdesWindow) {
  UsePart("PIC18F452");
  OpenSession();
  dialog_test::CountingWindow window;
  ASSERT_TRUE(window.Handle());
  ProgressRecorder recorder;
  recorder.SendTextTo(window.Handle(), 20s);
  // The tool works until the first report has begun: its send to the window
  // is then pending while this thread is still inside the export.
  toolsim::HeldCall held(Sim(), "DBTLoadFile");
  ASSERT_TRUE(held.Armed());
  std::thread releaser([&] {
    recorder.WaitForCalls(1, 20s);
    held.Release();
  });
  ErrMsgBuffer err;
  const auto start = std::chrono::steady_clock::now();
  const CallResult r = Prog().Download(SamplePath("PIC18F452"), err, recorder.Callback());
  releaser.join();
  ASSERT_FALSE(r.raised) << r.message;
  EXPECT_EQ(r.al(), 1) << err.Text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(recorder.SendsTimedOut(), 0u) << "the callback's message waited until its send gave up";
  EXPECT_GE(recorder.SendsAnswered(), 1u);
  EXPECT_EQ(recorder.ReturnedCount(), recorder.CallCount());
  char text[64] = {};
  GetWindowTextA(window.Handle(), text, sizeof text);
  EXPECT_EQ(std::string(text).rfind("Downloading.", 0), 0u) << text;
}

// Each long command reports its own status text.
TEST_F(ProgrammingExportsTest, EachLongCommandReportsItsStatusText) {
  const std::string sample = SamplePath("PIC18F452");
  const struct {
    const char* name;
    const char* slowEntry;  // held until the thread has made its first call
    std::string status;
  } cases[] = {
      {"DBG_DOWNLOAD_TO_TARGET1", "DBTLoadFile", "Downloading"},
      {"DBG_VERIFY_HEX_FILE", "DBTLoadFile", "Verifying target matches " + sample},
      {"DBG_VERIFY_BLANK", "PGMBlankCheck", "Verifying Target Blank"},
      {"DBG_UPLOAD_FROM_TARGET", "DBTGetMemoryParameters", "Uploading from target"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UsePart("PIC18F452");
    OpenSession();
    ProgressRecorder recorder;
    ErrMsgBuffer err;
    ShortString name(std::string(c.name) == "DBG_UPLOAD_FROM_TARGET" ? OutputDir() + "status.hex" : sample);
    const Slots slots = LongCommandSlots(c.name, name, recorder.Callback(), err);
    CallResult r;
    {
      toolsim::HeldCall held(Sim(), c.slowEntry);
      ASSERT_TRUE(held.Armed());
      std::thread ide([&] { r = Call(c.name, slots); });
      EXPECT_TRUE(recorder.WaitForCalls(1, 20s));
      held.Release();
      ide.join();
    }
    ASSERT_FALSE(r.raised) << r.message;
    const auto calls = recorder.Calls();
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, c.status + ".");
    EXPECT_NE(calls[0].threadId, GetCurrentThreadId());
  }
}

// While a download holds the busy flag, every guarded command is refused
// with the text that names it, and touches nothing.
TEST_F(ProgrammingExportsTest, WhileADownloadRunsEveryGuardedCommandIsRefused) {
  UsePart("PIC18F452");
  OpenSession();
  ProgressRecorder recorder;
  // The tool is busy with the file until every refusal has been seen.
  toolsim::HeldCall held(Sim(), "DBTLoadFile");
  ASSERT_TRUE(held.Armed());
  CallResult download;
  ErrMsgBuffer downloadErr;
  std::thread ide([&] { download = Prog().Download(SamplePath("PIC18F452"), downloadErr, recorder.Callback()); });
  const bool holding = held.WaitHeld() && recorder.WaitForCalls(1, 20s);  // the download holds the flag by now
  if (!holding) {
    held.Release();
    ide.join();
    FAIL() << "the download never reached the tool";
  }

  std::array<uint8_t, 32> buffer;
  buffer.fill(0xCC);
  const std::string refusedUpload = OutputDir() + "refused.hex";
  platform::DeleteFileAt(refusedUpload);
  ShortString file(refusedUpload);
  const uint32_t b = Slot(buffer.data());
  const struct {
    const char* name;
    Slots before;  // slots ahead of the error text
    Slots after;   // slots behind it
  } guarded[] = {
      {"DBG_READ_RAM", {0, 4, b}, {}},           {"DBG_WRITE_RAM", {0, 4, b}, {}},
      {"DBG_READ_ROM", {0, 0, 4, b}, {}},        {"DBG_WRITE_ROM", {0, 0, 4, b}, {}},
      {"DBG_MODIFY_ROM", {0, 4, b}, {}},         {"DBG_READ_EEPROM", {0, 0, 4, b}, {}},
      {"DBG_WRITE_EEPROM", {0, 0, 4, b}, {}},    {"DBG_MODIFY_EEPROM", {0, 4, b}, {}},
      {"DBG_VALID_RAM", {0, 4, b}, {}},          {"DBG_DOWNLOAD_TO_TARGET1", {file.Address(), 0, 0}, {1}},
      {"DBG_DOWNLOAD_TO_TARGET", {file.Address(), 0, 0}, {}},
      {"DBG_VERIFY_HEX_FILE", {file.Address(), 0}, {}},
      {"DBG_VERIFY_BLANK", {0, 0, 0}, {}},       {"DBG_UPLOAD_FROM_TARGET", {file.Address(), 0}, {}},
      {"DBG_UPDATE_FIRMWARE", {file.Address(), 0}, {}},
  };
  const int journalBefore = Sim().JournalCount();
  for (const auto& g : guarded) {
    SCOPED_TRACE(g.name);
    ErrMsgBuffer err;
    Slots slots = g.before;
    err.AppendTo(slots);
    slots.insert(slots.end(), g.after.begin(), g.after.end());
    const CallResult r = Call(g.name, slots);
    EXPECT_FALSE(r.raised) << r.message;  // not ASSERT: the download's thread is joined below
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(err.Text(), std::string(kBusyText) + "DBG_DOWNLOAD_TO_TARGET1");
  }
  EXPECT_EQ(Lib().Lock(), 1);
  EXPECT_EQ(Sim().JournalCount(), journalBefore) << "a refused command reached the tool";
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == 0xCC; }));
  EXPECT_FALSE(platform::FileExists(refusedUpload));

  held.Release();
  ide.join();
  ASSERT_FALSE(download.raised) << download.message;
  EXPECT_EQ(download.al(), 1) << downloadErr.Text();
  EXPECT_EQ(Lib().Lock(), 0);
}

// DBG_GET_VERIFICATION_RESULTS hands out the length first, then as much of
// the text as the buffer holds, never a NUL; every call answers True.
TEST_F(ProgrammingExportsTest, VerificationResultsAreReadLengthFirst) {
  UsePart("PIC18F452");
  Programming p = Prog();
  ASSERT_EQ(Sim().Poke(0x01, 0x10, {0x12}), 1);  // not blank
  ErrMsgBuffer err;
  ASSERT_EQ(p.Blank(err).al(), 1);
  const std::string text = kResultLine + "\r\n";

  const struct {
    uint32_t size;
    bool withBuffer;
    std::size_t copied;
  } cases[] = {{0, true, 0}, {100, true, 79}, {79, true, 79}, {10, true, 10}, {1, true, 1}, {100, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const Programming::Results r = p.GetResults(c.size, c.withBuffer, c.size * 7 + 0x100);
    EXPECT_EQ(r.al, 1);
    EXPECT_EQ(r.length, 79);
    EXPECT_EQ(std::string(r.buffer.begin(), r.buffer.begin() + c.copied), text.substr(0, c.copied));
    EXPECT_TRUE(std::all_of(r.buffer.begin() + c.copied, r.buffer.end(), [](uint8_t v) { return v == 0xCC; }));
  }

  // Without a place for the length the text still arrives.
  std::array<uint8_t, 100> bytes;
  bytes.fill(0xCC);
  const CallResult noLength = Call("DBG_GET_VERIFICATION_RESULTS", {Slot(bytes.data()), 100, 0, 0x100});
  ASSERT_FALSE(noLength.raised) << noLength.message;
  EXPECT_EQ(noLength.al(), 1);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 79), text);

  // Download and erase empty the list, whatever their outcome.
  ErrMsgBuffer downloadErr;
  EXPECT_EQ(p.Download(OutputDir() + "no such file.hex", downloadErr).al(), 0);
  EXPECT_EQ(downloadErr.Text(), kReadFileFailedText);
  EXPECT_EQ(p.ResultsLength(), 0);
  ASSERT_EQ(p.Blank(err).al(), 1);
  ASSERT_EQ(p.ResultsLength(), 79);
  ASSERT_TRUE(Sim().SetNextResult("PGMErase", kFailed));
  ErrMsgBuffer eraseErr;
  EXPECT_EQ(p.Erase(eraseErr).al(), 0);
  EXPECT_EQ(eraseErr.Text(), "The operation failed");
  EXPECT_EQ(p.ResultsLength(), 0);
}

// A check that the tool answers with an error code counts as failed: the
// export answers True and the IDE finds the result line, as for a target
// that is not blank or does not match. So does a verification whose file
// cannot be loaded.
TEST_F(ProgrammingExportsTest, ACheckTheToolFailsLeavesTheResultLine) {
  struct Case {
    const char* what;
    const char* failingEntry;
    bool verify;
    std::string file;
  };
  std::vector<Case> cases = {
      {"blank check error", "PGMBlankCheck", false, ""},
      {"verification file not loaded", nullptr, true, OutputDir() + "no such file.hex"},
  };
  if (Tool().verifies) cases.push_back({"verification error", "PGMVerify", true, SamplePath("PIC16F877A")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsePart("PIC16F877A");
    Programming p = Prog();
    ErrMsgBuffer downloadErr;
    ASSERT_EQ(p.Download(SamplePath("PIC16F877A"), downloadErr).al(), 1);
    if (c.failingEntry) {
      ASSERT_TRUE(Sim().SetNextResult(c.failingEntry, kFailed));
    }
    ErrMsgBuffer err;
    const CallResult r = c.verify ? p.Verify(c.file, err) : p.Blank(err);
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), 1);
    EXPECT_FALSE(err.Written());
    EXPECT_EQ(p.ResultsLength(), 79);
  }
}

std::string SystemText(DWORD code) {
  char buf[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           sizeof buf, nullptr);
  std::string text(buf, n);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
  return text;
}

std::string FullPath(const std::string& path) {
  char buf[MAX_PATH * 2];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
  return std::string(buf, n);
}

// The upload creates (or empties) its file before anything is read and keeps
// it in every case; a file that cannot be created gives the system's reason.
TEST_F(ProgrammingExportsTest, UploadFileRules) {
  const std::string existing = OutputDir() + "existing.hex";
  const std::string missingFolder = OutputDir() + "no such folder\\upload.hex";
  const std::string held = OutputDir() + "held.hex";
  const std::string cannotCreate = "Cannot create file \"";

  // Into a folder that does not exist.
  UsePart("PIC18F452");
  ErrMsgBuffer missingErr;
  CallResult r = Prog().Upload(missingFolder, missingErr);
  ASSERT_FALSE(r.raised) << r.message;
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(missingErr.Text(),
            (cannotCreate + FullPath(missingFolder) + "\". " + SystemText(ERROR_PATH_NOT_FOUND)).substr(0, 255));
  EXPECT_FALSE(platform::DirectoryExists(OutputDir() + "no such folder"));
  EXPECT_EQ(Lib().Lock(), 0);

  // Over a file that another program holds open without sharing.
  HANDLE holder = CreateFileA(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ErrMsgBuffer heldErr;
  r = Prog().Upload(held, heldErr);
  CloseHandle(holder);
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(heldErr.Text(), cannotCreate + FullPath(held) + "\". " + SystemText(ERROR_SHARING_VIOLATION));

  const struct {
    const char* what;
    const char* part;
    bool sessionFails;
    bool succeeds;
    std::string text;
  } cases[] = {
      {"part not in the device database", "dsPIC30F6014", false, false,
       "Writting this chip to a hex file not supported"},
      {"session cannot be opened", "PIC18F452", true, false, std::string(kOpenFailedText) + kPuckFailedText},
      {"upload that works", "PIC18F452", false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UsePart(c.part);
    const std::string old = "old contents\r\n";
    ASSERT_EQ(platform::WriteWholeFile(existing, old.data(), old.size()), platform::WriteResult::Ok);
    if (c.sessionFails) {
      ASSERT_TRUE(Sim().SetNextResult("DBTInitialize", kPuckFailed));
    }
    ErrMsgBuffer err;
    r = Prog().Upload(existing, err);
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), c.succeeds ? 1 : 0);
    const std::string text = FileText(existing);
    if (c.succeeds) {
      EXPECT_FALSE(err.Written());
      EXPECT_EQ(text.find("old"), std::string::npos);
      EXPECT_EQ(text.substr(text.size() - kEndOfFile.size()), kEndOfFile);
    } else {
      EXPECT_EQ(err.Text(), c.text);
      EXPECT_EQ(text, "") << "created, emptied and kept";
    }
    EXPECT_EQ(Lib().Lock(), 0);
  }
}

// A region that the tool cannot read is still written (zeros where the tool
// filled nothing), but the upload answers False and says which memory it
// could not read and why: the IDE must not take the zeros for the target's.
TEST_F(ProgrammingExportsTest, AnUploadOfARegionTheToolCannotReadFails) {
  const std::string part = "PIC18F452";
  const std::string reference = OutputDir() + "unread_reference.hex";
  const std::string failed = OutputDir() + "unread.hex";
  const struct {
    const char* memory;
    uint32_t type;
    int reads;  // reads of the upload before the one that fails: program, EEPROM, configuration
  } cases[] = {
      {"the program memory", 0x01, 0},
      {"the EEPROM", 0x08, 1},
      {"the configuration memory", 0x20, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.memory);
    UsePart(part);
    uint32_t start = 0, size = 0;
    ASSERT_EQ(Sim().Region(c.type, start, size), 0);
    // The file that the failed read must give: the same target with that
    // region all zeros, uploaded by a read that works.
    ASSERT_EQ(Sim().Poke(c.type, start, std::vector<uint8_t>(size, 0x00)), static_cast<int32_t>(size));
    ErrMsgBuffer referenceErr;
    ASSERT_EQ(Prog().Upload(reference, referenceErr).al(), 1) << referenceErr.Text();
    ASSERT_EQ(Sim().Poke(c.type, start, std::vector<uint8_t>(size, 0xFF)), static_cast<int32_t>(size));

    Sim().JournalClear();
    for (int i = 0; i < c.reads; ++i) ASSERT_TRUE(Sim().SetNextPass("DBTReadMemory"));
    ASSERT_TRUE(Sim().SetNextResult("DBTReadMemory", kFailed));
    ErrMsgBuffer err;
    const CallResult r = Prog().Upload(failed, err);
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(err.Text(), std::string("Could not read ") + c.memory + " of the target: The operation failed.");
    EXPECT_EQ(Sim().JournalOf("DBTReadMemory").size(), 3u) << "every region is read";
    const std::string text = FileText(failed);
    EXPECT_EQ(text, FileText(reference)) << "the file is written all the same, to its end";
    EXPECT_EQ(text.substr(text.size() - kEndOfFile.size()), kEndOfFile);
    EXPECT_EQ(Lib().Lock(), 0);
  }

  // Every read failing: each memory is named.
  UsePart(part);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Sim().SetNextResult("DBTReadMemory", kFailed));
  ErrMsgBuffer err;
  EXPECT_EQ(Prog().Upload(failed, err).al(), 0);
  EXPECT_EQ(err.Text(),
            "Could not read the program memory of the target: The operation failed. "
            "Could not read the EEPROM of the target: The operation failed. "
            "Could not read the configuration memory of the target: The operation failed.");

  // A region the tool cannot even name is not read either: the upload fails
  // although the empty read that follows succeeds.
  UsePart(part);
  ASSERT_TRUE(Sim().SetNextResult("DBTGetMemoryParameters", kFailed));
  ErrMsgBuffer queryErr;
  EXPECT_EQ(Prog().Upload(failed, queryErr).al(), 0);
  EXPECT_EQ(queryErr.Text(), "Could not read the program memory of the target: The operation failed.");
  EXPECT_EQ(Lib().Lock(), 0);
}

// A region too large to hold answers False with a readable text and the size.
TEST_F(ProgrammingExportsTest, AnUploadOfARegionTooLargeToHoldSaysOutOfMemory) {
  UsePart("PIC18F452");
  Sim().SetNextMemorySize(0xFFFFFFF0u);
  const std::string file = OutputDir() + "too_large.hex";
  ErrMsgBuffer err;
  const CallResult r = Prog().Upload(file, err);
  ASSERT_FALSE(r.raised) << r.message;
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(err.Text(), "Out of memory for the 4294967280 bytes of the program memory");
  EXPECT_EQ(FileText(file), "") << "nothing of the region reached the file";
  EXPECT_EQ(Lib().Lock(), 0);
}

TEST_F(ProgrammingExportsTest, DownloadWhileNotConnectedDoesNothing) {
  Unconnected();
  Programming p = Prog();
  ProgressRecorder recorder;
  ErrMsgBuffer err;
  CallResult r = p.Download(SamplePath("PIC18F452"), err, recorder.Callback());
  ASSERT_FALSE(r.raised) << r.message;
  EXPECT_EQ(r.al(), 0);
  EXPECT_FALSE(err.Written());
  ErrMsgBuffer err1;
  EXPECT_EQ(p.Download1(SamplePath("PIC18F452"), err1, 0, 1).al(), 0);
  EXPECT_FALSE(err1.Written());
  EXPECT_EQ(recorder.CallCount(), 0u);
  ErrMsgBuffer eraseErr;
  EXPECT_EQ(p.Erase(eraseErr).al(), 0);
  EXPECT_FALSE(eraseErr.Written());
  EXPECT_EQ(Sim().JournalCount(), 0);
  EXPECT_EQ(Lib().TakeLog(), (std::vector<std::string>{"DBG_DOWNLOAD_TO_TARGET1", "DONE->DBG_DOWNLOAD_TO_TARGET",
                                                        "DBG_DOWNLOAD_TO_TARGET1", "DONE->DBG_DOWNLOAD_TO_TARGET"}));
}

// The download and the firmware update let a session that cannot be opened
// pass out as an exception, after the progress thread is freed and the busy
// flag cleared; the download has emptied the result list. The checks answer
// False with the message and keep the line of an earlier check.
TEST_F(ProgrammingExportsTest, ASessionThatCannotBeOpened) {
  UsePart("PIC18F452");
  Programming p = Prog();
  ASSERT_EQ(Sim().Poke(0x01, 0, {0x00}), 1);
  ErrMsgBuffer err;
  ASSERT_EQ(p.Blank(err).al(), 1);
  ASSERT_EQ(p.ResultsLength(), 79);
  const std::string openFailed = std::string(kOpenFailedText) + kPuckFailedText;

  Lib().SetTarget(tbhost::PartRecord("PIC18F452"));  // the session ends
  ASSERT_TRUE(Sim().SetNextResult("DBTInitialize", kPuckFailed));
  ErrMsgBuffer blankErr;
  CallResult r = p.Blank(blankErr);
  ASSERT_FALSE(r.raised) << r.message;
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(blankErr.Text(), openFailed);
  EXPECT_EQ(p.ResultsLength(), 79) << "the earlier check's line stays";

  UsePart("PIC18F452");
  ASSERT_TRUE(Sim().SetNextResult("DBTInitialize", kPuckFailed));
  ProgressRecorder recorder;
  ErrMsgBuffer downloadErr;
  r = p.Download(SamplePath("PIC18F452"), downloadErr, recorder.Callback());
  ASSERT_TRUE(r.raised);
  EXPECT_EQ(r.message, openFailed);
  EXPECT_FALSE(downloadErr.Written());
  EXPECT_EQ(Lib().Lock(), 0);
  EXPECT_EQ(recorder.ReturnedCount(), recorder.CallCount());
  EXPECT_EQ(p.ResultsLength(), 0);
  EXPECT_EQ(Lib().TakeLog(), (std::vector<std::string>{"DBG_DOWNLOAD_TO_TARGET1"}));

  UsePart("PIC18F452");
  ASSERT_TRUE(Sim().SetNextResult("DBTInitialize", kPuckFailed));
  ErrMsgBuffer firmwareErr;
  r = p.UpdateFirmware("firmware.hex", firmwareErr);
  ASSERT_TRUE(r.raised);
  EXPECT_EQ(r.message, openFailed);
  EXPECT_EQ(Lib().Lock(), 0);
}

// The firmware update ends the session and starts the tool's update with
// flag 2 and no place for a handle.
TEST_F(ProgrammingExportsTest, UpdateFirmwareEndsTheSessionAndStartsTheUpdate) {
  UsePart("PIC18F452");
  OpenSession();
  ErrMsgBuffer err;
  const CallResult r = Prog().UpdateFirmware("firmware.hex", err, 0xDEADBEEF);
  ASSERT_FALSE(r.raised) << r.message;
  EXPECT_EQ(r.al(), 1) << err.Text();
  EXPECT_EQ(err.Text(), "");
  EXPECT_EQ(Sim().SessionHandle(), 0u);
  const auto journal = Sim().Journal();
  std::vector<std::string> entries;
  for (const auto& e : journal) entries.push_back(e.entryPoint);
  EXPECT_EQ(entries, (std::vector<std::string>{"DBTSetOnHaltCallback", "DBTUninitialize", "DBTInitialize"}));
  const auto init = Sim().JournalOf("DBTInitialize");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].TextString(), "PIC18F452");
  EXPECT_EQ(init[0].args.at(1), 2u);
  EXPECT_EQ(init[0].args.at(3), 0u) << "no place for a handle";
  EXPECT_EQ(Lib().Lock(), 0);
}

// Arguments that nothing reads change nothing: the download's value and flag,
// the erase's first slot, the blank check's first two.
TEST_F(ProgrammingExportsTest, UnreadArgumentsChangeNothing) {
  UsePart("PIC18F452");
  OpenSession();
  Programming p = Prog();
  const std::string sample = SamplePath("PIC18F452");
  ErrMsgBuffer a, b, c;
  EXPECT_EQ(p.Download(sample, a).al(), 1);
  EXPECT_EQ(p.Download1(sample, b, 0x12345678, 0).al(), 1);
  EXPECT_EQ(p.Download1(sample, c, 0xFFFFFFFF, 0xFF).al(), 1);
  const auto loads = Sim().JournalOf("DBTLoadFile");
  ASSERT_EQ(loads.size(), 3u);
  for (const auto& load : loads) {
    EXPECT_EQ(load.args.at(1), 0u) << "programs the file";
    EXPECT_EQ(load.text.substr(0, sample.size() + 2), sample + std::string(2, '\0'));
  }
  EXPECT_EQ(Lib().TakeLog(), (std::vector<std::string>{
                                 "DBG_DOWNLOAD_TO_TARGET1", "DONE->DBG_DOWNLOAD_TO_TARGET", "DBG_DOWNLOAD_TO_TARGET1",
                                 "DONE->DBG_DOWNLOAD_TO_TARGET", "DBG_DOWNLOAD_TO_TARGET1", "DONE->DBG_DOWNLOAD_TO_TARGET"}));

  for (uint32_t unused : {0u, 0xDEADBEEFu}) {
    ErrMsgBuffer eraseErr, blankErr;
    EXPECT_EQ(p.Erase(eraseErr, unused).al(), 1);
    EXPECT_EQ(eraseErr.Text(), "");
    EXPECT_EQ(p.Blank(blankErr, 0, unused, ~unused).al(), 1);
    EXPECT_EQ(p.ResultsLength(), 0);
  }
  EXPECT_EQ(Sim().JournalOf("PGMErase").size(), 2u);
  EXPECT_EQ(Sim().JournalOf("PGMBlankCheck").size(), 2u);
}

}  // namespace
}  // namespace exptest
