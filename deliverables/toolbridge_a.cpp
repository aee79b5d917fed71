// Deliverable toolbridge_a: the debugger driver for the MPLAB ICD 2.
#include "dbginterface/ToolSelection.h"

extern const TToolSelection SelectedTool = {
    /*ToolName=*/"MPLAB ICD2",
    /*DeviceToolName=*/"ICD2",
    /*VendorDllName=*/"ICD2API.dll",
};
