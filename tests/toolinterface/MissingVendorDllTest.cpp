// The tool interface with the deliverable's real device when the tool's vendor
// DLL is nowhere to be found (no simulator is loaded in this program, and none
// lies beside it): the open fails with the binding's own text, "Connecting" is
// taken away again, and the tool interface is idle. Also the library's start-up
// wiring: GetIcd makes the deliverable's device without loading anything.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "dbginterface/LibraryEntry.h"
#include "dbginterface/ToolInterface.h"
#include "idefiles/IdeSettingsFile.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/idefiles_pure/ChipFixtures.h"
#include "tests/toolinterface/ProgressWatch.h"
#include "tests/toolinterface/ToolInterfaceTestSupport.h"

namespace {

TEST(MissingVendorDll, TheOpenFailsWithTheLoadTextAndConnectingIsTakenAway) {
  ASSERT_EQ(GetModuleHandleA("ICD2API.dll"), nullptr);
  toolif_test::ProgressWatch watch;
  devicetest::Settings().Clear();
  devicetest::Settings().onAutoDownload = [&watch] { watch.HoldConnect(); };
  TmpToolInterface icd{TDeviceRef(devicetest::MakeTestDevice<Ticd2Device>())};
  ASSERT_TRUE(toolif_test::ConnectTarget(icd, "PIC16F877A"));

  EXPECT_EQ(watch.Run(icd, "Verifying Target Blank", [&icd] { icd.BlankCheck(); }),
            "unable to open device: The MPLAB API for this device failed to load");
  watch.ExpectConnectingBetween("Verifying Target Blank");
  EXPECT_FALSE(icd.IsConnected());
  // The exports then read the same text as the last error.
  std::string text;
  icd.GetLastErrorText(text);
  EXPECT_EQ(text, "The MPLAB API for this device failed to load");
  devicetest::Settings().Clear();
}

TEST(ToolInterfaceStartUp, TheLibrarysStartUpGivesGetIcdTheDeliverablesDeviceClass) {
  ASSERT_TRUE(library_entry::StartUnits());
  EXPECT_EQ(tool_interface::Instance(), nullptr);
  EXPECT_FALSE(IsIcdConnected());
  ASSERT_NE(tool_interface::Instance(), nullptr);
  std::string name;
  GetIcd()->GetToolName(name);
  EXPECT_EQ(name, "MPLAB ICD2");  // this program carries toolbridge_a's selection
  // making the device loaded no vendor DLL
  EXPECT_EQ(GetModuleHandleA("ICD2API.dll"), nullptr);
  library_entry::StopUnits();
  EXPECT_EQ(tool_interface::Instance(), nullptr);
}

}  // namespace
