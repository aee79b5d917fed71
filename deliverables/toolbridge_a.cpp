// Deliverable toolbridge_a: the debugger driver for the MPLAB ICD 2.
#include "dbginterface/ToolSelection.h"
#include "tooldriver/DeviceClasses.h"
#include "tooldriver/ToolApiClasses.h"

extern const TToolSelection SelectedTool = {
    /*ToolApiClass=*/&TICD2Api::Create,
    /*DeviceToolName=*/"ICD2",
    /*DeviceClass=*/&Ticd2Device::Create,
};
