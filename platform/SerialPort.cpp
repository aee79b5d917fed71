#include "platform/SerialPort.h"

#include <windows.h>

namespace platform {

bool CanOpenDeviceExclusively(const std::string& devicePath) {
  HANDLE h = CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

}  // namespace platform
