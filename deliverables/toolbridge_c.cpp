// Deliverable toolbridge_c: the debugger driver for the MPLAB REAL ICE.
#include "dbginterface/ToolSelection.h"
#include "tooldriver/ToolApiClasses.h"

extern const TToolSelection SelectedTool = {
    /*ToolApiClass=*/&TRealIceApi::Create,
    /*DeviceToolName=*/"Real-Ice",
    /*DeviceClass=*/nullptr,  // the device classes join with the debug device
};
