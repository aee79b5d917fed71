// Shared pieces of the debug device tests: the three tools, a settings class
// that records what the device asks of it, the device classes with that
// settings class, read access to the device's fields, the simulated vendor
// DLL of each tool, and a window whose messages reach a test's handler.
//
// The device classes under test are the deliverables' own (Ticd2Device,
// Ticd3Device, TrealIceDevice); the tests' subclass only swaps the settings
// class, so that a test does not depend on the one tool settings file that
// every program in the wine prefix shares.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/Exception.h"
#include "tests/simulator/SimControl.hpp"
#include "tooldriver/DebugDevice.h"
#include "tooldriver/DeviceClasses.h"
#include "tooldriver/DeviceSettings.h"

namespace devicetest {

constexpr int32_t C(uint32_t v) { return static_cast<int32_t>(v); }

// ---------------------------------------------------------------------------
// A settings class that records its use

struct SettingsLog {
  int made = 0;
  int freed = 0;
  std::vector<std::pair<std::string, std::string>> createdWith;  // (chip name, tool name)
  std::vector<std::string> calls;                                 // "SetAutoDownload(1)", ...
  bool offerInterface = true;
  bool raiseOnWrite = false;  // every Set... raises as a refused write does
  int32_t comPort = 0;        // what GetComPort answers
  std::function<void()> onAutoDownload;

  void Clear() { *this = SettingsLog(); }
};
inline SettingsLog& Settings() {
  static SettingsLog log;
  return log;
}

class TRecordingSettings : public TdeviceSettings, public IDeviceSettings {
 public:
  static std::unique_ptr<TdeviceSettings> Create(const std::string& ChipName, const std::string& ToolName) {
    Settings().made++;
    Settings().createdWith.emplace_back(ChipName, ToolName);
    return std::make_unique<TRecordingSettings>();
  }
  ~TRecordingSettings() override { Settings().freed++; }

  void SetComPort(int32_t Port) override { Write("SetComPort(" + std::to_string(Port) + ")"); }
  int32_t GetComPort() override {
    Settings().calls.push_back("GetComPort");
    return Settings().comPort;
  }
  void SetUseICDPower(bool Value) override { Write(std::string("SetUseICDPower(") + (Value ? "1" : "0") + ")"); }
  void SetAutoDownload(bool Value) override {
    if (Settings().onAutoDownload) Settings().onAutoDownload();
    Write(std::string("SetAutoDownload(") + (Value ? "1" : "0") + ")");
  }

 protected:
  void* InterfaceFor(const TGUID& iid) override {
    if (Settings().offerInterface)
      if (void* p = Offer<IDeviceSettings>(this, iid)) return p;
    return TdeviceSettings::InterfaceFor(iid);
  }

