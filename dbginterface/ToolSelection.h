// What a deliverable selects. Each of deliverables/toolbridge_*.cpp defines
// exactly one TToolSelection named SelectedTool; the shared code reads it and
// holds no per-tool conditions of its own.
//
// As the tool driver grows, the classes of each tool join this record (the
// device class, whose constructor names its tool-API class); each deliverable
// file then fills them in.
#pragma once

struct TToolSelection {
  const char* ToolName;        // reported to the IDE by DBG_NAME
  const char* DeviceToolName;  // names the tool's settings section and file
  const char* VendorDllName;   // the tool vendor's API DLL, loaded at run time
};

extern const TToolSelection SelectedTool;
