// A debug device that records every call the tool interface makes and answers
// as the test sets it up; no vendor DLL behind it. The test owns the object;
// the tool interface's release (Free) is only counted, so that the test can
// look at the device afterwards.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hexoutput/HexFileWriter.h"
#include "support/Exception.h"
#include "support/InterfaceBase.h"
#include "tooldriver/DebugDeviceInterface.h"

namespace fakedevice {

inline std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
  return buf;
}

class TFakeDevice : public TiUnknownImp, public IDebugDevice {
 public:
  // --- what the test sets up ---
  // The answer of an operation by its name ("Halt", "ReadMemory", ...); true when not set.
  std::map<std::string, bool> Answers;
  // Connect: whether a session is open afterwards, by the answer (a failed
  // halt-callback registration answers false and leaves the session open).
  bool SessionAfterFailedConnect = false;
  // Connect raises Exception with this text when it is not empty.
  std::string ConnectRaises;
  // Runs inside Connect, before it answers (sees the progress thread's state).
  std::function<void()> DuringConnect;
  // Runs inside RunAndWait (pumps, waits, or raises).
  std::function<void()> DuringRun;
  std::string LastErrorText = "Success";
  std::string ChipNameText;
  std::string ToolNameText = "MPLAB FAKE";
  THaltReason HaltReason = hrBreakpoint;
  uint32_t ProgramCounter = 0x1234;
  // Added to a device-ID address by AdjustAddress.
  uint32_t DeviceIdStart = 0;
  // The bytes that a read delivers, from the start of the buffer (at most Count).
  std::vector<uint8_t> ReadBytes;
  // The bytes-done count that a write reports; the full count when negative.
  int64_t WriteDone = -1;
  // The options GetOptions hands out.
  TDebugOptions Options;
  // ExportToHex hands the writer this region per kind.
  struct Region {
    uint32_t Address;
    std::vector<uint8_t> Bytes;
  };
  std::map<TDeviceMemoryKind, Region> Regions;

  // --- what the tool interface did ---
  std::vector<std::string> Calls;
  bool Session = false;
  bool ProgrammerMode = false;
  TCallbackHandler* Handler = nullptr;
  TDebugOptions StoredOptions;
  std::vector<std::vector<uint8_t>> Written;  // the bytes of each write
  std::vector<TChipRecord> ExportRecords;     // the record of each ExportToHex
  int FreeCount = 0;

  // The calls whose text starts with one of the prefixes, in order.
  std::vector<std::string> CallsOf(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> out;
    for (const auto& c : Calls)
      for (const auto& p : prefixes)
        if (c.compare(0, p.size(), p) == 0) {
          out.push_back(c);
          break;
        }
    return out;
  }

