#include "dbginterface/ToolInterface.h"

#include <cstring>
#include <utility>

#include "dbginterface/ProgressThread.h"
#include "hexoutput/HexFileWriter.h"
#include "idefiles/IdeSettingsFile.h"
#include "platform/TextCompare.h"

const std::string TmpToolInterface::kResultLine = [] {
  std::string line;
  for (int i = 0; i < 7; ++i) line += "FFFF FF FF\t";
  return line;
}();

namespace {

constexpr const char* kSuccessText = "Success";
constexpr const char* kUnknownFailureText = "Unknown exception";

// A program-memory count is in 16-bit words; the device moves twice as many
// bytes. A count whose bytes do not fit in 32 bits is refused, not wrapped.
uint32_t ProgramBytes(uint32_t Words) {
  if (Words > 0x7FFFFFFFu)
    throw EToolInterfaceError("A program-memory count of " + std::to_string(Words) +
                              " words is more than the target's address space");
  return Words * 2;
}

// The IDE's buffer must be there for the bytes it asks to move.
void CheckBuffer(const void* Buffer, uint32_t Bytes) {
  if (!Buffer && Bytes != 0)
    throw EToolInterfaceError("No buffer for the " + std::to_string(Bytes) + " bytes of target memory");
}

// "Connecting" on the progress thread while the session is opened; popped on
// every way out once it was pushed.
class TStatusScope {
 public:
  TStatusScope(TmpToolInterface& Icd, const std::string& Text) : Icd(Icd) { Icd.PushStatus(Text); }
  ~TStatusScope() {
    try {
      Icd.PopStatus();
    } catch (...) {
      // Removing a line from the status stack cannot leave anything behind to mend.
    }
  }
  TStatusScope(const TStatusScope&) = delete;
  TStatusScope& operator=(const TStatusScope&) = delete;

 private:
  TmpToolInterface& Icd;
};

}  // namespace

TmpToolInterface::TmpToolInterface(TDeviceRef&& TheDevice) : Device(std::move(TheDevice)) {
  if (!Device) throw EToolInterfaceError("The tool interface needs a debug device");
}

TmpToolInterface::~TmpToolInterface() {
  Results.clear();
  Device.reset();
}

void* TmpToolInterface::InterfaceFor(const TGUID& iid) {
  if (void* p = Offer<IIcd>(this, iid)) return p;
  return TiUnknownImp::InterfaceFor(iid);
}

// --- session -----------------------------------------------------------------

void TmpToolInterface::AskChipName() {
  std::string answer;
  switch (PartNamePrompt(kEnterDeviceText, kEnterDeviceText, kProposedChipName, answer)) {
    case platform::InputBoxResult::Ok:
      ChipName = answer;  // an empty answer leaves the name empty: the next open asks again
      break;
    case platform::InputBoxResult::Cancelled:
      ChipName = kProposedChipName;
      break;
    case platform::InputBoxResult::Unavailable:
      // Without a desktop no part can be asked for; guessing one would program the wrong chip.
      throw EToolInterfaceError(std::string(kOpenFailedText) + kNoPartNameText);
  }
}

void TmpToolInterface::EnsureOpen() {
  if (Device->IsConnected()) return;
  Connected = false;
  if (ChipName.empty()) AskChipName();
  try {
    TStatusScope connecting(*this, kConnectingText);
    if (!Device->Connect(ChipName)) {
      std::string reason;
      Device->GetLastErrorText(reason);
      throw EToolInterfaceError(reason);
    }
  } catch (const std::exception& e) {
    throw EToolInterfaceError(kOpenFailedText + std::string(e.what()));
  } catch (...) {
    throw EToolInterfaceError(std::string(kOpenFailedText) + kUnknownFailureText);
  }
}

bool TmpToolInterface::Connect(IInterface* Settings) {
  if (Device->IsConnected()) Device->Disconnect();
  ApplySettings(Settings);
  Connected = true;
  return true;
}

bool TmpToolInterface::Disconnect() {
  const bool ok = Device->Disconnect();
  Connected = false;
  return ok;
}

bool TmpToolInterface::IsConnected() { return Connected || Device->IsConnected(); }

void TmpToolInterface::ApplySettings(IInterface* Settings) {
  if (ITargetSettings* target = Supports<ITargetSettings>(Settings)) {
    TChipRecord record;
    target->GetDeviceRecord(record);
    ChipRecord = record;
    ChipName = ChipRecord.Name();  // also when empty: the next open asks
    Device->SetProgrammerMode(target->GetTargetMode() == 1);
  }
  if (ISuiteSettings* suite = Supports<ISuiteSettings>(Settings)) {
    auto debugSettings = [suite] {
      IDebugSettings* debug = nullptr;
      suite->GetDebugSettings(debug);
      if (!debug) throw EToolInterfaceError("The IDE's settings file offers no debugger settings");
      return debug;
    };
    TDebugOptions options;
    GetOptions(options);
    debugSettings()->LoadOptions(options);
    SetOptions(options);
    // Once a part name is known, a settings file no longer changes it.
    if (ChipName.empty()) ChipName = debugSettings()->GetDeviceName();
  }
}

