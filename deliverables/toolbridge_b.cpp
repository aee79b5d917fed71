// Deliverable toolbridge_b: the debugger driver for the MPLAB ICD 3.
#include "dbginterface/ToolSelection.h"
#include "tooldriver/DeviceClasses.h"
#include "tooldriver/ToolApiClasses.h"

extern const TToolSelection SelectedTool = {
    /*ToolApiClass=*/&TICD3Api::Create,
    /*DeviceToolName=*/"ICD3",
    /*DeviceClass=*/&Ticd3Device::Create,
};
