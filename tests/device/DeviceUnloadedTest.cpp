// The debug device while its vendor DLL cannot be found (no simulator is
// loaded in this program until the end of each test): every operation that
// needs an entry point makes no call, answers False and reports -2, each one
// trying the load again; once the DLL can be found, the next connect loads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hexoutput/HexFileWriter.h"
#include "hexoutput/OutputStream.h"
#include "platform/Modules.h"
#include "support/DebugLog.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/hexoutput/HexTestSupport.h"

namespace {

using namespace devicetest;

class DeviceUnloadedTest : public ::testing::TestWithParam<ToolCase> {};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST_P(DeviceUnloadedTest, EveryOperationFailsWithTheLoadCodeUntilTheDllIsThere) {
  const ToolCase& tool = GetParam();
  ASSERT_EQ(platform::LoadedModuleNamed(tool.vendorFile), nullptr) << "loaded before the test";
  // Logging stays on for the program: switching it off would write the log file.
  TDebugLog::Instance().SetEnabled(true);
  Settings().Clear();
  DevicePtr owner = NewTestDevice(tool);
  TgenericMpDevice& d = *owner;

  hextest::FakeDatabase db;
  db.Add("PIC18F452", 2);
  TMemoryOutputStream stream;
  THexFileWriter writer(stream, "PIC18F452", db.Lookup());
  uint8_t buffer[4] = {};
  uint32_t done = 0, pc = 0;
  THaltReason reason = static_cast<THaltReason>(0x55);

  struct Op {
    const char* name;
    std::function<bool()> run;
  };
  const std::vector<Op> ops = {
      {"Connect", [&] { return d.Connect("PIC18F452"); }},
      {"Step", [&] { return d.Step(); }},
      {"Reset", [&] { return d.Reset(); }},  // its reconnect fails at the load too
      {"GetPC", [&] { return d.GetPC(pc); }},
      {"SetPC", [&] { return d.SetPC(4); }},
      {"SetBreakpoint", [&] { return d.SetBreakpoint(0x10); }},
      {"ClearBreakpoint", [&] { return d.ClearBreakpoint(0x10); }},
      {"ReadMemory", [&] { return d.ReadMemory(0, 4, buffer, done, dmkRam); }},
      {"WriteMemory", [&] { return d.WriteMemory(0, 4, buffer, done, dmkRam); }},
      {"RunAndWait", [&] { return d.RunAndWait(reason); }},
      {"Run", [&] { return d.Run(); }},
      {"UpdateFirmware", [&] { return d.UpdateFirmware("x"); }},
      {"LoadFile", [&] { return d.LoadFile("C:\\nothing.hex", 0); }},
      {"Erase", [&] { return d.Erase(); }},
      {"BlankCheck", [&] { return d.BlankCheck(); }},
      {"VerifyFile", [&] { return d.VerifyFile("C:\\nothing.hex"); }},  // no refusal in the ICD 2 either
      {"ExportToHex", [&] { return d.ExportToHex(writer, dmkProgram, TChipRecord()); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    d.SetLastError(-77);
    const size_t tries = Count(TDebugLog::Instance().Buffered(), "Load Dll: ");
    EXPECT_FALSE(op.run());
    EXPECT_EQ(Fields::LastErrorOf(d), ToolResultApiNotLoaded);
    // Each one has asked for the DLL again.
    EXPECT_GT(Count(TDebugLog::Instance().Buffered(), "Load Dll: "), tries);
  }
  std::string text;
  d.GetLastErrorText(text);
  EXPECT_EQ(text, "The MPLAB API for this device failed to load");
  EXPECT_FALSE(d.IsConnected());
  EXPECT_EQ(reason, static_cast<THaltReason>(0x55));
  EXPECT_FALSE(Fields::FileLoadedOf(d));
  EXPECT_TRUE(Fields::BreakpointsOf(d).empty());
  writer.FlushAll();
  EXPECT_EQ(stream.Text(), "");
  // The settings were written before the load was tried (Connect, Reset).
  EXPECT_EQ(Settings().made, 2);

  // The address adjustment answers the address unchanged.
  d.SetLastError(-77);
  EXPECT_EQ(d.AdjustAddress(5, dmkDeviceId), 5u);
  EXPECT_EQ(Fields::LastErrorOf(d), ToolResultApiNotLoaded);
  // A listed breakpoint stays listed when all are cleared.
  Fields::BreakpointsOf(d).push_back(0x20);
  EXPECT_FALSE(d.ClearBreakpoint(0xFFFFFFFF));
  EXPECT_EQ(Fields::BreakpointsOf(d), (TbreakPointList{0x20}));
  // What needs no entry point answers as always.
  d.SetLastError(-77);
  EXPECT_FALSE(d.Halt());  // no session
  EXPECT_TRUE(d.Disconnect());
  EXPECT_FALSE(d.ReadStack(buffer, 0));
  EXPECT_EQ(Fields::LastErrorOf(d), ToolResultNotSupported);
  std::string name;
  d.GetToolName(name);
  EXPECT_EQ(name, tool.displayName);

  // Once the DLL can be found, the next connect loads it and opens the session.
  const toolsim::SimControl& sim = SimFor(tool);
  sim.Reset();
  EXPECT_TRUE(d.Connect("PIC18F452"));
  EXPECT_TRUE(d.IsConnected());
  EXPECT_EQ(Fields::ToolHandleOf(d), sim.SessionHandle());
  EXPECT_TRUE(d.Disconnect());
}

INSTANTIATE_TEST_SUITE_P(Tools, DeviceUnloadedTest, ::testing::ValuesIn(Tools()), ToolCaseName);

}  // namespace
