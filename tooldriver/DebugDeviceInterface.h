// The debug device's interface to the tool interface: one operation per
// debugger operation, in the interface's fixed order. References are not
// counted: the device ends only through its own Free.
//
// The device (tooldriver/DebugDevice.h, TgenericMpDevice) implements it; the
// tool interface (dbginterface/ToolInterface.h) is its only user.
#pragma once
#include <cstdint>
#include <string>

#include "idefiles/ChipRecord.h"
#include "support/DebugOptions.h"
#include "support/InterfaceBase.h"

class THexFileWriter;
class TCallbackHandler;

// What a run-and-wait answers about the halt.
enum THaltReason : uint8_t {
  hrOther = 0,
  hrHaltCalled = 1,
  hrBreakpoint = 2,
  hrWatchdog = 3,
};

// The device's numbering of the target memories; each maps to a vendor
// memory type through the device's MemoryTypes table.
enum TDeviceMemoryKind : uint8_t {
  dmkEeprom = 0,
  dmkRam = 1,
  dmkKind2 = 2,
  dmkProgram = 3,
  dmkConfig = 4,
  dmkKind5 = 5,
  dmkKind6 = 6,
  dmkDeviceId = 7,
};

// The memory of a kind as a message names it ("the program memory").
inline const char* MemoryKindName(TDeviceMemoryKind Kind) {
  switch (Kind) {
    case dmkEeprom:
      return "the EEPROM";
    case dmkRam:
      return "the RAM";
    case dmkProgram:
      return "the program memory";
    case dmkConfig:
      return "the configuration memory";
    case dmkDeviceId:
      return "the device ID";
    default:
      return "the target memory";
  }
}

class IDebugDevice : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGuid("{40DA4450-59EE-4915-9307-734699447FB5}");

  virtual bool IsConnected() = 0;
  virtual bool Connect(const std::string& ChipName) = 0;
  virtual bool Disconnect() = 0;
  virtual bool LoadFile(const std::string& FileName, uint8_t Flag) = 0;
  virtual bool Halt() = 0;
  virtual bool Step() = 0;
  virtual bool Reset() = 0;
  virtual bool GetPC(uint32_t& ProgramCounter) = 0;
  virtual bool SetPC(uint32_t ProgramCounter) = 0;
  virtual bool SetBreakpoint(uint32_t Address) = 0;
  // 0xFFFFFFFF clears every listed breakpoint.
  virtual bool ClearBreakpoint(uint32_t Address) = 0;
  virtual uint32_t AdjustAddress(uint32_t Address, TDeviceMemoryKind Kind) = 0;
  virtual bool ReadMemory(uint32_t Address, uint32_t Count, void* Buffer, uint32_t& Done,
                          TDeviceMemoryKind Kind) = 0;
  virtual bool WriteMemory(uint32_t Address, uint32_t Count, void* Buffer, uint32_t& Done,
                           TDeviceMemoryKind Kind) = 0;
  virtual bool RunAndWait(THaltReason& Reason) = 0;
  virtual bool Run() = 0;
  virtual bool UpdateFirmware(const std::string& FileName) = 0;
  virtual void GetChipName(std::string& Name) = 0;
  virtual bool ReadStack(void* Buffer, int32_t Arg) = 0;
  virtual bool ExportToHex(THexFileWriter& Writer, TDeviceMemoryKind Kind, TChipRecord Rec) = 0;
  virtual void GetLastErrorText(std::string& Text) = 0;
  virtual bool Erase() = 0;
  virtual bool GetProgrammerMode() = 0;
  virtual bool VerifyFile(const std::string& FileName) = 0;
  virtual void SetProgrammerMode(bool Value) = 0;
  virtual bool BlankCheck() = 0;
  virtual void GetOptions(TDebugOptions& Options) = 0;
  virtual void SetOptions(const TDebugOptions& Options) = 0;
  // Releases the device: its destructor runs; the reference is dead afterwards.
  virtual void Free() = 0;
  virtual void GetToolName(std::string& Name) = 0;
  virtual void SetCallbackHandler(TCallbackHandler* Handler) = 0;
};

// The deliverable's device class: makes one device and answers its interface.
// The caller owns the device and ends it through IDebugDevice::Free.
using TDebugDeviceClass = IDebugDevice* (*)();
