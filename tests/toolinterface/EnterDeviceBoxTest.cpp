// The "Enter Device" box for real: opening a session while no part name is
// known shows the platform's modal box on the calling thread, driven here by
// a helper thread as a user would. Needs a display (scripts/test.sh starts
// Xvfb); without one these tests skip, and a run of its own without DISPLAY
// shows that the open then fails with a clear reason.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "dbginterface/ToolInterface.h"
#include "tests/dialogs/DialogDriver.h"
#include "tests/toolinterface/FakeDevice.h"

namespace {

using Calls = std::vector<std::string>;

TEST(EnterDeviceBox, TheUsersAnswerBecomesThePartName) {
  TB_SKIP_WITHOUT_DISPLAY();
  const struct {
    const char* what;
    dialog_test::Action action;
    const char* connectedWith;
    bool asksAgain;  // the next open shows the box again
  } cases[] = {
      {"types a part name, OK", dialog_test::TypeAndPressOk("PIC18F452"), "Connect PIC18F452", false},
      {"types a part name, then Cancel", dialog_test::TypeAndPressCancel("PIC18F452"), "Connect PIC16F877A", false},
      {"empties the field, OK", dialog_test::EmptyAndPressOk(), "Connect ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakedevice::TFakeDevice device;
    TmpToolInterface icd{TDeviceRef(&device)};
    {
      dialog_test::DialogDriver driver("Enter Device", c.action);
      EXPECT_TRUE(icd.Run());
      const dialog_test::SeenDialog seen = driver.Seen();
      ASSERT_TRUE(seen.found) << "no \"Enter Device\" box appeared";
      EXPECT_EQ(seen.prompt, "Enter Device");
      EXPECT_EQ(seen.edit, "PIC16F877A");
      EXPECT_EQ(seen.threadId, GetCurrentThreadId());
    }
    EXPECT_EQ(device.CallsOf({"Connect"}), Calls{c.connectedWith});

    // The next open asks again only when the answer left the name empty.
    EXPECT_TRUE(icd.Disconnect());
    dialog_test::DialogDriver driver("Enter Device", dialog_test::TypeAndPressOk("PIC18F4550"),
                                     std::chrono::seconds(c.asksAgain ? 20 : 1));
    EXPECT_TRUE(icd.Run());
    driver.StopSearching();
    EXPECT_EQ(driver.Seen().found, c.asksAgain);
    EXPECT_EQ(device.CallsOf({"Connect"}).back(), c.asksAgain ? "Connect PIC18F4550" : c.connectedWith);
  }
}

// Opening a session without a part name where the box cannot be shown: it
// fails with the clear reason, without a box that would wait unseen (one
// that comes up after all is closed, so that the test fails instead of
// waiting), without a guessed part and without a call of the device.
void ExpectTheOpenFailsWithoutABox(bool invisibleStation) {
  dialog_test::DialogDriver closer("Enter Device", dialog_test::PressCancel(), std::chrono::seconds(5));
  fakedevice::TFakeDevice device;
  TmpToolInterface icd{TDeviceRef(&device)};
  {
    std::unique_ptr<dialog_test::InvisibleStation> invisible;
    if (invisibleStation) invisible = std::make_unique<dialog_test::InvisibleStation>();
    try {
      icd.Halt();
      ADD_FAILURE() << "the open went on without a part name";
    } catch (const EToolInterfaceError& e) {
      EXPECT_EQ(e.Message(),
                "unable to open device: no part name is known and the \"Enter Device\" box could not be shown");
    }
  }
  closer.StopSearching();
  EXPECT_FALSE(closer.Seen().found);
  EXPECT_EQ(device.Calls, Calls{});
}

// A window station that no user can see (a service's), though a display is there.
TEST(EnterDeviceBox, OnAnInvisibleWindowStationTheOpenFailsWithoutABox) {
  TB_SKIP_WITHOUT_DISPLAY();
  ExpectTheOpenFailsWithoutABox(true);
}

// Run by its own CTest entry, without DISPLAY: the box cannot be shown.
TEST(EnterDeviceBoxUnavailable, WithoutADisplayTheOpenFailsInsteadOfGuessingAPart) {
  char display[256];
  if (GetEnvironmentVariableA("DISPLAY", display, sizeof display) != 0) GTEST_SKIP() << "needs a run without DISPLAY";
  ExpectTheOpenFailsWithoutABox(false);
}

}  // namespace
