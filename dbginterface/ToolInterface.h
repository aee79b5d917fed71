// The tool interface: the one object behind the exports. It owns the
// deliverable's debug device, keeps the part name and the device record that
// the IDE gave it, remembers whether the IDE has connected, and opens the tool
// session lazily: the first operation that needs the target opens it, asking
// the user for a part name ("Enter Device") when none is known. It holds the
// verification result list and borrows the progress thread of a long export,
// so that opening the session shows "Connecting" to the IDE.
//
// Three states, read from Connected and from whether the device has a session:
//   idle       Connected false, no session   IsConnected false
//   connected  Connected true,  no session   IsConnected true
//   open       Connected false, session      IsConnected true
// Connect leads to connected (an open session is ended first), a successful
// open to open, a failed open to idle, Disconnect to idle.
//
// Everything runs on the IDE's calling thread; nothing is locked.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbginterface/IcdInterface.h"
#include "idefiles/ChipRecord.h"
#include "platform/InputBox.h"
#include "support/Exception.h"
#include "support/InterfaceBase.h"
#include "tooldriver/DebugDeviceInterface.h"

// A failure of the tool interface itself: the session that cannot be opened
// ("unable to open device: " and the reason), or a request it refuses.
class EToolInterfaceError : public Exception {
 public:
  using Exception::Exception;
};

// Ends a device through its own Free (its references count nothing). A device
// that fails while it ends its session must not take the IDE down at unload.
struct TDeviceFree {
  void operator()(IDebugDevice* Device) const noexcept {
    try {
      Device->Free();
    } catch (...) {
    }
  }
};
using TDeviceRef = std::unique_ptr<IDebugDevice, TDeviceFree>;

// How EnsureOpen asks for a part name: the platform's modal input box, or a
// stand-in with the same contract.
using TPartNamePrompt = platform::InputBoxResult (*)(const std::string& Caption, const std::string& Prompt,
                                                     const std::string& Proposed, std::string& Text);

class TmpToolInterface : public TiUnknownImp, public IIcd {
 public:
  // The one line that a failed blank check or verification leaves: "FFFF FF FF"
  // and a TAB, seven times.
  static const std::string kResultLine;
  // The part name that the "Enter Device" box proposes (and a cancel gives).
  static constexpr const char* kProposedChipName = "PIC16F877A";
  static constexpr const char* kEnterDeviceText = "Enter Device";
  static constexpr const char* kConnectingText = "Connecting";
  static constexpr const char* kOpenFailedText = "unable to open device: ";
  static constexpr const char* kNoPartNameText =
      "no part name is known and the \"Enter Device\" box could not be shown";

  // Takes over the caller's device reference (which is then empty).
  explicit TmpToolInterface(TDeviceRef&& Device);
  // Frees the result list, then releases the device once (which ends its
  // session). A progress thread still borrowed is not touched.
  ~TmpToolInterface() override;

  // IIcd, in the interface's order.
  void UploadToHex(TOutputStream& Stream) override;
  bool ReadDeviceId(uint16_t& Id) override;
  bool Connect(IInterface* Settings) override;
  bool Disconnect() override;
  bool ModifyRom(uint32_t Address, uint32_t Count, void* Buffer) override;
  bool UpdateFirmware(const std::string& FileName, uint32_t Arg) override;
  bool IsConnected() override;
  bool ClearBreakpoint(uint32_t Address) override;
  bool Download(const std::string& FileName, uint32_t Arg, uint8_t Flag) override;
  bool Halt() override;
  void RunAndWait() override;
  bool Run() override;
  bool Reset() override;
  bool Go(uint32_t& ProgramCounter, THaltReason& Reason) override;
  bool Step() override;
  bool SetBreakpoint(uint32_t Address) override;
  void GetChipName(std::string& Name) override;
  int32_t GetPC() override;
  bool ReadDeviceIdMemory(uint32_t Address, uint32_t Count, void* Buffer) override;
  bool ReadRam(uint32_t Address, uint32_t Count, void* Buffer) override;
  bool ReadRom(uint32_t Address, uint32_t Count, void* Buffer) override;
  bool ReadEeprom(uint32_t Address, uint32_t Count, void* Buffer) override;
  bool ModifyEeprom(uint32_t Address, uint32_t Count, void* Buffer) override;
  bool WriteRam(uint32_t Address, uint32_t Count, void* Buffer) override;
  bool WriteRom(uint32_t Address, uint32_t Count, void* Buffer) override;
  bool WriteEeprom(uint32_t Address, uint32_t Count, void* Buffer) override;
  bool ReadStack(void* Buffer, uint32_t Arg) override;
  bool Erase() override;
  void GetLastErrorText(std::string& Text) override;
  bool BlankCheck() override;
  bool VerifyFile(const std::string& FileName) override;
  void GetOptions(TDebugOptions& Options) override;
  void SetOptions(const TDebugOptions& Options) override;
  void ApplySettings(IInterface* Settings) override;
  void GetToolName(std::string& Name) override;
  std::vector<std::string>& GetResults() override;
  void SetCallbackHandler(TCallbackHandler* Handler) override;
  void ClearCallbackHandler() override;

  // The status stack of the borrowed progress thread; nothing without one.
  void PushStatus(const std::string& Text);
  void PopStatus();

  // Makes sure that the device has a tool session, opening one for ChipName
  // (asked for first when empty). A failure raises EToolInterfaceError
  // "unable to open device: " followed by the reason.
  void EnsureOpen();

  // Replaces the platform's input box (tests without a desktop).
  void SetPartNamePrompt(TPartNamePrompt Prompt) { PartNamePrompt = Prompt; }

 protected:
  void* InterfaceFor(const TGUID& iid) override;

 private:
  // Reads Count bytes of memory Kind at Address (adjusted for its kind).
  bool ReadKind(TDeviceMemoryKind Kind, uint32_t Address, uint32_t Count, void* Buffer);
  // Writes Count bytes; true when the tool reports all of them done.
  bool WriteKind(TDeviceMemoryKind Kind, uint32_t Address, uint32_t Count, void* Buffer);
  // Step 3 of EnsureOpen: the "Enter Device" box while no part name is known.
  void AskChipName();
  // The results of a check: emptied, and the result line when it failed.
  bool RecordCheck(bool Passed);

  TDeviceRef Device;
  TChipRecord ChipRecord{};
  bool Connected = false;
  std::vector<std::string> Results;
  TCallbackHandler* CallbackHandler = nullptr;  // borrowed
  std::string ChipName;
  TPartNamePrompt PartNamePrompt = &platform::InputBox;
};

namespace tool_interface {

// Unit start-up: the deliverable's device class, with which GetIcd makes the
// device. No device and no tool interface exist yet.
void InitializeToolInterface(TDebugDeviceClass DeviceClass);
// Unit shut-down: frees the tool interface (and so its device), if one was made.
void FinalizeToolInterface();
// Unit shut-down while the process ends: the tool interface and its device are
// left to the system. The vendor DLL, loaded after this library, has been
// detached by then, so ending its session would call into a library that is
// gone, and the device's one-second wait would only hold up the exit.
void AbandonToolInterface();
// The tool interface made by GetIcd, or nullptr before the first GetIcd.
TmpToolInterface* Instance();

}  // namespace tool_interface
