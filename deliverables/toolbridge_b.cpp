// Deliverable toolbridge_b: the debugger driver for the MPLAB ICD 3.
#include "dbginterface/ToolSelection.h"

extern const TToolSelection SelectedTool = {
    /*ToolName=*/"MPLAB ICD3",
    /*DeviceToolName=*/"ICD3",
    /*VendorDllName=*/"ICD3API.dll",
};
