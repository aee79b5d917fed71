// The device's option list: the target part and the way the tool is attached
// ("Processor", "Port Type", "Port Number"), filled from the tool's settings
// file and stored back into it. The device's GetOptions, SetOptions,
// FillPortOptions and StorePortOptions are thin calls of these.
#pragma once
#include <functional>
#include <string>

#include "support/DebugOptions.h"
#include "support/InterfaceBase.h"
#include "tooldriver/DeviceSettings.h"

namespace device_options {

// Sets "Port Type" and "Port Number" from the file's "COMPORT"; nothing when
// Settings offers no IDeviceSettings.
void FillPortOptions(IInterface* Settings, TDebugOptions& Options);
// Writes "ComPort" from "Port Type" / "Port Number" and "UseICDPower" false;
// nothing when Settings offers no IDeviceSettings. A port number that is not
// an integer raises "'%s' is not a valid integer value" before any write.
void StorePortOptions(IInterface* Settings, const TDebugOptions& Options);

// How a settings object's values reach the list and back: the device's own
// virtual FillPortOptions / StorePortOptions, by default the functions above.
using TFillPortOptions = std::function<void(IInterface* Settings, TDebugOptions& Options)>;
using TStorePortOptions = std::function<void(IInterface* Settings, const TDebugOptions& Options)>;

// Clears Options and adds the three records: "Processor" with PartName (the
// device's ChipName without its NULs), then the constant "Port Type" and
// "Port Number" records; then makes a settings object through SettingsClass
// (PartName, ToolName), runs Fill on it and frees it.
void GetOptions(TdeviceSettingsClass SettingsClass, const std::string& PartName, const std::string& ToolName,
                TDebugOptions& Options, const TFillPortOptions& Fill = FillPortOptions);
// Makes a settings object, runs Store on it and frees it (also when the store
// raises).
void SetOptions(TdeviceSettingsClass SettingsClass, const std::string& PartName, const std::string& ToolName,
                const TDebugOptions& Options, const TStorePortOptions& Store = StorePortOptions);

}  // namespace device_options
