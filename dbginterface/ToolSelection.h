// What a deliverable selects. Each of deliverables/toolbridge_*.cpp defines
// exactly one TToolSelection named SelectedTool; the shared code reads it and
// holds no per-tool conditions of its own.
//
// The tool-API class carries the tool's display name and its vendor DLL's
// name, so those texts live only in the tool driver; the device class makes
// the tool's debug device.
#pragma once

#include "tooldriver/DebugDeviceInterface.h"
#include "tooldriver/ToolApi.h"

struct TToolSelection {
  TMpLabToolApiClass ToolApiClass;  // the tool's API class (display and DLL names)
  const char* DeviceToolName;       // names the tool's settings section and file
  TDebugDeviceClass DeviceClass;    // the tool's device class (makes the debug device)
};

extern const TToolSelection SelectedTool;