// --- execution and breakpoints -----------------------------------------------

bool TmpToolInterface::Halt() {
  EnsureOpen();
  return Device->Halt();
}

void TmpToolInterface::RunAndWait() {
  EnsureOpen();
  THaltReason reason = hrOther;
  Device->RunAndWait(reason);
}

bool TmpToolInterface::Run() {
  EnsureOpen();
  return Device->Run();
}

bool TmpToolInterface::Reset() {
  EnsureOpen();
  return Device->Reset();
}

bool TmpToolInterface::Go(uint32_t& ProgramCounter, THaltReason& Reason) {
  EnsureOpen();
  const bool ran = Device->RunAndWait(Reason);
  // The IDE shows where the target stands also after a run that failed.
  Device->GetPC(ProgramCounter);
  return ran;
}

bool TmpToolInterface::Step() {
  EnsureOpen();
  return Device->Step();
}

bool TmpToolInterface::SetBreakpoint(uint32_t Address) {
  EnsureOpen();
  return Device->SetBreakpoint(Address);
}

bool TmpToolInterface::ClearBreakpoint(uint32_t Address) {
  EnsureOpen();
  return Device->ClearBreakpoint(Address);
}

int32_t TmpToolInterface::GetPC() {
  EnsureOpen();
  uint32_t pc = 0;
  if (!Device->GetPC(pc)) return -1;
  return static_cast<int32_t>(pc);
}

// --- names, texts and options --------------------------------------------------

void TmpToolInterface::GetChipName(std::string& Name) { Device->GetChipName(Name); }

void TmpToolInterface::GetToolName(std::string& Name) { Device->GetToolName(Name); }

void TmpToolInterface::GetLastErrorText(std::string& Text) {
  Device->GetLastErrorText(Text);
  // Success leaves the IDE's error text empty.
  if (platform::SameTextIgnoreCase(Text, kSuccessText)) Text.clear();
}

void TmpToolInterface::GetOptions(TDebugOptions& Options) { Device->GetOptions(Options); }

void TmpToolInterface::SetOptions(const TDebugOptions& Options) { Device->SetOptions(Options); }

// --- progress -------------------------------------------------------------------

void TmpToolInterface::SetCallbackHandler(TCallbackHandler* Handler) {
  CallbackHandler = Handler;
  Device->SetCallbackHandler(Handler);
}

void TmpToolInterface::ClearCallbackHandler() { CallbackHandler = nullptr; }

void TmpToolInterface::PushStatus(const std::string& Text) {
  if (CallbackHandler) CallbackHandler->PushMessage(Text);
}

void TmpToolInterface::PopStatus() {
  if (CallbackHandler) CallbackHandler->PopMessage();
}

// --- memory ---------------------------------------------------------------------

bool TmpToolInterface::ReadKind(TDeviceMemoryKind Kind, uint32_t Address, uint32_t Count, void* Buffer) {
  CheckBuffer(Buffer, Count);
  EnsureOpen();
  const uint32_t address = Device->AdjustAddress(Address, Kind);
  uint32_t done = 0;  // a read's count of bytes done is not compared
  return Device->ReadMemory(address, Count, Buffer, done, Kind);
}

bool TmpToolInterface::WriteKind(TDeviceMemoryKind Kind, uint32_t Address, uint32_t Count, void* Buffer) {
  CheckBuffer(Buffer, Count);
  EnsureOpen();
  const uint32_t address = Device->AdjustAddress(Address, Kind);
  uint32_t done = 0;  // a tool that reports nothing has written nothing
  // The write's own code becomes the device's last error; only the bytes done decide.
  Device->WriteMemory(address, Count, Buffer, done, Kind);
  return done == Count;
}

bool TmpToolInterface::ReadDeviceId(uint16_t& Id) {
  EnsureOpen();
  uint8_t bytes[2];
  const bool ok = ReadDeviceIdMemory(0, 2, bytes);
  Id = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));  // the first byte delivered is the low byte
  // An ID whose low 12 bits are all ones is no ID: the target's device record knows it.
  if (ok && (Id & 0x0FFF) == 0x0FFF) Id = ChipRecord.WordA();
  return ok;
}

bool TmpToolInterface::ReadDeviceIdMemory(uint32_t Address, uint32_t Count, void* Buffer) {
  CheckBuffer(Buffer, Count);
  EnsureOpen();
  if (Count != 0) std::memset(Buffer, 0, Count);
  const uint32_t address = Device->AdjustAddress(Address, dmkDeviceId);
  uint32_t done = 0;
  return Device->ReadMemory(address, Count, Buffer, done, dmkDeviceId);
}

bool TmpToolInterface::ReadRam(uint32_t Address, uint32_t Count, void* Buffer) {
  return ReadKind(dmkRam, Address, Count, Buffer);
}

