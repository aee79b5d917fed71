// DBG_IS_PORT_AVALIBLE of every deliverable against real serial devices:
// pseudo-terminals that run_serial_probe.py maps to COM ports of this
// program's wine prefix.
#include <string>

#include "tests/baseunits/SerialPortRoles.h"
#include "tests/host/HostTestSupport.h"

namespace {

using serialports::Port;
using tbhost::Host;

constexpr uint16_t kIsPortAvailableOrdinal = 77;

class PortExport : public ::testing::TestWithParam<const char*> {
 protected:
  bool Available(Host& host, uint32_t port) {
    tbhost::CallResult byName = host.Call("DBG_IS_PORT_AVALIBLE", {port});
    tbhost::CallResult byOrdinal = host.CallOrdinal(kIsPortAvailableOrdinal, {port});
    EXPECT_FALSE(byName.raised) << byName.Describe();
    EXPECT_EQ(byName.al(), byOrdinal.al()) << "port " << port;
    return byName.al() == 1;
  }
};

TEST_P(PortExport, AnswersWhetherThePortOpensNow) {
  Host host(tbhost::ProgramDir() + GetParam() + ".dll", tbhost::FailTest());
  EXPECT_TRUE(Available(host, Port("free")));
  EXPECT_TRUE(Available(host, Port("free"))) << "the probe closed the port again";
  EXPECT_FALSE(Available(host, Port("held")));
  EXPECT_FALSE(Available(host, Port("unmapped")));
  EXPECT_FALSE(Available(host, Port("huge")));
  EXPECT_TRUE(Available(host, Port("zero")));
  EXPECT_EQ(host.Call("DBG_LOCK").eax, 0u);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, PortExport, ::testing::Values("toolbridge_a", "toolbridge_b", "toolbridge_c"));

}  // namespace
