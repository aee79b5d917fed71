// The frame's exports of every deliverable, called as the IDE calls them:
// through the test host, by name and by ordinal.
//
// Each test loads its own copy of the DLL, so every test starts from a fresh
// load. The log goes to the application-data mirror of the IDE's directory,
// which the DLL works out from this test program's path: %PROGRAMFILES% is
// set to that base directory, so the mirror is %APPDATA% itself, and
// %APPDATA% is a folder of the test.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/Files.h"
#include "platform/StructuredException.h"
#include "tests/host/HostTestSupport.h"

namespace {

using tbhost::CallResult;
using tbhost::Host;
using tbhost::ShortString;

struct FrameExport {
  const char* name;
  uint16_t ordinal;
};
const FrameExport kAddLogMsg{"DBG_ADD_LOG_MSG", 4};
const FrameExport kLock{"DBG_LOCK", 42};
const FrameExport kFinishLog{"DBG_FINISHLOG", 44};
const FrameExport kStartLog{"DBG_STARTLOG", 45};
const FrameExport kDllVersion{"DBG_DLL_VERSION", 87};
// The probe's stand-in for a guarded command that is still running.
const char kProbeBeginCommand[] = "PROBE_BEGIN_COMMAND";
const char kProbeEndCommand[] = "PROBE_END_COMMAND";

class FrameExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = tbhost::FreshTestFolder("frame_work");
    UseAppData("appdata", true);
  }

  // %APPDATA% := a folder of this test, made or not.
  void UseAppData(const std::string& folder, bool create) {
    appData_ = work_ + folder + "\\";
    if (create) {
      ASSERT_TRUE(platform::ForceDirectories(appData_));
    }
    tbhost::UseAppDataMirror(appData_);
  }

  // A fresh copy of the deliverable, loaded.
  Host& Load(const std::string& dll = "toolbridge_a") {
    static int copies = 0;
    copy_ = work_ + dll + "_" + std::to_string(++copies) + ".dll";
    EXPECT_TRUE(platform::CopyFileOver(tbhost::ProgramDir() + dll + ".dll", copy_));
    return LoadAgain();
  }
  // The same file once more (freed first, when loaded).
  Host& LoadAgain() {
    host_.reset();
    host_ = std::make_unique<Host>(copy_, tbhost::FailTest());
    return *host_;
  }

  std::string LogPath() const { return appData_ + "mplabTools.log"; }
  std::optional<std::string> LogFile() const { return platform::ReadWholeFile(LogPath()); }
  std::string AppData() const { return appData_; }
  void Unload() { host_.reset(); }

 private:
  std::string work_;
  std::string appData_;
  std::string copy_;
  std::unique_ptr<Host> host_;
};

bool CallBool(Host& host, const FrameExport& e) {
  CallResult r = host.Call(e.name);
  EXPECT_FALSE(r.raised) << e.name << ": " << r.Describe();
  return r.al() == 1;
}

// --- every deliverable -----------------------------------------------------

class FrameExportsEveryDll : public FrameExportsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FrameExportsEveryDll, FiveExportsByOrdinalAndByName) {
  Host& host = Load(GetParam());
  for (const FrameExport& e : {kAddLogMsg, kLock, kFinishLog, kStartLog, kDllVersion}) {
    EXPECT_NE(host.Proc(e.name), nullptr) << e.name;
    EXPECT_EQ(host.ProcOrdinal(e.ordinal), host.Proc(e.name)) << e.name;
  }

  // By ordinal, as the first calls after load.
  EXPECT_EQ(host.CallOrdinal(kLock.ordinal).eax, 0u) << "the flag is free at load";
  ShortString version;
  host.CallOrdinalForShortString(kDllVersion.ordinal, {}, version);
  EXPECT_EQ(version.Text(), "5.040");
  host.CallOrdinal(kAddLogMsg.ordinal);
  EXPECT_EQ(host.CallOrdinal(kStartLog.ordinal).al(), 1);
  EXPECT_EQ(host.CallOrdinal(kFinishLog.ordinal).al(), 1);
  EXPECT_EQ(LogFile(), "Start Log\r\nEnd Log\r\n");

  // By name: the second write holds only what came after the first.
  EXPECT_EQ(host.Call(kLock.name).eax, 0u);
  ShortString again;
  host.CallForShortString(kDllVersion.name, {}, again);
  EXPECT_EQ(again.Text(), "5.040");
  host.Call(kAddLogMsg.name);
  EXPECT_TRUE(CallBool(host, kStartLog));
  EXPECT_TRUE(CallBool(host, kFinishLog));
  EXPECT_EQ(LogFile(), "Start Log\r\nEnd Log\r\n");
}

TEST_P(FrameExportsEveryDll, DllVersionWritesExactlySixBytes) {
  Host& host = Load(GetParam());
  ShortString result;
  host.CallForShortString(kDllVersion.name, {}, result);
  EXPECT_EQ(result.Bytes()[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.Bytes() + 1), 5), "5.040");
  EXPECT_TRUE(result.UntouchedFrom(6)) << "byte 7 on must stay as it was";
}

