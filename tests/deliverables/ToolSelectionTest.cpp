// What one deliverable selects, built with that deliverable's selection file:
// its tool-API class is the right tool's, made without loading anything.
// The expected texts come from the build (one test program per deliverable).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbginterface/ToolSelection.h"

TEST(ToolSelection, TheSelectedClassIsTheToolsOwn) {
  ASSERT_NE(SelectedTool.ToolApiClass, nullptr);
  std::unique_ptr<TMpLabToolApi> api = SelectedTool.ToolApiClass();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->GetToolName(), TB_EXPECT_TOOL_NAME);
  EXPECT_FALSE(api->Loaded());
  EXPECT_STREQ(SelectedTool.DeviceToolName, TB_EXPECT_DEVICE_TOOL_NAME);
}

TEST(ToolSelection, TheDeviceClassMakesTheToolsDevice) {
  ASSERT_NE(SelectedTool.DeviceClass, nullptr);
  IDebugDevice* device = SelectedTool.DeviceClass();
  ASSERT_NE(device, nullptr);
  std::string name;
  device->GetToolName(name);
  EXPECT_EQ(name, TB_EXPECT_TOOL_NAME);
  EXPECT_FALSE(device->IsConnected());
  void* same = nullptr;
  EXPECT_EQ(device->QueryInterface(IDebugDevice::IID, &same), kS_OK);
  EXPECT_EQ(same, static_cast<void*>(device));
  device->Free();
}
