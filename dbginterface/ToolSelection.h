// What a deliverable selects. Each of deliverables/toolbridge_*.cpp defines
// exactly one TToolSelection named SelectedTool; the shared code reads it and
// holds no per-tool conditions of its own.
//
// The tool-API class carries the tool's display name and its vendor DLL's
// name, so those texts live only in the tool driver. As the tool driver
// grows, the tool's device class joins this record.
#pragma once

#include "tooldriver/ToolApi.h"

struct TToolSelection {
  TMpLabToolApiClass ToolApiClass;  // the tool's API class (display and DLL names)
  const char* DeviceToolName;       // names the tool's settings section and file
};

extern const TToolSelection SelectedTool;
