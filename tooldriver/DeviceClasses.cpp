#include "tooldriver/DeviceClasses.h"

#include <memory>

#include "tooldriver/ToolApiClasses.h"

namespace {

// The caller owns the device from here on and ends it through Free.
template <class Device>
IDebugDevice* NewDevice() {
  return std::make_unique<Device>().release();
}

}  // namespace

IDebugDevice* Ticd2Device::Create() { return NewDevice<Ticd2Device>(); }
Ticd2Device::Ticd2Device() : TgenericMpDevice(&TICD2Api::Create) { ToolName = "ICD2"; }

IDebugDevice* Ticd3Device::Create() { return NewDevice<Ticd3Device>(); }
Ticd3Device::Ticd3Device() : TgenericMpDevice(&TICD3Api::Create) { ToolName = "ICD3"; }

IDebugDevice* TrealIceDevice::Create() { return NewDevice<TrealIceDevice>(); }
TrealIceDevice::TrealIceDevice() : TgenericMpDevice(&TRealIceApi::Create) { ToolName = "Real-Ice"; }
