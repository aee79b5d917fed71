// The device list under load: halt reports from the simulator's thread, for
// the session's handle, for the handle 0 of devices without a session and for
// handles no device has, while other threads make and release devices; and
// the list's own start and end with devices alive.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/device/DeviceTestSupport.h"

namespace {

using namespace devicetest;

class DeviceStressTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(DeviceStressTest, HaltReportsFromTheSimulatorsThreadWhileDevicesComeAndGo) {
  const ToolCase& tool = GetParam();
  const toolsim::SimControl& sim = SimFor(tool);
  sim.Reset();
  DevicePtr owner = NewTestDevice(tool);
  TgenericMpDevice& session = *owner;
  ASSERT_TRUE(session.Connect("PIC18F452"));
  const HTOOL h = sim.SessionHandle();
  const int listed = TgenericMpDevice::DeviceListCount();
  const int32_t callbacksBefore = sim.CallbackCount();
  Fields::HaltedFlagOf(session).store(false);

  std::atomic<bool> stop{false};
  std::atomic<int> fired{0};
  const std::vector<int32_t> codes = {HaltInstruction, HaltByDBTHalt, HaltBreakpoint, HaltWatchdog};
  std::thread firing([&] {
    uint32_t i = 0;
    while (!stop) {
      for (int burst = 0; burst < 16; ++burst, ++i) {
        const HTOOL target = i % 3 == 0 ? h : i % 3 == 1 ? 0 : h + 1 + i;
        if (sim.FireHalt(target, codes[i % codes.size()]) == 0) ++fired;
      }
      Sleep(1);
    }
  });

  // Three threads each make four devices, then release them one by one.
  std::vector<std::thread> workers;
  std::atomic<int> made{0};
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      std::vector<DevicePtr> mine;
      for (int k = 0; k < 4; ++k) {
        mine.push_back(NewTestDevice(tool));
        ++made;
        Sleep(5);
      }
      while (!mine.empty()) mine.pop_back();
    });
  }
  for (std::thread& t : workers) t.join();
  stop = true;
  firing.join();

  EXPECT_EQ(made.load(), 12);
  EXPECT_EQ(TgenericMpDevice::DeviceListCount(), listed);
  ASSERT_TRUE(sim.WaitIdle(20000));
  // Every report reached the callback and came back.
  EXPECT_GT(fired.load(), 100);
  EXPECT_EQ(sim.CallbackCount() - callbacksBefore, fired.load());
  for (const auto& report : sim.JournalOf("HaltCallback")) EXPECT_EQ(report.result, 0);
  // The session's device was marked with one of its codes.
  EXPECT_TRUE(Fields::HaltedOf(session));
  EXPECT_NE(std::find(codes.begin(), codes.end(), Fields::HaltCodeOf(session)), codes.end());

  // It still runs and waits as before.
  ASSERT_TRUE(session.SetBreakpoint(0x100));
  THaltReason reason = hrOther;
  ASSERT_TRUE(session.RunAndWait(reason));
  EXPECT_EQ(reason, hrBreakpoint);
  EXPECT_EQ(sim.ProgramCounter(), 0x100u);
  session.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Tools, DeviceStressTest, ::testing::ValuesIn(Tools()), ToolCaseName);

// The unit's start-up and shut-down of the list while devices live: a halt
// report finds nothing without a list, the next device makes a new one, and
// a device that is in no list is released safely.
TEST(DeviceListLifecycle, TheListEndsAndStartsAgainAroundLivingDevices) {
  const ToolCase& tool = Tools().at(1);
  DevicePtr first = NewTestDevice(tool);
  EXPECT_EQ(TgenericMpDevice::DeviceListCount(), 1);
  Fields::HaltedFlagOf(*first).store(false);

  TgenericMpDevice::FreeDeviceList();
  EXPECT_EQ(TgenericMpDevice::DeviceListCount(), -1);
  EXPECT_EQ(HaltCallback(0, HaltWatchdog), 0);
  EXPECT_FALSE(Fields::HaltedOf(*first));

  DevicePtr second = NewTestDevice(tool);
  EXPECT_EQ(TgenericMpDevice::DeviceListCount(), 1);
  EXPECT_EQ(HaltCallback(0, HaltWatchdog), 0);
  EXPECT_TRUE(Fields::HaltedOf(*second));
  EXPECT_FALSE(Fields::HaltedOf(*first));  // in no list
  first.reset();
  EXPECT_EQ(TgenericMpDevice::DeviceListCount(), 1);

  TgenericMpDevice::InitDeviceList();
  EXPECT_EQ(TgenericMpDevice::DeviceListCount(), -1);
  second.reset();
  EXPECT_EQ(TgenericMpDevice::DeviceListCount(), -1);
  DevicePtr third = NewTestDevice(tool);
  EXPECT_EQ(TgenericMpDevice::DeviceListCount(), 1);
}

}  // namespace
