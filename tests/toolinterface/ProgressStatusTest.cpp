// What the IDE's progress callback shows while a long operation opens the
// tool session: "Connecting" with the dots counting on, and the operation's
// own text again once the session is open or the open has failed. The real
// progress thread at its real cadence, a recording callback of the IDE's
// register kind, a fake device that holds the connect until the callback has
// shown "Connecting".
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "dbginterface/ProgressThread.h"
#include "dbginterface/ToolInterface.h"
#include "idefiles/IdeSettingsFile.h"
#include "tests/idefiles_pure/ChipFixtures.h"
#include "tests/progress/ProgressRecorder.h"
#include "tests/toolinterface/FakeDevice.h"

namespace {

using namespace std::chrono_literals;
using progress_test::ProgressRecorder;

std::vector<std::string> Texts(const ProgressRecorder& recorder) {
  std::vector<std::string> out;
  for (const auto& c : recorder.Calls()) out.push_back(c.text);
  return out;
}

class ProgressStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    TTargetSettingsMemory target;
    target.DeviceRecord = chipfixtures::MakeRecord("PIC18F452");
    icd.ApplySettings(target.AsInterface());
    // The connect lasts until the IDE has been shown the second status text.
    device.DuringConnect = [this] { connectSaw = recorder.WaitForCalls(2, 5s); };
  }

  // Runs a long operation with the progress thread handed over, as the long
  // exports do; answers the message of its failure, or empty.
  std::string RunWithProgress(const std::string& defaultText) {
    TCallbackHandler handler(recorder.Callback(), defaultText);
    // The first report shows the default text before the operation starts.
    EXPECT_TRUE(recorder.WaitForCalls(1, 5s));
    icd.SetCallbackHandler(&handler);
    std::string failure;
    try {
      icd.BlankCheck();
    } catch (const EToolInterfaceError& e) {
      failure = e.Message();
    }
    // The next report after the open.
    EXPECT_TRUE(recorder.WaitForCalls(3, 5s));
    icd.ClearCallbackHandler();
    return failure;
  }

  ProgressRecorder recorder;
  fakedevice::TFakeDevice device;
  TmpToolInterface icd{TDeviceRef(&device)};
  bool connectSaw = false;
};

TEST_F(ProgressStatus, ConnectingShowsWhileTheSessionOpensAndTheDefaultTextAfterwards) {
  EXPECT_EQ(RunWithProgress("Verifying Target Blank"), "");
  EXPECT_TRUE(connectSaw);
  const auto texts = Texts(recorder);
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Verifying Target Blank.");
  EXPECT_EQ(texts[1], "Connecting..");  // the dots count on
  EXPECT_EQ(texts[2], "Verifying Target Blank...");
  for (const auto& c : recorder.Calls()) {
    EXPECT_EQ(c.eax, 255u);
    EXPECT_EQ(c.edx, 0u);
    EXPECT_NE(c.threadId, GetCurrentThreadId());
  }
  // the device was handed the same progress thread
  EXPECT_NE(device.Handler, nullptr);
}

TEST_F(ProgressStatus, AFailedOpenTakesConnectingAwayAgain) {
  device.ConnectRaises = "Tool not found on USB";
  EXPECT_EQ(RunWithProgress("Uploading from target"), "unable to open device: Tool not found on USB");
  EXPECT_TRUE(connectSaw);
  const auto texts = Texts(recorder);
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[1], "Connecting..");
  EXPECT_EQ(texts[2], "Uploading from target...");
}

TEST(ProgressStatusWithoutThread, PushAndPopWithoutAProgressThreadDoNothing) {
  fakedevice::TFakeDevice device;
  TmpToolInterface icd{TDeviceRef(&device)};
  icd.PushStatus("Connecting");
  icd.PopStatus();
  icd.PopStatus();
  // a cleared handler is not reached either (it is gone by then)
  {
    TCallbackHandler handler(0, "Downloading");
    icd.SetCallbackHandler(&handler);
    icd.ClearCallbackHandler();
  }
  icd.PushStatus("Connecting");
  icd.PopStatus();
  EXPECT_EQ(device.CallsOf({"SetCallbackHandler"}).size(), 1u);
}

}  // namespace
