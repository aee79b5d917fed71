// The debug log and its file "mplabTools.log" in the application-data mirror.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "LogDirsFixture.h"
#include "platform/Files.h"
#include "support/DebugLog.h"
#include "support/IdeDirectories.h"

namespace logdirs {
namespace {

// Drives the single shared TDebugLog through buffering, switching on and off, flushing and
// failing, and compares the file and the buffer after the steps that matter. Lines gather in
// memory whether the log is on or off; the file is written by Flush while on, or by a switch from
// on to off. A write that succeeds empties the buffer, while one that fails keeps both the lines
// and the on state, so a later switch-off can try again. SetUp works out the paths but leaves the
// mirror folder missing, so a test that expects a file calls MakeMirror first.
class DebugLogTest : public LogDirsTest {
 protected:
  void SetUp() override {
    LogDirsTest::SetUp();
    LoadFor(InstallIde() + "ide.exe");
    mirror_ = appData_ + "\\IDE\\";
    logFile_ = mirror_ + "mplabTools.log";
  }
  // What the exports do: DBG_STARTLOG and DBG_FINISHLOG.
  static void StartLog() {
    TDebugLog::Log("Start Log");
    TDebugLog::Instance().SetEnabled(true);
  }
  static void FinishLog() {
    // The line must go in before the switch-off, because that is what writes the buffer. Logged
    // after it, "End Log" would miss the file and wait in memory for the next one.
    TDebugLog::Log("End Log");
    TDebugLog::Instance().SetEnabled(false);
  }
  // FinishLog when it must fail: the message of its error.
  static std::string FinishLogFailure() {
    try {
      FinishLog();
    } catch (const EDebugLogError& e) {
      return e.Message();
    }
    // Reached only when FinishLog returned normally. ADD_FAILURE is used because a fatal assertion
    // needs a void function; the test goes on with an empty message.
    ADD_FAILURE() << "no error raised";
    return std::string();
  }
  // A failed ASSERT leaves only this helper, so the calling test still runs on.
  void MakeMirror() { ASSERT_TRUE(platform::ForceDirectories(mirror_)); }

