// The deliverables' device classes: each names its tool (its settings section
// and file) and its tool-API class. Create is the class reference that a
// deliverable puts in its TToolSelection.DeviceClass: a new device whose
// owner ends it through IDebugDevice::Free.
#pragma once

#include "tooldriver/DebugDevice.h"

// MPLAB ICD 2 ("ICD2", TICD2Api).
class Ticd2Device : public TgenericMpDevice {
 public:
  static IDebugDevice* Create();
  Ticd2Device();
};

// MPLAB ICD 3 ("ICD3", TICD3Api).
class Ticd3Device : public TgenericMpDevice {
 public:
  static IDebugDevice* Create();
  Ticd3Device();
};

// MPLAB REAL ICE ("Real-Ice", TRealIceApi).
class TrealIceDevice : public TgenericMpDevice {
 public:
  static IDebugDevice* Create();
  TrealIceDevice();
};
