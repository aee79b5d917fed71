// The modal input box for real: shown on this thread, driven by a helper
// thread as a user would drive it. Needs a display (scripts/test.sh starts
// Xvfb); without one the tests that show the box are skipped.
#include <gtest/gtest.h>

#include <string>

#include "platform/InputBox.h"
#include "tests/dialogs/DialogDriver.h"

using platform::InputBox;
using platform::InputBoxResult;

namespace {

TEST(InputBox, AnswersWhatTheUserDid) {
  TB_SKIP_WITHOUT_DISPLAY();
  const struct {
    const char* what;
    dialog_test::Action action;
    InputBoxResult result;
    std::string text;
  } cases[] = {
      {"types a part name, OK", dialog_test::TypeAndPressOk("PIC18F4550"), InputBoxResult::Ok, "PIC18F4550"},
      {"types a part name, Enter", dialog_test::TypeAndPressEnter("dsPIC30F4011"), InputBoxResult::Ok,
       "dsPIC30F4011"},
      {"Cancel", dialog_test::PressCancel(), InputBoxResult::Cancelled, "PIC16F877A"},
      {"empties the field, OK", dialog_test::EmptyAndPressOk(), InputBoxResult::Ok, ""},
      {"types, then Cancel", dialog_test::TypeAndPressCancel("PIC12F675"), InputBoxResult::Cancelled,
       "PIC16F877A"},
      {"Escape", dialog_test::PressEscape(), InputBoxResult::Cancelled, "PIC16F877A"},
      {"the close box", dialog_test::CloseBox(), InputBoxResult::Cancelled, "PIC16F877A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialog_test::DialogDriver driver("Enter Device", c.action);
    std::string text = "untouched";
    const InputBoxResult result = InputBox("Enter Device", "Enter Device", "PIC16F877A", text);
    const dialog_test::SeenDialog seen = driver.Seen();
    ASSERT_TRUE(seen.found) << "no dialog with the caption appeared";
    EXPECT_EQ(seen.prompt, "Enter Device");
    EXPECT_EQ(seen.edit, "PIC16F877A");  // the proposed text
    EXPECT_EQ(seen.threadId, GetCurrentThreadId());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(text, c.text);
  }
}

TEST(InputBox, ShowsCaptionPromptAndProposalAsGiven) {
  TB_SKIP_WITHOUT_DISPLAY();
  dialog_test::DialogDriver driver("Pick a part", dialog_test::TypeAndPressOk("PIC16F84A"));
  std::string text;
  EXPECT_EQ(InputBox("Pick a part", "Part name for the session:", "PIC10F200", text), InputBoxResult::Ok);
  const dialog_test::SeenDialog seen = driver.Seen();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, "Pick a part");
  EXPECT_EQ(seen.prompt, "Part name for the session:");
  EXPECT_EQ(seen.edit, "PIC10F200");
  EXPECT_EQ(seen.typed, "PIC16F84A");
  EXPECT_EQ(text, "PIC16F84A");
}

TEST(InputBox, ItsModalLoopServesTheCallingThreadsWindows) {
  TB_SKIP_WITHOUT_DISPLAY();
  dialog_test::CountingWindow window;
  ASSERT_TRUE(window.Handle());
  bool servedWhileUp = false;
  dialog_test::DialogDriver driver("Enter Device", [&](HWND dialog, dialog_test::SeenDialog& seen) {
    window.Post();
    for (int i = 0; i < 500 && window.Dispatched() == 0; ++i) Sleep(10);
    servedWhileUp = window.Dispatched() == 1;
    dialog_test::TypeAndPressOk("PIC18F452")(dialog, seen);
  });
  std::string text;
  EXPECT_EQ(InputBox("Enter Device", "Enter Device", "PIC16F877A", text), InputBoxResult::Ok);
  driver.Seen();
  EXPECT_TRUE(servedWhileUp) << "the box's loop did not dispatch a message posted to the thread's window";
  EXPECT_EQ(text, "PIC18F452");
}

// A station that no user can see: the box is not made at all (it would wait
// unseen for ever), though a display is there to show it.
TEST(InputBox, OnAnInvisibleWindowStationTheBoxIsNotShown) {
  TB_SKIP_WITHOUT_DISPLAY();
  // Should the box come up after all, close it, so that the test fails instead of waiting.
  dialog_test::DialogDriver closer("Enter Device", dialog_test::PressCancel(), std::chrono::seconds(5));
  std::string text = "untouched";
  {
    dialog_test::InvisibleStation invisible;
    EXPECT_EQ(InputBox("Enter Device", "Enter Device", "PIC16F877A", text), InputBoxResult::Unavailable);
    EXPECT_EQ(dialog_test::InvisibleStation::asked(), 1);
  }
  EXPECT_EQ(text, "untouched");
  closer.StopSearching();
  EXPECT_FALSE(closer.Seen().found);
}

// The station of a process that shows windows to a user answers visible:
// the question itself does not keep the box away.
TEST(InputBox, ThisProcessesWindowStationIsVisible) {
  TB_SKIP_WITHOUT_DISPLAY();
  HWINSTA station = GetProcessWindowStation();
  ASSERT_NE(station, nullptr);
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  ASSERT_TRUE(GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, &needed));
  ASSERT_NE(flags.dwFlags & WSF_VISIBLE, 0u) << "this station cannot show the box to anyone";
  EXPECT_TRUE(platform::ProcessWindowStationIsVisible());
}

// Run by its own CTest entry, without DISPLAY (wine's X11 driver then makes
// no window at all).
TEST(InputBoxUnavailable, WithoutADisplayTheBoxCannotBeShown) {
  char display[256];
  if (GetEnvironmentVariableA("DISPLAY", display, sizeof display) != 0) GTEST_SKIP() << "needs a run without DISPLAY";
  // Should the box come up after all, close it, so that the test fails instead of waiting.
  dialog_test::DialogDriver closer("Enter Device", dialog_test::PressCancel(), std::chrono::seconds(5));
  std::string text = "untouched";
  EXPECT_EQ(InputBox("Enter Device", "Enter Device", "PIC16F877A", text), InputBoxResult::Unavailable);
  EXPECT_EQ(text, "untouched");
  closer.StopSearching();
  EXPECT_FALSE(closer.Seen().found);
}

}  // namespace
