// The debug device: the one object through which the library drives the vendor
// tool API DLL. It owns at most one tool session, turns each debugger
// operation into calls of the DLL's entry points, keeps the result of the last
// call for the error text, keeps the breakpoints it has set, and receives the
// DLL's halt callback. Each deliverable adds a small subclass that names its
// tool and its tool-API class (tooldriver/DeviceClasses.h).
//
// Threads: every operation runs on the calling thread (the IDE's). The vendor
// DLL may call HaltCallback on a thread of its own, or on the calling thread
// from inside DBTRun, DBTHalt or DBTStep. The callback finds its device in the
// process-wide device list under the list's lock and marks it halted: the
// code is stored before the flag (both atomic), and an event wakes the
// waiting run at once. A device leaves the list under the same lock before it
// is torn down, so a callback never touches a released device.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageWait.h"
#include "support/InterfaceBase.h"
#include "tooldriver/DebugDeviceInterface.h"
#include "tooldriver/DeviceSettings.h"
#include "tooldriver/ToolApi.h"

// The vendor memory type of each TDeviceMemoryKind (index); nothing beyond 7.
constexpr uint32_t MemoryTypes[8] = {0x08, 0x02, 0x01, 0x01, 0x20, 0x40, 0x20000, 0x80};
constexpr size_t MemoryKindCount = sizeof MemoryTypes / sizeof MemoryTypes[0];

// Flags of DBTInitialize.
constexpr uint32_t InitFlagFirmwareUpdate = 2;
constexpr uint32_t InitFlagProgrammerMode = 4;

// The device's own codes for a run-and-wait that it fails itself; their
// texts come from the device, not from the tool's table. Failures, far from
// the vendor's ranges (0x81..., 0x82..., 0x83...) and from -1 and -2.
constexpr TToolResult RunNeedsDebugger = static_cast<TToolResult>(0xF0000001u);  // programmer mode: no halt is reported
constexpr TToolResult RunWithoutHaltCallback = static_cast<TToolResult>(0xF0000002u);  // the halt callback was refused
constexpr TToolResult RunSessionEnded = static_cast<TToolResult>(0xF0000003u);  // the run's session ended in the wait

// After the tool accepted a halt request, a waiting run waits this much
// longer for the tool's report before it counts the target as halted.
constexpr uint32_t HaltReportGraceMs = 2000;

// The breakpoint addresses the device has set, in the order set; an address
// set twice is listed twice.
using TbreakPointList = std::vector<uint32_t>;

class TgenericMpDevice;

// Device references, owning nothing.
class TrefList {
 public:
  void Add(TgenericMpDevice* Device);
  // The first device in list order whose ToolHandle is Handle, or nullptr.
  TgenericMpDevice* FindByHandle(HTOOL Handle) const;
  // Deletes the device's first occurrence, when there is one.
  void Remove(TgenericMpDevice* Device);
  size_t Count() const { return Items.size(); }

 private:
  std::vector<TgenericMpDevice*> Items;
};

// The halt callback that Connect registers with DBTSetOnHaltCallback: the C
// calling convention, any thread, never an exception out; always answers 0.
extern "C" int32_t __cdecl HaltCallback(HTOOL Handle, int32_t Code) noexcept;

class TgenericMpDevice : public TiUnknownImp, public IDebugDevice {
 public:
  // Destroy: leaves the device list, ends an open session, waits one second
  // while the calling thread's messages are pumped. The tool-API object (and
  // with it the vendor DLL) stays.
  ~TgenericMpDevice() override;

  // --- IDebugDevice, in its order
  bool IsConnected() override;
  bool Connect(const std::string& ChipName) override;
  bool Disconnect() override;
  bool LoadFile(const std::string& FileName, uint8_t Flag) override;
  // Raises Exception in programmer mode.
  bool Halt() override;
  bool Step() override;
  bool Reset() override;
  bool GetPC(uint32_t& ProgramCounter) override;
  bool SetPC(uint32_t ProgramCounter) override;
  bool SetBreakpoint(uint32_t Address) override;
  bool ClearBreakpoint(uint32_t Address) override;
  uint32_t AdjustAddress(uint32_t Address, TDeviceMemoryKind Kind) override;
  bool ReadMemory(uint32_t Address, uint32_t Count, void* Buffer, uint32_t& Done, TDeviceMemoryKind Kind) override;
  bool WriteMemory(uint32_t Address, uint32_t Count, void* Buffer, uint32_t& Done, TDeviceMemoryKind Kind) override;
  bool RunAndWait(THaltReason& Reason) override;
  bool Run() override;
  bool UpdateFirmware(const std::string& FileName) override;
  void GetChipName(std::string& Name) override;
  bool ReadStack(void* Buffer, int32_t Arg) override;
  bool ExportToHex(THexFileWriter& Writer, TDeviceMemoryKind Kind, TChipRecord Rec) final;
  void GetLastErrorText(std::string& Text) override;
  bool Erase() override;
  bool GetProgrammerMode() override;
  bool VerifyFile(const std::string& FileName) final;
  void SetProgrammerMode(bool Value) override;
  bool BlankCheck() final;
  void GetOptions(TDebugOptions& Options) override;
  void SetOptions(const TDebugOptions& Options) override;
  void Free() final;
  void GetToolName(std::string& Name) override;
  void SetCallbackHandler(TCallbackHandler* Handler) final;