INSTANTIATE_TEST_SUITE_P(Deliverables, FrameExportsEveryDll,
                         ::testing::Values("toolbridge_a", "toolbridge_b", "toolbridge_c"));

// --- the log switches --------------------------------------------------------

TEST_F(FrameExportsTest, StartAndFinishAsFirstCallsWriteExactlyTheirTwoLines) {
  Host& host = Load();
  EXPECT_TRUE(CallBool(host, kStartLog));
  EXPECT_TRUE(CallBool(host, kFinishLog));
  EXPECT_EQ(LogFile(), "Start Log\r\nEnd Log\r\n");
}

TEST_F(FrameExportsTest, FinishWithoutStartWritesNoFileAndKeepsItsLine) {
  Host& host = Load();
  EXPECT_TRUE(CallBool(host, kFinishLog));
  EXPECT_FALSE(platform::FileExists(LogPath()));
  EXPECT_TRUE(CallBool(host, kStartLog));
  EXPECT_TRUE(CallBool(host, kFinishLog));
  EXPECT_EQ(LogFile(), "End Log\r\nStart Log\r\nEnd Log\r\n");
}

TEST_F(FrameExportsTest, StartTwiceWritesNothingAndStaysOn) {
  Host& host = Load();
  EXPECT_TRUE(CallBool(host, kStartLog));
  EXPECT_TRUE(CallBool(host, kStartLog));
  EXPECT_FALSE(platform::FileExists(LogPath()));
  EXPECT_TRUE(CallBool(host, kFinishLog));
  EXPECT_EQ(LogFile(), "Start Log\r\nStart Log\r\nEnd Log\r\n");
}

TEST_F(FrameExportsTest, AddLogMsgLeavesTheLogUnchanged) {
  Host& host = Load();
  EXPECT_TRUE(CallBool(host, kStartLog));
  host.Call(kAddLogMsg.name);
  // Whatever the IDE leaves in the registers, nothing is read and nothing
  // is taken off the stack.
  host.Call(kAddLogMsg.name, {0x11111111, 0x22222222, 0x33333333});
  EXPECT_TRUE(CallBool(host, kFinishLog));
  EXPECT_EQ(LogFile(), "Start Log\r\nEnd Log\r\n");
}

TEST_F(FrameExportsTest, FinishLogThatCannotCreateTheFileRaisesAndKeepsEverything) {
  UseAppData("missing", false);  // the mirror does not exist
  // toolbridge_a with a stand-in for a guarded command that is still running
  // (as DBG_GO2 is while it waits): it holds the busy flag across the failure.
  Host& host = Load("guarded_command_probe");
  EXPECT_TRUE(CallBool(host, kStartLog));
  CallResult begin = host.Call(kProbeBeginCommand);
  ASSERT_FALSE(begin.raised) << begin.Describe();
  ASSERT_EQ(begin.al(), 1);
  ASSERT_EQ(host.Call(kLock.name).eax, 1u);

  CallResult r = host.Call(kFinishLog.name);
  ASSERT_TRUE(r.raised);
  EXPECT_EQ(r.code, platform::kExportExceptionCode);
  EXPECT_EQ(r.flags & EXCEPTION_NONCONTINUABLE, static_cast<uint32_t>(EXCEPTION_NONCONTINUABLE));
  EXPECT_NE(r.message.find(LogPath()), std::string::npos) << "the message names the file: " << r.message;
  EXPECT_FALSE(platform::FileExists(LogPath()));
  // DBG_FINISHLOG takes no flag, so its failure leaves the command's flag held.
  EXPECT_EQ(host.Call(kLock.name).eax, 1u);
  host.Call(kProbeEndCommand);
  EXPECT_EQ(host.Call(kLock.name).eax, 0u);

  // Logging stayed on: once the mirror exists, the next switch-off writes
  // every line gathered, the failed attempt's "End Log" included.
  ASSERT_TRUE(platform::ForceDirectories(AppData()));
  EXPECT_TRUE(CallBool(host, kFinishLog));
  EXPECT_EQ(LogFile(), "Start Log\r\nEnd Log\r\nEnd Log\r\n");

  // Now it is off: a further switch-off writes nothing.
  EXPECT_TRUE(CallBool(host, kFinishLog));
  EXPECT_EQ(LogFile(), "Start Log\r\nEnd Log\r\nEnd Log\r\n");
}

TEST_F(FrameExportsTest, UnloadWritesNothingAndAReloadStartsAfresh) {
  {
    Host& host = Load();
    EXPECT_TRUE(CallBool(host, kStartLog));
    EXPECT_TRUE(CallBool(host, kStartLog));
    Unload();
  }
  EXPECT_FALSE(platform::FileExists(LogPath()));
  Host& host = LoadAgain();
  EXPECT_TRUE(CallBool(host, kStartLog));
  EXPECT_TRUE(CallBool(host, kFinishLog));
  EXPECT_EQ(LogFile(), "Start Log\r\nEnd Log\r\n");
}

}  // namespace
