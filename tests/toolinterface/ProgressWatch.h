// A long operation as the long exports run it: a progress thread of the real
// cadence with a recording callback, handed to the tool interface for the
// length of the operation. The device's connect is held (HoldConnect, called
// from inside it) until the callback has shown the second report, so that the
// report made while the session opens is seen; the watch then waits for the
// report after the open.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "dbginterface/ProgressThread.h"
#include "dbginterface/ToolInterface.h"
#include "tests/progress/ProgressRecorder.h"

namespace toolif_test {

class ProgressWatch {
 public:
  // Called inside the device's connect: waits for the report made during it.
  void HoldConnect() { connectSaw = recorder.WaitForCalls(2, std::chrono::seconds(5)); }

  // Runs Op with the progress thread set; answers the message of the
  // EToolInterfaceError that it raised, or empty.
  std::string Run(TmpToolInterface& Icd, const std::string& DefaultText, const std::function<void()>& Op) {
    TCallbackHandler handler(recorder.Callback(), DefaultText);
    // The first report shows the default text before the operation starts.
    EXPECT_TRUE(recorder.WaitForCalls(1, std::chrono::seconds(5)));
    Icd.SetCallbackHandler(&handler);
    std::string failure;
    try {
      Op();
    } catch (const EToolInterfaceError& e) {
      failure = e.Message();
    }
    EXPECT_TRUE(recorder.WaitForCalls(3, std::chrono::seconds(5)));
    Icd.ClearCallbackHandler();
    return failure;
  }

  // The status texts of the reports so far.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& c : recorder.Calls()) out.push_back(c.text);
    return out;
  }

  // The three reports: the default text, "Connecting" while the session
  // opened (the dots counting on), the default text again.
  void ExpectConnectingBetween(const std::string& DefaultText) const {
    EXPECT_TRUE(connectSaw) << "the connect ended before a report was made during it";
    const auto texts = Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], DefaultText + ".");
    EXPECT_EQ(texts[1], "Connecting..");
    EXPECT_EQ(texts[2], DefaultText + "...");
  }

  progress_test::ProgressRecorder recorder;
  bool connectSaw = false;
};

}  // namespace toolif_test