bool TmpToolInterface::ReadRom(uint32_t Address, uint32_t Count, void* Buffer) {
  return ReadKind(dmkProgram, Address, ProgramBytes(Count), Buffer);
}

bool TmpToolInterface::ReadEeprom(uint32_t Address, uint32_t Count, void* Buffer) {
  return ReadKind(dmkEeprom, Address, Count, Buffer);
}

bool TmpToolInterface::WriteRam(uint32_t Address, uint32_t Count, void* Buffer) {
  return WriteKind(dmkRam, Address, Count, Buffer);
}

bool TmpToolInterface::WriteRom(uint32_t Address, uint32_t Count, void* Buffer) {
  return WriteKind(dmkProgram, Address, ProgramBytes(Count), Buffer);
}

bool TmpToolInterface::WriteEeprom(uint32_t Address, uint32_t Count, void* Buffer) {
  return WriteKind(dmkEeprom, Address, Count, Buffer);
}

bool TmpToolInterface::ModifyRom(uint32_t Address, uint32_t Count, void* Buffer) {
  return WriteRom(Address, Count, Buffer);
}

bool TmpToolInterface::ModifyEeprom(uint32_t Address, uint32_t Count, void* Buffer) {
  return WriteEeprom(Address, Count, Buffer);
}

bool TmpToolInterface::ReadStack(void* Buffer, uint32_t Arg) {
  EnsureOpen();
  return Device->ReadStack(Buffer, static_cast<int32_t>(Arg));
}

// --- programming ------------------------------------------------------------------

bool TmpToolInterface::RecordCheck(bool Passed) {
  if (!Passed) Results.push_back(kResultLine);
  return Passed;
}

bool TmpToolInterface::Download(const std::string& FileName, uint32_t /*Arg*/, uint8_t Flag) {
  Results.clear();
  EnsureOpen();
  return Device->LoadFile(FileName, Flag);
}

bool TmpToolInterface::Erase() {
  Results.clear();
  EnsureOpen();
  return Device->Erase();
}

// A check whose session cannot be opened leaves the line of an earlier check.
bool TmpToolInterface::BlankCheck() {
  EnsureOpen();
  Results.clear();
  return RecordCheck(Device->BlankCheck());
}

bool TmpToolInterface::VerifyFile(const std::string& FileName) {
  EnsureOpen();
  Results.clear();
  return RecordCheck(Device->VerifyFile(FileName));
}

std::vector<std::string>& TmpToolInterface::GetResults() { return Results; }

void TmpToolInterface::UploadToHex(TOutputStream& Stream) {
  EnsureOpen();
  // The writer (and its formatter provider) lives for this upload only; the stream stays open.
  THexFileWriter writer(Stream, ChipName);
  // Program memory, EEPROM, configuration: the order of the regions in the file.
  // A region that the tool fails to read is still written with what it handed
  // over, but the upload fails once the file is complete: its zeros are not
  // the target's contents, and the IDE must not take them for them.
  std::string unread;
  for (TDeviceMemoryKind kind : {dmkProgram, dmkEeprom, dmkConfig}) {
    if (Device->ExportToHex(writer, kind, ChipRecord)) continue;
    std::string reason;
    GetLastErrorText(reason);
    if (!unread.empty()) unread += " ";
    unread += std::string("Could not read ") + MemoryKindName(kind) + " of the target" +
              (reason.empty() ? "." : ": " + reason + ".");
  }
  writer.EndOfFile();
  writer.FlushAll();
  if (!unread.empty()) throw EToolInterfaceError(unread);
}

bool TmpToolInterface::UpdateFirmware(const std::string& FileName, uint32_t /*Arg*/) {
  EnsureOpen();
  return Device->UpdateFirmware(FileName);
}

// --- the one tool interface ----------------------------------------------------------

namespace {
TDebugDeviceClass DeviceClass = nullptr;
std::unique_ptr<TmpToolInterface> IcdInstance;
}  // namespace

IIcd* GetIcd() {
  if (!IcdInstance) {
    if (!DeviceClass) throw EToolInterfaceError("This library has no debug device class");
    // A creation that raises leaves no instance, so the next call tries again.
    TDeviceRef device(DeviceClass());
    if (!device) throw EToolInterfaceError("The debug device class made no device");
    IcdInstance = std::make_unique<TmpToolInterface>(std::move(device));
  }
  return IcdInstance.get();
}

bool IsIcdConnected() { return GetIcd()->IsConnected(); }

namespace tool_interface {

void InitializeToolInterface(TDebugDeviceClass TheDeviceClass) { DeviceClass = TheDeviceClass; }

void FinalizeToolInterface() { IcdInstance.reset(); }

void AbandonToolInterface() {
  // Not freed: the process's end takes its memory, and no code of the tool runs any more.
  static_cast<void>(IcdInstance.release());
}

TmpToolInterface* Instance() { return IcdInstance.get(); }

}  // namespace tool_interface