  std::string mirror_, logFile_;
};

TEST_F(DebugLogTest, OneLogMadeOnFirstUse) {
  TDebugLog& log = TDebugLog::Instance();
  EXPECT_EQ(&log, &TDebugLog::Instance());
  EXPECT_FALSE(log.Enabled());
  EXPECT_EQ(log.Buffered(), "");
  TDebugLog::Log("a");
  // The static Log and the member AddLine feed the same buffer, and both end the line with CR LF.
  log.AddLine("b");
  EXPECT_EQ(TDebugLog::Instance().Buffered(), "a\r\nb\r\n");
}

TEST_F(DebugLogTest, NeverSwitchedOnKeepsEverythingInMemory) {
  MakeMirror();
  for (int i = 0; i < 100; ++i) TDebugLog::Log("line " + std::to_string(i));
  TDebugLog& log = TDebugLog::Instance();
  log.Flush();             // off: nothing to do
  log.SetEnabled(false);   // off to off: nothing written
  EXPECT_FALSE(platform::FileExists(logFile_));
  EXPECT_EQ(log.Buffered().substr(0, 8), "line 0\r\n");
  EXPECT_EQ(log.Buffered().substr(log.Buffered().size() - 9), "line 99\r\n");
}

TEST_F(DebugLogTest, StartAndFinishAsFirstCalls) {
  MakeMirror();
  StartLog();
  EXPECT_TRUE(TDebugLog::Instance().Enabled());
  EXPECT_FALSE(platform::FileExists(logFile_));  // switching on writes nothing
  FinishLog();
  EXPECT_EQ(ReadText(logFile_).value_or("<none>"), "Start Log\r\nEnd Log\r\n");
  EXPECT_FALSE(TDebugLog::Instance().Enabled());
  EXPECT_EQ(TDebugLog::Instance().Buffered(), "");
}

TEST_F(DebugLogTest, LinesBeforeStartAppearFirst) {
  MakeMirror();
  TDebugLog::Log("DBG_NAME");
  TDebugLog::Log("DONE->DBG_NAME");
  StartLog();
  TDebugLog::Log("DBG_READ_RAM");
  FinishLog();
  EXPECT_EQ(ReadText(logFile_).value_or("<none>"),
            "DBG_NAME\r\nDONE->DBG_NAME\r\nStart Log\r\nDBG_READ_RAM\r\nEnd Log\r\n");
}

TEST_F(DebugLogTest, SecondFinishWithoutStartWritesNothing) {
  MakeMirror();
  StartLog();
  FinishLog();
  const std::string first = ReadText(logFile_).value_or("<none>");
  // The log is already off, so this only adds "End Log" to the buffer; off to off is no switch
  // that writes.
  FinishLog();
  EXPECT_EQ(ReadText(logFile_).value_or("<none>"), first);
  EXPECT_EQ(TDebugLog::Instance().Buffered(), "End Log\r\n");
  // The next pair writes the kept line too.
  StartLog();
  FinishLog();
  // Three lines and not five: the kept "End Log" comes first, and the two lines of the first file
  // are gone because a write replaces the content.
  EXPECT_EQ(ReadText(logFile_).value_or("<none>"), "End Log\r\nStart Log\r\nEnd Log\r\n");
}

TEST_F(DebugLogTest, EachWriteReplacesTheFile) {
  MakeMirror();
  StartLog();
  TDebugLog::Log("first session");
  FinishLog();
  StartLog();
  FinishLog();
  EXPECT_EQ(ReadText(logFile_).value_or("<none>"), "Start Log\r\nEnd Log\r\n");
}

TEST_F(DebugLogTest, StartTwiceWritesNothingAndStaysOn) {
  MakeMirror();
  StartLog();
  StartLog();
  EXPECT_TRUE(TDebugLog::Instance().Enabled());
  EXPECT_FALSE(platform::FileExists(logFile_));
  EXPECT_EQ(TDebugLog::Instance().Buffered(), "Start Log\r\nStart Log\r\n");
}

TEST_F(DebugLogTest, LinesAreWrittenUnchanged) {
  MakeMirror();
  StartLog();
  TDebugLog::Log("");
  TDebugLog::Log("with\rinner\nbreaks");
  // The bytes above 0x7F must arrive without any code page conversion. The "s" can follow \xB5
  // directly because it is not a hex digit and so ends the escape.
  TDebugLog::Log("\xB5s \xE4");
  FinishLog();
  EXPECT_EQ(ReadText(logFile_).value_or("<none>"),
            "Start Log\r\n\r\nwith\rinner\nbreaks\r\n\xB5s \xE4\r\nEnd Log\r\n");
}

TEST_F(DebugLogTest, FlushWhileOnWritesAndStaysOn) {
  MakeMirror();
  StartLog();
  TDebugLog::Instance().Flush();
  EXPECT_EQ(ReadText(logFile_).value_or("<none>"), "Start Log\r\n");
  EXPECT_TRUE(TDebugLog::Instance().Enabled());
  EXPECT_EQ(TDebugLog::Instance().Buffered(), "");
}

TEST_F(DebugLogTest, MissingMirrorKeepsEverythingForTheNextTry) {
  ASSERT_FALSE(platform::DirectoryExists(mirror_));
  TDebugLog::Log("early");
  StartLog();
  EXPECT_EQ(FinishLogFailure(), "Cannot create file \"" + logFile_ + "\"");
  TDebugLog& log = TDebugLog::Instance();
  EXPECT_TRUE(log.Enabled());
  // "End Log" is here because FinishLog added it before the write failed.
  EXPECT_EQ(log.Buffered(), "early\r\nStart Log\r\nEnd Log\r\n");
  EXPECT_FALSE(platform::DirectoryExists(mirror_));  // the log never creates it

  TDebugLog::Log("later");
  MakeMirror();
  // This works as a retry because the failure left the log on. It logs a second "End Log", so the
  // file ends up with two, on either side of "later".
  FinishLog();
  EXPECT_EQ(ReadText(logFile_).value_or("<none>"), "early\r\nStart Log\r\nEnd Log\r\nlater\r\nEnd Log\r\n");
  EXPECT_FALSE(log.Enabled());
  EXPECT_EQ(log.Buffered(), "");
}

TEST_F(DebugLogTest, FileThatCannotBeCreatedRaisesAndKeepsTheBuffer) {
  // A folder in the file's place: the mirror exists, the file cannot be made.
  ASSERT_TRUE(platform::ForceDirectories(logFile_));
  StartLog();
  const std::string message = FinishLogFailure();
  // Only the quoted path is looked for, which leaves the rest of the message open.
  EXPECT_NE(message.find("\"" + logFile_ + "\""), std::string::npos) << message;
  EXPECT_TRUE(TDebugLog::Instance().Enabled());
  EXPECT_EQ(TDebugLog::Instance().Buffered(), "Start Log\r\nEnd Log\r\n");
  ASSERT_TRUE(RemoveDirectoryA(logFile_.c_str()));
  // Switched off directly and not through FinishLog, so no second "End Log" is added to the buffer
  // that was kept.
  TDebugLog::Instance().SetEnabled(false);
  EXPECT_EQ(ReadText(logFile_).value_or("<none>"), "Start Log\r\nEnd Log\r\n");
}

TEST_F(DebugLogTest, WriteThatFailsRaisesAndKeepsTheBuffer) {
  // The file is made, but every write to it fails (a full disk): prepared by
  // the build's test set-up, whose %APPDATA% mirror holds such a file.
  char fullDisk[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("TB_FULL_DISK_APPDATA", fullDisk, sizeof fullDisk);
  // The call returns 0 for a variable that is not set, and the size it needs, at least the
  // buffer's own, for a value that does not fit. In both cases fullDisk holds no usable path.
  if (n == 0 || n >= sizeof fullDisk) GTEST_SKIP() << "TB_FULL_DISK_APPDATA not set (run through ctest)";
  adEnv_.Set(fullDisk);
  const std::string fullLog = std::string(fullDisk) + "\\IDE\\mplabTools.log";
  StartLog();
  TDebugLog::Log("kept");
  EXPECT_EQ(FinishLogFailure(), "Cannot write file \"" + fullLog + "\"");
  TDebugLog& log = TDebugLog::Instance();
  EXPECT_TRUE(log.Enabled());
  EXPECT_EQ(log.Buffered(), "Start Log\r\nkept\r\nEnd Log\r\n");

  // With room again, the next switch-off writes everything gathered.
  adEnv_.Set(appData_);
  MakeMirror();
  log.SetEnabled(false);
  EXPECT_EQ(ReadText(logFile_).value_or("<none>"), "Start Log\r\nkept\r\nEnd Log\r\n");
  EXPECT_FALSE(log.Enabled());
}

TEST_F(DebugLogTest, FilePlaceIsWorkedOutAtEveryWrite) {
  MakeMirror();
  StartLog();
  FinishLog();
  EXPECT_TRUE(platform::FileExists(logFile_));
  const std::string otherMirror = root_ + "Elsewhere\\IDE\\";
  ASSERT_TRUE(platform::ForceDirectories(otherMirror));
  // The host is not loaded again, so a place remembered from the first write would send the second
  // log to the old mirror.
  adEnv_.Set(root_ + "Elsewhere");
  StartLog();
  FinishLog();
  EXPECT_EQ(ReadText(otherMirror + "mplabTools.log").value_or("<none>"), "Start Log\r\nEnd Log\r\n");
}

TEST_F(DebugLogTest, AppDataOverrideDoesNotMoveTheLog) {
  const std::string base = programFiles_ + "\\IDE\\";
  const std::string shared = root_ + "Shared\\";
  ASSERT_TRUE(platform::ForceDirectories(shared));
  WriteDirectoriesIni(base, {"appdata=" + shared});
  // Loaded again because directories.ini is read at load, and SetUp loaded the host before the
  // file existed.
  LoadFor(base + "ide.exe");
  ASSERT_EQ(ide_dirs::GetAppDataDir(), shared);
  ASSERT_FALSE(platform::DirectoryExists(mirror_));

  StartLog();
  EXPECT_THROW(FinishLog(), EDebugLogError);  // the mirror is still missing
  MakeMirror();
  TDebugLog::Instance().SetEnabled(false);
  EXPECT_EQ(ReadText(logFile_).value_or("<none>"), "Start Log\r\nEnd Log\r\n");
  EXPECT_FALSE(platform::FileExists(shared + "mplabTools.log"));
}

// The IDE may call an export from its progress callback while a long export
// runs on its own thread, and both log. Here several threads log, from the
// log's first use on, while this thread switches logging on and off; every
// fourth switch-off fails (no mirror). Across the files written and what
// stays buffered, each line arrives once, whole, and in its thread's order.
TEST_F(DebugLogTest, ThreadsLogWhileLoggingIsSwitchedOnAndOff) {
  MakeMirror();
  constexpr int kLoggers = 4;
  constexpr int kLines = 3000;
  constexpr int kMinRounds = 40;
  const std::string noMirror = root_ + "NoMirror";
  std::atomic<bool> go{false};
  std::atomic<int> finished{0};
  std::vector<std::thread> loggers;
  for (int t = 0; t < kLoggers; ++t)
    loggers.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kLines; ++i) TDebugLog::Log("t" + std::to_string(t) + " " + std::to_string(i));
      // Counted after the thread's last Log call, so once all four are counted no further line can
      // come.
      ++finished;
    });

