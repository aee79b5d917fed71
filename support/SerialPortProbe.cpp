#include "support/SerialPortProbe.h"

#include "platform/SerialPort.h"

bool IsPortAvailable(uint32_t Port) { return platform::CanOpenDeviceExclusively(SerialPortDevicePath(Port)); }