  // --- IDebugDevice ---
  bool IsConnected() override { return Session; }
  bool Connect(const std::string& ChipName) override {
    Calls.push_back("Connect " + ChipName);
    if (DuringConnect) DuringConnect();
    if (!ConnectRaises.empty()) throw Exception(ConnectRaises);
    const bool ok = Answer("Connect");
    Session = ok || SessionAfterFailedConnect;
    return ok;
  }
  bool Disconnect() override {
    Calls.push_back("Disconnect");
    Session = false;
    return Answer("Disconnect");
  }
  bool LoadFile(const std::string& FileName, uint8_t Flag) override {
    Calls.push_back("LoadFile " + FileName + " " + std::to_string(Flag));
    return Answer("LoadFile");
  }
  bool Halt() override { return Record("Halt"); }
  bool Step() override { return Record("Step"); }
  bool Reset() override { return Record("Reset"); }
  bool GetPC(uint32_t& Pc) override {
    Calls.push_back("GetPC");
    Pc = ProgramCounter;
    return Answer("GetPC");
  }
  bool SetPC(uint32_t Pc) override { return Record("SetPC " + Hex(Pc)); }
  bool SetBreakpoint(uint32_t Address) override { return Record("SetBreakpoint " + Hex(Address)); }
  bool ClearBreakpoint(uint32_t Address) override { return Record("ClearBreakpoint " + Hex(Address)); }
  uint32_t AdjustAddress(uint32_t Address, TDeviceMemoryKind Kind) override {
    Calls.push_back("AdjustAddress " + Hex(Address) + " kind " + std::to_string(Kind));
    return Kind == dmkDeviceId ? Address + DeviceIdStart : Address;
  }
  bool ReadMemory(uint32_t Address, uint32_t Count, void* Buffer, uint32_t& Done, TDeviceMemoryKind Kind) override {
    Calls.push_back("ReadMemory " + Hex(Address) + " " + std::to_string(Count) + " kind " + std::to_string(Kind));
    const size_t n = ReadBytes.size() < Count ? ReadBytes.size() : Count;
    if (n) std::memcpy(Buffer, ReadBytes.data(), n);
    Done = static_cast<uint32_t>(n);
    return Answer("ReadMemory");
  }
  bool WriteMemory(uint32_t Address, uint32_t Count, void* Buffer, uint32_t& Done, TDeviceMemoryKind Kind) override {
    Calls.push_back("WriteMemory " + Hex(Address) + " " + std::to_string(Count) + " kind " + std::to_string(Kind));
    const auto* b = static_cast<const uint8_t*>(Buffer);
    Written.emplace_back(b, b + Count);
    Done = WriteDone < 0 ? Count : static_cast<uint32_t>(WriteDone);
    return Answer("WriteMemory");
  }
  bool RunAndWait(THaltReason& Reason) override {
    Calls.push_back("RunAndWait");
    if (DuringRun) DuringRun();
    const bool ok = Answer("RunAndWait");
    if (ok) Reason = HaltReason;
    return ok;
  }
  bool Run() override { return Record("Run"); }
  bool UpdateFirmware(const std::string& FileName) override {
    Session = false;  // the firmware update ends the session
    return Record("UpdateFirmware " + FileName);
  }
  void GetChipName(std::string& Name) override { Name = ChipNameText; }
  bool ReadStack(void* /*Buffer*/, int32_t Arg) override { return Record("ReadStack " + std::to_string(Arg)); }
  bool ExportToHex(THexFileWriter& Writer, TDeviceMemoryKind Kind, TChipRecord Rec) override {
    Calls.push_back("ExportToHex kind " + std::to_string(Kind));
    ExportRecords.push_back(Rec);
    auto it = Regions.find(Kind);
    if (it != Regions.end()) {
      const uint8_t writerKind = Kind == dmkEeprom ? kWriterKindEeprom
                                 : Kind == dmkConfig ? kWriterKindConfig
                                                     : kWriterKindProgram;
      Writer.Write(it->second.Address, writerKind, it->second.Bytes);
    }
    Writer.FlushAll();
    return Answer("ExportToHex");
  }
  void GetLastErrorText(std::string& Text) override { Text = LastErrorText; }
  bool Erase() override { return Record("Erase"); }
  bool GetProgrammerMode() override { return ProgrammerMode; }
  bool VerifyFile(const std::string& FileName) override { return Record("VerifyFile " + FileName); }
  void SetProgrammerMode(bool Value) override {
    Calls.push_back(std::string("SetProgrammerMode ") + (Value ? "1" : "0"));
    ProgrammerMode = Value;
  }
  bool BlankCheck() override { return Record("BlankCheck"); }
  void GetOptions(TDebugOptions& Out) override {
    Calls.push_back("GetOptions");
    for (const auto& o : Options.Items()) Out.Add(o);
  }
  void SetOptions(const TDebugOptions& In) override {
    Calls.push_back("SetOptions");
    StoredOptions = In;
  }
  void Free() override { ++FreeCount; }
  void GetToolName(std::string& Name) override { Name = ToolNameText; }
  void SetCallbackHandler(TCallbackHandler* H) override {
    Calls.push_back("SetCallbackHandler");
    Handler = H;
  }

 protected:
  void* InterfaceFor(const TGUID& iid) override {
    if (void* p = Offer<IDebugDevice>(this, iid)) return p;
    return TiUnknownImp::InterfaceFor(iid);
  }

 private:
  bool Answer(const std::string& op) const {
    auto it = Answers.find(op);
    return it == Answers.end() ? true : it->second;
  }
  // Records the call; the answer is the one set for its first word.
  bool Record(const std::string& call) {
    Calls.push_back(call);
    return Answer(call.substr(0, call.find(' ')));
  }
};

}  // namespace fakedevice
