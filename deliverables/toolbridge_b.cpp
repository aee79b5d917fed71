// Deliverable toolbridge_b: the debugger driver for the MPLAB ICD 3.
#include "dbginterface/ToolSelection.h"
#include "tooldriver/ToolApiClasses.h"

extern const TToolSelection SelectedTool = {
    /*ToolApiClass=*/&TICD3Api::Create,
    /*DeviceToolName=*/"ICD3",
    /*DeviceClass=*/nullptr,  // the device classes join with the debug device
};
