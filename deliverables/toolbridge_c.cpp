// Deliverable toolbridge_c: the debugger driver for the MPLAB REAL ICE.
#include "dbginterface/ToolSelection.h"
#include "tooldriver/DeviceClasses.h"
#include "tooldriver/ToolApiClasses.h"

extern const TToolSelection SelectedTool = {
    /*ToolApiClass=*/&TRealIceApi::Create,
    /*DeviceToolName=*/"Real-Ice",
    /*DeviceClass=*/&TrealIceDevice::Create,
};
