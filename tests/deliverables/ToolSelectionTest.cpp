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
