// The serial-port probe under wine, on real serial devices: pseudo-terminals
// that run_serial_probe.py maps to COM ports of the test's wine prefix.
//
// The script passes the port numbers in TB_SERIAL_PORTS
// ("free=57,held=58,zero=0,hundred=100,unmapped=59,...") and a folder
// in TB_SERIAL_HANDSHAKE through which the test asks it, after probing,
// whether anyone still holds the free port's device open.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/Files.h"
#include "platform/Timing.h"
#include "support/SerialPortProbe.h"
#include "tests/baseunits/SerialPortRoles.h"

namespace {

using serialports::Port;

// Asks the driving script whether the free port's device is held open by
// anyone now (it looks at the pseudo-terminal from the other side).
std::string AskWhetherFreePortIsHeld() {
  const char* dir = std::getenv("TB_SERIAL_HANDSHAKE");
  if (!dir) return "no handshake folder";
  const std::string ask = std::string(dir) + "\\ask", answer = std::string(dir) + "\\answer";
  platform::DeleteFileAt(answer);
  if (platform::WriteWholeFile(ask, "?", 1) != platform::WriteResult::Ok) return "cannot ask";
  for (int i = 0; i < 300; ++i) {  // the script answers within milliseconds; wait at most 30 s
    if (auto text = platform::ReadWholeFile(answer)) {
      if (!text->empty()) return *text;
    }
    platform::SleepMs(100);
  }
  return "no answer";
}

TEST(SerialPortProbe, DevicePathIsComAndTheDecimalNumber) {
  EXPECT_EQ(SerialPortDevicePath(3), "\\\\.\\COM3");
  EXPECT_EQ(SerialPortDevicePath(0), "\\\\.\\COM0");
  EXPECT_EQ(SerialPortDevicePath(100), "\\\\.\\COM100");
  EXPECT_EQ(SerialPortDevicePath(4294967295u), "\\\\.\\COM4294967295");
}

TEST(SerialPortProbe, FreePortAnswersTrueAndIsLeftClosed) {
  const uint32_t port = Port("free");
  EXPECT_TRUE(IsPortAvailable(port));
  EXPECT_TRUE(IsPortAvailable(port));  // the first probe closed it again
  EXPECT_EQ(AskWhetherFreePortIsHeld(), "closed");
}

TEST(SerialPortProbe, PortHeldByAnotherProgramAnswersFalse) {
  EXPECT_FALSE(IsPortAvailable(Port("held")));
  EXPECT_FALSE(IsPortAvailable(Port("held")));
}

TEST(SerialPortProbe, UnmappedPortAnswersFalse) {
  EXPECT_FALSE(IsPortAvailable(Port("unmapped")));
  EXPECT_FALSE(IsPortAvailable(Port("unmapped2")));
  EXPECT_FALSE(IsPortAvailable(Port("huge")));
}

TEST(SerialPortProbe, PortZeroAndThreeDigitPortsAreProbedLikeAnyOther) {
  EXPECT_TRUE(IsPortAvailable(Port("zero")));
  EXPECT_TRUE(IsPortAvailable(Port("hundred")));
}

}  // namespace
