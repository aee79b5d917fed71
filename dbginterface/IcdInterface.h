// The tool interface's interface to the exports. The exports never reach the
// debug device directly: they ask GetIcd for the one tool-interface object
// and call these operations, in the interface's fixed order. References are
// not counted.
//
// The tool interface (dbginterface/ToolInterface.h, TmpToolInterface)
// implements it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/DebugOptions.h"
#include "support/InterfaceBase.h"
#include "tooldriver/DebugDeviceInterface.h"

class TOutputStream;
class TCallbackHandler;

class IIcd : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGuid("{FD60B4DA-05D0-4D92-9FE7-652697DF39DF}");

  virtual void UploadToHex(TOutputStream& Stream) = 0;
  virtual bool ReadDeviceId(uint16_t& Id) = 0;
  virtual bool Connect(IInterface* Settings) = 0;
  virtual bool Disconnect() = 0;
  virtual bool ModifyRom(uint32_t Address, uint32_t Count, void* Buffer) = 0;
  virtual bool UpdateFirmware(const std::string& FileName, uint32_t Arg) = 0;
  virtual bool IsConnected() = 0;
  virtual bool ClearBreakpoint(uint32_t Address) = 0;
  virtual bool Download(const std::string& FileName, uint32_t Arg, uint8_t Flag) = 0;
  virtual bool Halt() = 0;
  virtual void RunAndWait() = 0;
  virtual bool Run() = 0;
  virtual bool Reset() = 0;
  virtual bool Go(uint32_t& ProgramCounter, THaltReason& Reason) = 0;
  virtual bool Step() = 0;
  virtual bool SetBreakpoint(uint32_t Address) = 0;
  virtual void GetChipName(std::string& Name) = 0;
  virtual int32_t GetPC() = 0;
  virtual bool ReadDeviceIdMemory(uint32_t Address, uint32_t Count, void* Buffer) = 0;
  virtual bool ReadRam(uint32_t Address, uint32_t Count, void* Buffer) = 0;
  virtual bool ReadRom(uint32_t Address, uint32_t Count, void* Buffer) = 0;
  virtual bool ReadEeprom(uint32_t Address, uint32_t Count, void* Buffer) = 0;
  virtual bool ModifyEeprom(uint32_t Address, uint32_t Count, void* Buffer) = 0;
  virtual bool WriteRam(uint32_t Address, uint32_t Count, void* Buffer) = 0;
  virtual bool WriteRom(uint32_t Address, uint32_t Count, void* Buffer) = 0;
  virtual bool WriteEeprom(uint32_t Address, uint32_t Count, void* Buffer) = 0;
  virtual bool ReadStack(void* Buffer, uint32_t Arg) = 0;
  virtual bool Erase() = 0;
  virtual void GetLastErrorText(std::string& Text) = 0;
  virtual bool BlankCheck() = 0;
  virtual bool VerifyFile(const std::string& FileName) = 0;
  virtual void GetOptions(TDebugOptions& Options) = 0;
  virtual void SetOptions(const TDebugOptions& Options) = 0;
  virtual void ApplySettings(IInterface* Settings) = 0;
  virtual void GetToolName(std::string& Name) = 0;
  // The verification result list, borrowed: one line per result.
  virtual std::vector<std::string>& GetResults() = 0;
  virtual void SetCallbackHandler(TCallbackHandler* Handler) = 0;
  virtual void ClearCallbackHandler() = 0;
};

// The one tool interface, made with its device on first use; lives until the
// library is unloaded.
IIcd* GetIcd();
// GetIcd, then IIcd::IsConnected. Writes no error text.
bool IsIcdConnected();
