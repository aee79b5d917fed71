// Deliverable toolbridge_c: the debugger driver for the MPLAB REAL ICE.
#include "dbginterface/ToolSelection.h"

extern const TToolSelection SelectedTool = {
    /*ToolName=*/"MPLAB REAL ICE",
    /*DeviceToolName=*/"Real-Ice",
    /*VendorDllName=*/"RealICEAPI.dll",
};