  std::string written;  // the files' contents, in the order written
  int rounds = 0, failedRounds = 0, failures = 0;
  // This thread has logged nothing yet, so the first calls of all five threads can overlap.
  go = true;
  // Runs on while a logger is busy, and for at least 40 rounds even if they finish early. That
  // gives ten or more failing rounds: 3, 7 and so on up to 39.
  while (rounds < kMinRounds || finished < kLoggers) {
    TDebugLog::Log("round " + std::to_string(rounds));
    TDebugLog::Instance().SetEnabled(true);
    const bool fail = rounds % 4 == 3;
    if (fail) {
      adEnv_.Set(noMirror);
      ++failedRounds;
    }
    try {
      TDebugLog::Instance().SetEnabled(false);
      // Read before the next round because the next write replaces the file. Only this thread
      // switches the log, so the file cannot change meanwhile. A missing file adds a line that the
      // check below counts as bad.
      written += ReadText(logFile_).value_or("<no file>\r\n");
    } catch (const EDebugLogError&) {
      ++failures;
      EXPECT_TRUE(TDebugLog::Instance().Enabled());
    }
    if (fail) adEnv_.Set(appData_);
    ++rounds;
  }
  for (std::thread& t : loggers) t.join();
  // Holds the lines logged after the last write, including everything kept if the last round was a
  // failing one.
  written += TDebugLog::Instance().Buffered();
  EXPECT_EQ(failures, failedRounds);

