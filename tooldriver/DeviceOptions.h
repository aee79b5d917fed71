// The device's option list: the target part and the way the tool is attached
// ("Processor", "Port Type", "Port Number"), filled from the tool's settings
// file and stored back into it. The device's GetOptions, SetOptions,
// FillPortOptions and StorePortOptions are thin calls of these.
#pragma once
#include <string>

#include "support/DebugOptions.h"
#include "support/InterfaceBase.h"
#include "tooldriver/DeviceSettings.h"

namespace device_options {

// Clears Options and adds the three records: "Processor" with PartName (the
// device's ChipName without its NULs), then the constant "Port Type" and
// "Port Number" records; then makes a settings object through SettingsClass
// (PartName, ToolName), runs FillPortOptions on it and frees it.
void GetOptions(TdeviceSettingsClass SettingsClass, const std::string& PartName, const std::string& ToolName,
                TDebugOptions& Options);
// Makes a settings object, runs StorePortOptions on it and frees it (also
// when the store raises).
void SetOptions(TdeviceSettingsClass SettingsClass, const std::string& PartName, const std::string& ToolName,
                const TDebugOptions& Options);

// Sets "Port Type" and "Port Number" from the file's "COMPORT"; nothing when
// Settings offers no IDeviceSettings.
void FillPortOptions(IInterface* Settings, TDebugOptions& Options);
// Writes "ComPort" from "Port Type" / "Port Number" and "UseICDPower" false;
// nothing when Settings offers no IDeviceSettings. A port number that is not
// an integer raises "'%s' is not a valid integer value" before any write.
void StorePortOptions(IInterface* Settings, const TDebugOptions& Options);

}  // namespace device_options
