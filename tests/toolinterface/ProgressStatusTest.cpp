// What the IDE's progress callback shows while a long operation opens the
// tool session: "Connecting" with the dots counting on, and the operation's
// own text again once the session is open or the open has failed. The real
// progress thread at its real cadence, a recording callback of the IDE's
// register kind, a fake device that holds its connect.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "dbginterface/ProgressThread.h"
#include "dbginterface/ToolInterface.h"
#include "idefiles/IdeSettingsFile.h"
#include "tests/idefiles_pure/ChipFixtures.h"
#include "tests/toolinterface/FakeDevice.h"
#include "tests/toolinterface/ProgressWatch.h"
#include "tests/toolinterface/ToolInterfaceTestSupport.h"

namespace {

class ProgressStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    toolif_test::ApplyTarget(icd, "PIC18F452");
    device.DuringConnect = [this] { watch.HoldConnect(); };
  }

  toolif_test::ProgressWatch watch;
  fakedevice::TFakeDevice device;
  TmpToolInterface icd{TDeviceRef(&device)};
};

TEST_F(ProgressStatus, ConnectingShowsWhileTheSessionOpensAndTheDefaultTextAfterwards) {
  EXPECT_EQ(watch.Run(icd, "Verifying Target Blank", [this] { icd.BlankCheck(); }), "");
  watch.ExpectConnectingBetween("Verifying Target Blank");
  for (const auto& c : watch.recorder.Calls()) {
    EXPECT_EQ(c.eax, 255u);
    EXPECT_EQ(c.edx, 0u);
    EXPECT_NE(c.threadId, GetCurrentThreadId());
  }
  // the device was handed the same progress thread
  EXPECT_NE(device.Handler, nullptr);
}

TEST_F(ProgressStatus, AFailedOpenTakesConnectingAwayAgain) {
  device.ConnectRaises = "Tool not found on USB";
  EXPECT_EQ(watch.Run(icd, "Uploading from target", [this] { icd.BlankCheck(); }),
            "unable to open device: Tool not found on USB");
  watch.ExpectConnectingBetween("Uploading from target");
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
