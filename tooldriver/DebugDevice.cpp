#include "tooldriver/DebugDevice.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/MessageWait.h"
#include "platform/Timing.h"
#include "support/Exception.h"
#include "tooldriver/DeviceOptions.h"

namespace {

// The live devices, for the halt callback. The lock guards the pointer and
// the list; the callback holds it only while it finds and marks its device.
std::mutex g_deviceListLock;
std::unique_ptr<TrefList> g_deviceList;

constexpr uint32_t kHaltPollMs = 100;
constexpr uint32_t kWaitStepMs = 50;
constexpr uint32_t kReleaseWaitMs = 1000;
constexpr size_t kProcessorNameMax = 254;
constexpr uint32_t kClearAll = 0xFFFFFFFFu;

const char kHaltInProgrammerMode[] = "Can not halt target unless the ICD is using a debugger.";

// The device's own reasons why a run-and-wait failed, and their texts.
struct OwnRunText {
  TToolResult code;
  const char* text;
};
const OwnRunText kOwnRunTexts[] = {
    {RunNeedsDebugger, "Can not run target to a halt unless the ICD is using a debugger."},
    {RunWithoutHaltCallback, "Can not run target to a halt: the tool did not accept the halt callback of this session."},
    {RunSessionEnded, "The tool session ended while the run waited for its halt."},
};

const char* OwnRunTextOf(TToolResult code) {
  for (const OwnRunText& t : kOwnRunTexts)
    if (t.code == code) return t.text;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TrefList

void TrefList::Add(TgenericMpDevice* Device) { Items.push_back(Device); }

TgenericMpDevice* TrefList::FindByHandle(HTOOL Handle) const {
  for (TgenericMpDevice* d : Items)
    if (d->ToolHandle.load() == Handle) return d;
  return nullptr;
}

void TrefList::Remove(TgenericMpDevice* Device) {
  auto it = std::find(Items.begin(), Items.end(), Device);
  if (it != Items.end()) Items.erase(it);
}

// ---------------------------------------------------------------------------
// The device list and the halt callback

void TgenericMpDevice::InitDeviceList() {
  std::lock_guard<std::mutex> hold(g_deviceListLock);
  g_deviceList.reset();
}

void TgenericMpDevice::FreeDeviceList() {
  std::lock_guard<std::mutex> hold(g_deviceListLock);
  g_deviceList.reset();
}

int TgenericMpDevice::DeviceListCount() {
  std::lock_guard<std::mutex> hold(g_deviceListLock);
  return g_deviceList ? static_cast<int>(g_deviceList->Count()) : -1;
}

int32_t TgenericMpDevice::HandleHalt(HTOOL Handle, TToolResult Code) noexcept {
  try {
    std::lock_guard<std::mutex> hold(g_deviceListLock);
    if (!g_deviceList) return 0;
    TgenericMpDevice* device = g_deviceList->FindByHandle(Handle);
    if (!device) return 0;
    // The code first: a waiter that sees the flag reads the reported code.
    if (Code != 0) device->HaltCode.store(Code);
    device->Halted.store(true);
    device->HaltEvent.Set();
  } catch (...) {
    // Nothing may reach the vendor DLL; a lock that cannot be taken loses
    // this report only.
  }
  return 0;
}

extern "C" int32_t __cdecl HaltCallback(HTOOL Handle, int32_t Code) noexcept {
  return TgenericMpDevice::HandleHalt(Handle, Code);
}

// ---------------------------------------------------------------------------
// Construction and destruction

TgenericMpDevice::TgenericMpDevice(TMpLabToolApiClass ApiClass) : SettingsClass(&TGenericDeviceSettings::Create) {
  {
    std::lock_guard<std::mutex> hold(g_deviceListLock);
    if (!g_deviceList) g_deviceList = std::make_unique<TrefList>();
    g_deviceList->Add(this);
  }
  ToolHandle.store(0);
  this->ApiClass = ApiClass;
}

TgenericMpDevice::~TgenericMpDevice() {
  {
    std::lock_guard<std::mutex> hold(g_deviceListLock);
    if (g_deviceList) g_deviceList->Remove(this);
  }
  try {
    DoDisconnect();
    WaitMs(kReleaseWaitMs);
  } catch (...) {
    // A destructor lets nothing out; the device is gone in any case.
  }
  // The tool-API object outlives the device on purpose: a vendor DLL once
  // loaded stays loaded until the process ends.
  (void)Api.release();
}

void TgenericMpDevice::Free() { std::unique_ptr<TgenericMpDevice> self(this); }

void* TgenericMpDevice::InterfaceFor(const TGUID& iid) {
  if (void* p = Offer<IDebugDevice>(this, iid)) return p;
  return TiUnknownImp::InterfaceFor(iid);
}

std::unique_ptr<TMpLabToolApi> TgenericMpDevice::CreateApi() { return ApiClass(); }

TMpLabToolApi& TgenericMpDevice::GetApi() {
  if (!Api) Api = CreateApi();
  return *Api;
}

// ---------------------------------------------------------------------------
// Last error

void TgenericMpDevice::SetLastError(TToolResult Code) { LastError = Code; }

bool TgenericMpDevice::CheckOk(TToolResult Code) {
  RunFailure = 0;
  SetLastError(Code);
  return Code >= 0;
}

bool TgenericMpDevice::ApiNotLoaded() {
  RunFailure = 0;
  SetLastError(ToolResultApiNotLoaded);
  return false;
}

void TgenericMpDevice::GetLastErrorText(std::string& Text) {
  if (const char* own = OwnRunTextOf(LastError)) {
    Text = own;
    return;
  }
  Text = TrimText(GetApi().ErrorText(LastError));
}

// ---------------------------------------------------------------------------
// Session

bool TgenericMpDevice::IsConnected() { return ToolHandle.load() != 0; }

std::string TgenericMpDevice::PartName() const {
  std::string name = ChipName;
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return name;
}

void TgenericMpDevice::EnableAutoDownload() {
  // Freed also when the write raises: the working copy is copied back.
  std::unique_ptr<TdeviceSettings> settings = SettingsClass(PartName(), ToolName);
  if (!settings) return;
  if (IDeviceSettings* ds = Supports<IDeviceSettings>(settings->AsInterface())) ds->SetAutoDownload(true);
}

bool TgenericMpDevice::Connect(const std::string& ChipName) {
  // 1. A session that is open is ended first.
  if (ToolHandle.load() != 0) Disconnect();
  HaltCallbackRegistered = false;
  // 2.
  EnableAutoDownload();
  // 3.
  TMpLabToolApi& api = GetApi();
  if (!api.Loaded()) api.Reload();
  if (!api.Loaded()) return ApiNotLoaded();
  // 4. Once set, the programmer flag stays for every later connect.
  if (ProgrammerMode) InitFlags |= InitFlagProgrammerMode;
  // 5., 6. The name always reaches the tool NUL-terminated.
  ProcessorName = ChipName.substr(0, kProcessorNameMax);
  ProcessorName.push_back('\0');
  this->ChipName = ProcessorName;
  // 7. A part name typed in capitals (DSPIC30F4011) reaches the tool as dsPIC30F4011.
  const size_t ds = ProcessorName.find("DS");
  if (ds != std::string::npos) ProcessorName.replace(ds, 2, "ds");
  // 8., 9.
  InitArg = 0;
  TDBTInitialize initialize = api.GetDBTInitialize();
  if (!initialize) return ApiNotLoaded();
  // The DLL writes the handle into a local first: the halt callback reads
  // ToolHandle on another thread.
  HTOOL handle = 0;
  const bool ok = CheckOk(initialize(ProcessorName.c_str(), InitFlags, InitArg, &handle));
  // 10.
  if (!ok) {
    ToolHandle.store(0);
    return false;
  }
  ToolHandle.store(handle);
  ++SessionSerial;
  // 11.
  if (ProgrammerMode) return true;
  // 12. A refused registration leaves the session open, but without a halt
  // callback: a run-and-wait on it is refused.
  TDBTSetOnHaltCallback setCallback = api.GetDBTSetOnHaltCallback();
  if (!setCallback) return ApiNotLoaded();
  HaltCallbackRegistered = CheckOk(setCallback(ToolHandle.load(), &HaltCallback));
  return HaltCallbackRegistered;
}

bool TgenericMpDevice::Disconnect() {
  DoDisconnect();
  return true;
}

bool TgenericMpDevice::DoDisconnect() {
  const HTOOL handle = ToolHandle.load();
  if (handle == 0) return true;
  TMpLabToolApi& api = GetApi();
  // Removed also in programmer mode, where nothing was registered.
  if (TDBTSetOnHaltCallback setCallback = api.GetDBTSetOnHaltCallback()) CheckOk(setCallback(handle, nullptr));
  if (TDBTUninitialize uninitialize = api.GetDBTUninitialize()) uninitialize(handle);
  ToolHandle.store(0);
  HaltCallbackRegistered = false;
  ++SessionSerial;  // a run that waits on this session sees it gone
  SetLastError(ToolResultSuccess);
  return true;
}

void TgenericMpDevice::GetChipName(std::string& Name) { Name = TrimText(ChipName); }

void TgenericMpDevice::GetToolName(std::string& Name) { Name = GetApi().GetToolName(); }

bool TgenericMpDevice::GetProgrammerMode() { return ProgrammerMode; }

void TgenericMpDevice::SetProgrammerMode(bool Value) { ProgrammerMode = Value; }

void TgenericMpDevice::SetCallbackHandler(TCallbackHandler* Handler) { CallbackHandler = Handler; }

// ---------------------------------------------------------------------------
// Execution

bool TgenericMpDevice::Halt() {
  const HTOOL handle = ToolHandle.load();
  if (handle == 0) return false;
  HaltCode.store(HaltByDBTHalt);
  if (ProgrammerMode) throw Exception(kHaltInProgrammerMode);
  TDBTHalt halt = GetApi().GetDBTHalt();
  if (!halt) return ApiNotLoaded();
  if (!CheckOk(halt(handle, 0))) return false;
  // A run that waits for this device's halt waits for the tool's report only
  // a grace time longer: a tool that accepted the stop but never reports it
  // would keep the IDE waiting otherwise. Each run clears the mark before it
  // starts, so one left by a Halt outside a run counts for nothing.
  if (!HaltAccepted.load()) {
    HaltAcceptedAt.store(platform::TickCount());
    HaltAccepted.store(true);
  }
  return true;
}

TToolResult TgenericMpDevice::WhyNoHaltCanBeReported() const {
  // Nothing is registered for a programmer, and the mode counts at once.
  if (ProgrammerMode) return RunNeedsDebugger;
  if (ToolHandle.load() != 0 && !HaltCallbackRegistered) return RunWithoutHaltCallback;
  return 0;
}

bool TgenericMpDevice::FailRun(TToolResult Code, THaltReason& Reason) {
  SetLastError(Code);
  // Kept through the program-counter read that follows a run: it says why the run failed.
  RunFailure = Code;
  Reason = hrOther;
  return false;
}

bool TgenericMpDevice::RunAndWait(THaltReason& Reason) {
  Halted.store(false);
  HaltCode.store(HaltBreakpoint);
  // A signal left from an earlier halt must not end this wait.
  HaltEvent.Reset();
  HaltAccepted.store(false);
  // A run that no halt report can end would be waited for until the process ends.
  if (const TToolResult why = WhyNoHaltCanBeReported()) return FailRun(why, Reason);
  TDBTRun run = GetApi().GetDBTRun();
  if (!run) return ApiNotLoaded();
  const uint32_t session = SessionSerial;
  if (!CheckOk(run(ToolHandle.load(), 1))) return false;
  if (!WaitForHalt(Reason, session)) return FailRun(RunSessionEnded, Reason);
  return true;
}

bool TgenericMpDevice::WaitForHalt(THaltReason& Reason, uint32_t Session) {
  for (;;) {
    if (Halted.load()) break;
    int32_t exitCode = 0;
    if (platform::ProcessMessagesUntilQuit(exitCode)) {
      // The application is ending: the host's own loop must still see it.
      platform::PostQuit(exitCode);
      break;
    }
    if (Halted.load()) break;
    // A command handled in the pump may have ended the session the run
    // started on, or replaced it with a new one (the IDE's target-mode
    // command disconnects and takes no busy flag): no halt is reported for
    // that run any more.
    if (SessionSerial != Session) return false;
    uint32_t waitMs = kHaltPollMs;
    if (HaltAccepted.load()) {
      const uint32_t since = platform::TickCount() - HaltAcceptedAt.load();
      if (since >= HaltReportGraceMs) break;  // halted on request, with Halt's preset code
      waitMs = std::min(waitMs, HaltReportGraceMs - since);
    }
    platform::WaitForEventOrMessage(HaltEvent, waitMs);
  }
  switch (HaltCode.load()) {
    case HaltByDBTHalt:
      Reason = hrHaltCalled;
      break;
    case HaltBreakpoint:
      Reason = hrBreakpoint;
      break;
    case HaltWatchdog:
      Reason = hrWatchdog;
      break;
    default:
      Reason = hrOther;
      break;
  }
  return true;
}

void TgenericMpDevice::WaitMs(uint32_t Ms) {
  const uint32_t start = platform::TickCount();
  bool quitSeen = false;
  int32_t exitCode = 0;
  while (std::llabs(static_cast<long long>(static_cast<int32_t>(platform::TickCount() - start))) < Ms) {
    // A quit message is taken out of the way, so that the messages behind it
    // still flow; it goes back for the host's own loop at the end.
    int32_t code = 0;
    while (platform::ProcessMessagesUntilQuit(code)) {
      quitSeen = true;
      exitCode = code;
    }
    platform::SleepMs(kWaitStepMs);
  }
  if (quitSeen) platform::PostQuit(exitCode);
}

bool TgenericMpDevice::Run() {
  if (ProgrammerMode) return true;
  TDBTRun run = GetApi().GetDBTRun();
  if (!run) return ApiNotLoaded();
  return CheckOk(run(ToolHandle.load(), 1));
}

bool TgenericMpDevice::Step() {
  TDBTStep step = GetApi().GetDBTStep();
  if (!step) return ApiNotLoaded();
  return CheckOk(step(ToolHandle.load()));
}

bool TgenericMpDevice::Reset() {
  // As stored, with its NUL: the tool sees the same name as before.
  if (!IsConnected()) Connect(ChipName);
  TDBTReset reset = GetApi().GetDBTReset();
  if (!reset) return ApiNotLoaded();
  return CheckOk(reset(ToolHandle.load(), 1));
}

bool TgenericMpDevice::GetPC(uint32_t& ProgramCounter) {
  // The read that follows a run that the device failed itself leaves that
  // failure as the last error: the IDE learns why the run failed.
  const TToolResult runFailure = RunFailure;
  TDBTGetPC getPC = GetApi().GetDBTGetPC();
  if (!getPC) return ApiNotLoaded();
  const bool ok = CheckOk(getPC(ToolHandle.load(), &ProgramCounter));
  if (runFailure != 0) SetLastError(runFailure);
  return ok;
}

bool TgenericMpDevice::SetPC(uint32_t ProgramCounter) {
  TDBTSetPC setPC = GetApi().GetDBTSetPC();
  if (!setPC) return ApiNotLoaded();
  return CheckOk(setPC(ToolHandle.load(), ProgramCounter));
}

// ---------------------------------------------------------------------------
// Breakpoints

bool TgenericMpDevice::SetBreakpoint(uint32_t Address) {
  TDBTSetBreakpoint set = GetApi().GetDBTSetBreakpoint();
  if (!set) return ApiNotLoaded();
  const bool ok = CheckOk(set(ToolHandle.load(), Address));
  if (ok) Breakpoints.push_back(Address);
  return ok;
}

bool TgenericMpDevice::ClearBreakpoint(uint32_t Address) {
  if (Address == kClearAll) return ClearAllBreakpoints();
  TDBTClearBreakpoint clear = GetApi().GetDBTClearBreakpoint();
  if (!clear) return ApiNotLoaded();
  const bool ok = CheckOk(clear(ToolHandle.load(), Address));
  if (ok) {
    auto it = std::find(Breakpoints.begin(), Breakpoints.end(), Address);
    if (it != Breakpoints.end()) Breakpoints.erase(it);
  }
  return ok;
}

bool TgenericMpDevice::ClearAllBreakpoints() {
  if (Breakpoints.empty()) return true;
  TDBTClearBreakpoint clear = GetApi().GetDBTClearBreakpoint();
  if (!clear) return ApiNotLoaded();
  size_t i = 0;
  while (i < Breakpoints.size()) {
    // A listed 0xFFFFFFFF too is cleared as a single address.
    if (CheckOk(clear(ToolHandle.load(), Breakpoints[i])))
      Breakpoints.erase(Breakpoints.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;  // refused: it stays listed and is passed over
  }
  return Breakpoints.empty();
}

// ---------------------------------------------------------------------------
// Options

void TgenericMpDevice::GetOptions(TDebugOptions& Options) {
  // Through the virtual operations, so that a device class may fill and store its own way.
  device_options::GetOptions(SettingsClass, PartName(), ToolName, Options,
                             [this](IInterface* Settings, TDebugOptions& Opts) { FillPortOptions(Settings, Opts); });
}

void TgenericMpDevice::SetOptions(const TDebugOptions& Options) {
  device_options::SetOptions(SettingsClass, PartName(), ToolName, Options,
                             [this](IInterface* Settings, const TDebugOptions& Opts) { StorePortOptions(Settings, Opts); });
}

void TgenericMpDevice::FillPortOptions(IInterface* Settings, TDebugOptions& Options) {
  device_options::FillPortOptions(Settings, Options);
}

void TgenericMpDevice::StorePortOptions(IInterface* Settings, const TDebugOptions& Options) {
  device_options::StorePortOptions(Settings, Options);
}