 private:
  static void Write(const std::string& call) {
    Settings().calls.push_back(call);
    if (Settings().raiseOnWrite) throw Exception("Unable to write to the settings file");
  }
};

// A deliverable's device class with the recording settings class.
template <class Device>
class TTestDevice : public Device {
 public:
  TTestDevice() { this->SettingsClass = &TRecordingSettings::Create; }
};

// Read (and, for test set-up, write) access to the device's fields.
struct Fields : TgenericMpDevice {
  static TToolResult LastErrorOf(TgenericMpDevice& d) { return d.*(&Fields::LastError); }
  static HTOOL ToolHandleOf(TgenericMpDevice& d) { return (d.*(&Fields::ToolHandle)).load(); }
  static bool HaltedOf(TgenericMpDevice& d) { return (d.*(&Fields::Halted)).load(); }
  static std::atomic<bool>& HaltedFlagOf(TgenericMpDevice& d) { return d.*(&Fields::Halted); }
  static TToolResult HaltCodeOf(TgenericMpDevice& d) { return (d.*(&Fields::HaltCode)).load(); }
  static uint32_t InitFlagsOf(TgenericMpDevice& d) { return d.*(&Fields::InitFlags); }
  static const std::string& ChipNameOf(TgenericMpDevice& d) { return d.*(&Fields::ChipName); }
  static const std::string& ProcessorNameOf(TgenericMpDevice& d) { return d.*(&Fields::ProcessorName); }
  static const std::string& FileNameOf(TgenericMpDevice& d) { return d.*(&Fields::FileName); }
  static bool FileLoadedOf(TgenericMpDevice& d) { return d.*(&Fields::FileLoaded); }
  static TbreakPointList& BreakpointsOf(TgenericMpDevice& d) { return d.*(&Fields::Breakpoints); }
  static TCallbackHandler* CallbackHandlerOf(TgenericMpDevice& d) { return d.*(&Fields::CallbackHandler); }
  static const std::string& ToolNameOf(TgenericMpDevice& d) { return d.*(&Fields::ToolName); }
};

struct FreeDevice {
  void operator()(TgenericMpDevice* d) const {
    if (d) d->Free();
  }
};
using DevicePtr = std::unique_ptr<TgenericMpDevice, FreeDevice>;

// ---------------------------------------------------------------------------
// The three tools

struct ToolCase {
  const char* name;         // test name suffix
  const char* vendorFile;   // the vendor DLL the tool-API class loads
  const char* toolName;     // the device's ToolName
  const char* displayName;  // GetToolName
  TDebugDeviceClass deviceClass;
  TgenericMpDevice* (*makeTestDevice)();
};

template <class Device>
TgenericMpDevice* MakeTestDevice() {
  return std::make_unique<TTestDevice<Device>>().release();
}

inline const std::vector<ToolCase>& Tools() {
  static const std::vector<ToolCase> tools = {
      {"ICD2", "ICD2API.dll", "ICD2", "MPLAB ICD2", &Ticd2Device::Create, &MakeTestDevice<Ticd2Device>},
      {"ICD3", "ICD3API.dll", "ICD3", "MPLAB ICD3", &Ticd3Device::Create, &MakeTestDevice<Ticd3Device>},
      {"RealIce", "RealICEAPI.dll", "Real-Ice", "MPLAB REAL ICE", &TrealIceDevice::Create,
       &MakeTestDevice<TrealIceDevice>},
  };
  return tools;
}

inline void PrintTo(const ToolCase& tool, std::ostream* os) { *os << tool.name; }

inline std::string ToolCaseName(const ::testing::TestParamInfo<ToolCase>& info) { return info.param.name; }

inline bool IsIcd2(const ToolCase& tool) { return std::string(tool.toolName) == "ICD2"; }

inline DevicePtr NewTestDevice(const ToolCase& tool) { return DevicePtr(tool.makeTestDevice()); }

// The simulated DLL of a tool, loaded by its path once per program (the
// "full" variant unless told), so that the device's load by bare name finds it.
inline const toolsim::SimControl& SimFor(const ToolCase& tool, const std::string& variant = "full") {
  static std::map<std::string, std::unique_ptr<toolsim::SimControl>> sims;
  std::unique_ptr<toolsim::SimControl>& sim = sims[tool.vendorFile];
  if (!sim) sim = std::make_unique<toolsim::SimControl>(toolsim::SimulatorPath(variant, tool.vendorFile));
  return *sim;
}

// The arguments of every recorded call of an entry point, in order.
inline std::vector<std::vector<uint32_t>> ArgsOf(const toolsim::SimControl& sim, const std::string& entryPoint) {
  std::vector<std::vector<uint32_t>> all;
  for (const auto& e : sim.JournalOf(entryPoint)) all.push_back(e.args);
  return all;
}

// The entry points of the journal in order.
inline std::vector<std::string> CallNames(const toolsim::SimControl& sim) {
  std::vector<std::string> names;
  for (const auto& e : sim.Journal()) names.push_back(e.entryPoint);
  return names;
}

inline uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// ---------------------------------------------------------------------------
// A message-only window of the test thread; each WM_APP message posted to it
// runs the handler with the message's wParam.

class MessageWindow {
 public:
  MessageWindow() {
    static const char* const kClass = RegisterClassOnce();
    hwnd_ = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~MessageWindow() { DestroyWindow(hwnd_); }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  std::function<void(WPARAM)> handler;
  bool Post(WPARAM w) const { return PostMessageA(hwnd_, WM_APP, w, 0) != 0; }
  HWND Handle() const { return hwnd_; }

 private:
  static const char* RegisterClassOnce() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DeviceTestMessageWindow";
    RegisterClassA(&wc);
    return wc.lpszClassName;
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_APP) {
      auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
      if (self && self->handler) self->handler(w);
      return 0;
    }
    return DefWindowProcA(hwnd, msg, w, l);
  }
  HWND hwnd_ = nullptr;
};

// Takes a quit message waiting for the calling thread; its exit code, or -1
// when there is none.
inline int TakeQuitMessage() {
  MSG msg;
  if (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return static_cast<int>(msg.wParam);
  return -1;
}

}  // namespace devicetest

namespace devicetest {

// The devices that the tests of a program share, one per tool, released
// once after the last test (every release waits one second).
inline std::map<std::string, DevicePtr>& SharedDevices() {
  static std::map<std::string, DevicePtr> devices;
  return devices;
}
class SharedDeviceRelease : public ::testing::Environment {
 public:
  void TearDown() override { SharedDevices().clear(); }
};
// GoogleTest owns the environments handed to it.
inline ::testing::Environment* const kSharedDeviceRelease =
    ::testing::AddGlobalTestEnvironment(new SharedDeviceRelease);

inline const ToolCase& ToolOf(const ToolCase& tool) { return tool; }

// A test of one tool against its simulated DLL. The tool's shared device is
// brought back to a known state before each test: no session, debugger mode,
// no breakpoints, last error 0, a clear journal and a fresh simulator. Tests
// that need a new device make their own. Param is a ToolCase or a case that
// ToolOf maps to one.
template <class Param>
class DeviceFixture : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    device_ = &Shared(tool());
    device_->Disconnect();
    sim().Reset();
    device_->SetProgrammerMode(false);
    Fields::BreakpointsOf(*device_).clear();
    device_->SetLastError(0);
    Settings().Clear();
  }
  void TearDown() override {
    device_->Disconnect();
    device_->SetProgrammerMode(false);
    sim().Reset();
    Settings().Clear();
  }

  const ToolCase& tool() const { return ToolOf(this->GetParam()); }
  const toolsim::SimControl& sim() const { return SimFor(tool()); }
  TgenericMpDevice& device() { return *device_; }
  TToolResult lastError() { return Fields::LastErrorOf(*device_); }
  std::string errorText() {
    std::string text;
    device_->GetLastErrorText(text);
    return text;
  }

  // Connects to a part and clears the journal; the handle of the new session.
  HTOOL ConnectTo(const std::string& part) {
    EXPECT_TRUE(device_->Connect(part)) << part << ": " << errorText();
    sim().JournalClear();
    return sim().SessionHandle();
  }

 private:
  static TgenericMpDevice& Shared(const ToolCase& tool) {
    SimFor(tool);  // loaded before the device looks for it
    DevicePtr& d = SharedDevices()[tool.name];
    if (!d) d = NewTestDevice(tool);
    return *d;
  }

  TgenericMpDevice* device_ = nullptr;
};

using ToolTest = DeviceFixture<ToolCase>;

}  // namespace devicetest
