// Serial devices, behind the platform boundary.
#pragma once
#include <string>

namespace platform {

// Opens the device for reading and writing, unshared, only if it exists, and
// closes it again at once. True when the open succeeded.
bool CanOpenDeviceExclusively(const std::string& devicePath);

}  // namespace platform