  ASSERT_GE(written.size(), 2u);
  // The loop below relies on this: with a closing CR LF, find always succeeds. Otherwise npos + 2
  // would wrap to 1 and the scan would start over.
  ASSERT_EQ(written.substr(written.size() - 2), "\r\n");
  std::vector<int> next(kLoggers, 0);
  int nextRound = 0, badLines = 0;
  std::string firstBad;
  for (size_t pos = 0; pos < written.size();) {
    const size_t end = written.find("\r\n", pos);
    const std::string line = written.substr(pos, end - pos);
    pos = end + 2;
    int t = -1, i = -1;
    char rest = 0;
    bool ok;
    // The trailing %c catches text after the number: "t1 25" converts two items, but "t1 25x"
    // converts three and is rejected. The expected number rises even on a mismatch, so after one
    // lost line the thread's later lines count as bad too.
    if (std::sscanf(line.c_str(), "t%d %d%c", &t, &i, &rest) == 2 && t >= 0 && t < kLoggers)
      ok = i == next[t]++;
    else if (std::sscanf(line.c_str(), "round %d%c", &i, &rest) == 1)
      ok = i == nextRound++;
    else
      ok = false;
    if (!ok && badLines++ == 0) firstBad = line;
  }
  EXPECT_EQ(badLines, 0) << "first: \"" << firstBad << "\"";
  // Needed besides badLines, since lines lost from the end of a thread's output leave no gap in
  // the numbers before them.
  for (int t = 0; t < kLoggers; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
  EXPECT_EQ(nextRound, rounds);
}

TEST_F(DebugLogTest, InitializeSetsTheLogToNone) {
  TDebugLog::Log("gone");
  TDebugLog::Instance().SetEnabled(true);
  // The log is on, holds a line and has no mirror, so a switch-off here would raise. The call
  // instead drops the line and the on state without an error.
  InitializeDebugLog();
  EXPECT_EQ(TDebugLog::Instance().Buffered(), "");
  EXPECT_FALSE(TDebugLog::Instance().Enabled());
}

}  // namespace
}  // namespace logdirs
