// The serial-port probe: can a COM port be opened now?
#pragma once
#include <cstdint>
#include <string>

// "\\.\COM" followed by the port number in decimal (port 3 gives \\.\COM3).
inline std::string SerialPortDevicePath(uint32_t Port) { return "\\\\.\\COM" + std::to_string(Port); }

// True when the port can be opened for reading and writing, unshared, at this
// moment; the port is closed again at once. Every failure answers False.
bool IsPortAvailable(uint32_t Port);