  // --- the class's own operations
  virtual void FillPortOptions(IInterface* Settings, TDebugOptions& Options);
  virtual void StorePortOptions(IInterface* Settings, const TDebugOptions& Options);
  // A new object of the tool-API class.
  virtual std::unique_ptr<TMpLabToolApi> CreateApi();
  // Writes "AutoDownload" = 1 into the tool's settings file.
  virtual void EnableAutoDownload();
  virtual void SetLastError(TToolResult Code);

  // The tool-API object, made on first need.
  TMpLabToolApi& GetApi();
  // SetLastError(Code); true when Code is 0 or more.
  bool CheckOk(TToolResult Code);
  // Ends the session (halt callback removed, DBTUninitialize); always true.
  bool DoDisconnect();
  // Clears every listed breakpoint; true when the list ends empty.
  bool ClearAllBreakpoints();

  // Class-level: the halt of a session reported by the vendor DLL. Marks the
  // device of that handle halted (with Code when it is not 0); always 0.
  static int32_t HandleHalt(HTOOL Handle, TToolResult Code) noexcept;
  // The unit's start-up (no device list yet) and shut-down (the list freed,
  // no device in it).
  static void InitDeviceList();
  static void FreeDeviceList();
  // Devices in the device list; -1 when there is no list. For diagnostics.
  static int DeviceListCount();

 protected:
  // CreateWithApi: joins the device list; nothing is loaded yet. The build's
  // subclass names its tool in ToolName.
  explicit TgenericMpDevice(TMpLabToolApiClass ApiClass);

  void* InterfaceFor(const TGUID& iid) override;

  // Blocks until the halt callback marks the device halted, the message pump
  // meets a quit message (which is posted again), or a grace time has passed
  // since the tool accepted a Halt; then Reason from HaltCode and true. False
  // at once, Reason unwritten, when the session numbered Session has ended.
  bool WaitForHalt(THaltReason& Reason, uint32_t Session);
  // 0 when a halt of the session can be reported; otherwise the device's own
  // code of why a run-and-wait could never end.
  TToolResult WhyNoHaltCanBeReported() const;
  // A run-and-wait that the device fails itself: LastError := Code (kept
  // through the next GetPC), Reason := hrOther; false.
  bool FailRun(TToolResult Code, THaltReason& Reason);
  // Waits Ms milliseconds in 50 ms steps while the messages are pumped.
  void WaitMs(uint32_t Ms);
  // The call behind LoadFile.
  bool DoLoadFile();
  // LastError := -2 (the DLL did not load); false.
  bool ApiNotLoaded();
  // ChipName without its terminating NULs.
  std::string PartName() const;

  // Fields, in the order of the original class.
  TMpLabToolApiClass ApiClass;
  std::unique_ptr<TMpLabToolApi> Api;
  uint32_t InitArg = 0;
  std::atomic<bool> Halted{false};
  std::atomic<TToolResult> HaltCode{0};
  // Written on the calling thread, read by the halt callback.
  std::atomic<HTOOL> ToolHandle{0};
  // The part name as the tool gets it: at most 254 characters, a NUL, the
  // first "DS" lowered.
  std::string ProcessorName;
  // The part name of the last Connect, cut as above, with its NUL.
  std::string ChipName;
  // The last file given to LoadFile, with one NUL appended.
  std::string FileName;
  TToolResult LastError = 0;
  TdeviceSettingsClass SettingsClass;
  TCallbackHandler* CallbackHandler = nullptr;  // kept, never used
  bool FileLoaded = false;
  bool ProgrammerMode = false;
  TbreakPointList Breakpoints;
  std::string ToolName;
  uint32_t InitFlags = 0;

  // Set by the halt callback after Halted, so that a waiting run wakes at once.
  platform::TWakeEvent HaltEvent;
  // Whether the open session's halt callback was registered with the tool.
  bool HaltCallbackRegistered = false;
  // Counts the sessions begun and ended: a waiting run compares it with the
  // value at its start to see whether its session is still the one open.
  uint32_t SessionSerial = 0;
  // The tool accepted a Halt while a run waited, and the tick count of then.
  std::atomic<bool> HaltAccepted{false};
  std::atomic<uint32_t> HaltAcceptedAt{0};
  // The device's own failure of the last run-and-wait; 0 when there is none
  // or a tool call came after it (other than the program-counter read).
  TToolResult RunFailure = 0;

  friend class TrefList;  // finds a device by its ToolHandle
};
