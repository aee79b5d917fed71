// The memory access exports: RAM, program memory and EEPROM read and written,
// the device ID read, the stack asked for (never supported) and RAM addresses
// reported as valid. Thin frames around the tool interface's memory
// operations.
//
// Widths at the boundary: RAM and EEPROM addresses and counts are 16-bit
// (only the low 16 bits of the slot count); program-memory addresses and
// counts are 32-bit, and a program-memory count is in 16-bit words, so the
// IDE's buffer receives or gives twice as many bytes. The buffer's size
// follows from the count alone.
#include <cstdint>
#include <cstring>
#include <string>

#include "dbginterface/CommandGuard.h"
#include "dbginterface/ExportBoundary.h"
#include "dbginterface/IcdInterface.h"
#include "dbginterface/RegisterConvention.h"
#include "dbginterface/ShortStrings.h"
#include "support/DebugLog.h"
#include "support/Exception.h"

namespace {

// The IDE's reply record of DBG_READ_DEVICE_ID: 4 bytes left alone, the
// 32-bit ID, then a 256-byte short string.
constexpr std::size_t kReplyDeviceIdOffset = 4;
constexpr std::size_t kReplyMessageOffset = 8;

uint32_t Low16(uint32_t slot) { return slot & 0xFFFFu; }

std::string LastErrorText(IIcd& icd) {
  std::string text;
  icd.GetLastErrorText(text);
  return text;
}

// How one guarded memory export departs from the common shape.
struct TMemoryCommand {
  const char* busyName;
  const char* entryLine;    // nullptr: none
  const char* closingLine;  // nullptr: none
  // The last-error text is copied also when the tool interface is not
  // connected (DBG_MODIFY_ROM).
  bool textWhenNotConnected;
};

// The guarded memory exports: entry line; busy guard; the operation when
// connected, then its last-error text; the flag cleared on every way out;
// closing line (also after a refusal or a "not connected", not when an
// exception leaves).
template <class Operation>
bool RunMemoryCommand(const TMemoryCommand& command, uint8_t* errMsg, uint32_t errMsgCapacity,
                      Operation&& operation) {
  if (command.entryLine) TDebugLog::Log(command.entryLine);
  bool result = false;
  if (command_guard::BeginCommand(command.busyName, errMsg, errMsgCapacity)) {
    command_guard::EndCommandOnExit end;
    IIcd& icd = *GetIcd();
    if (icd.IsConnected()) {
      result = operation(icd);
      CopyToErrMsg(LastErrorText(icd), errMsg, errMsgCapacity);
    } else if (command.textWhenNotConnected) {
      CopyToErrMsg(LastErrorText(icd), errMsg, errMsgCapacity);
    }
  }
  if (command.closingLine) TDebugLog::Log(command.closingLine);
  return result;
}

const TMemoryCommand kReadRam = {"DBG_READ_RAM", "DBG_READ_RAM", "DONE->DBG_READ_RAM", false};
const TMemoryCommand kWriteRam = {"DBG_WRITE_RAM", "DBG_WRITE_RAM", "DONE->DBG_WRITE_RAM", false};
const TMemoryCommand kReadRom = {"DBG_READ_ROM", "DBG_READ_ROM", "DONE->DBG_READ_ROM", false};
const TMemoryCommand kWriteRom = {"DBG_WRITE_ROM", "DBG_WRITE_ROM", "DONE->WRITE_ROM", false};
const TMemoryCommand kModifyRom = {"DBG_MODIFY_ROM", nullptr, nullptr, true};
const TMemoryCommand kReadEeprom = {"DBG_READ_EEPROM", "DBG_READ_EEPROM->DBG_READ_EEROM", "DONE->DBG_READ_EEPROM",
                                    false};
const TMemoryCommand kWriteEeprom = {"DBG_WRITE_EEPROM", "DBG_WRITE_EEPROM", "DONE->DBG_WRITE_EEPROM", false};
const TMemoryCommand kModifyEeprom = {"DBG_MODIFY_EEPROM", nullptr, nullptr, false};

}  // namespace

// Every one answers a Boolean in AL. Register slots first, then the stack
// slots in reverse order (dbginterface/RegisterConvention.h); the comment
// above each gives the IDE's order.

// (Address: 16-bit; Count: 16-bit bytes; Buffer; ErrMsg)
TB_EXPORT bool DBG_READ_RAM(uint32_t address, uint32_t count, void* buffer, uint32_t errMsgCapacity,
                            uint8_t* errMsg) {
  return RaisingExport([&] {
    return RunMemoryCommand(kReadRam, errMsg, errMsgCapacity,
                            [&](IIcd& icd) { return icd.ReadRam(Low16(address), Low16(count), buffer); });
  });
}

// (Address: 16-bit; Count: 16-bit bytes; Buffer; ErrMsg)
TB_EXPORT bool DBG_WRITE_RAM(uint32_t address, uint32_t count, void* buffer, uint32_t errMsgCapacity,
                             uint8_t* errMsg) {
  return RaisingExport([&] {
    return RunMemoryCommand(kWriteRam, errMsg, errMsgCapacity,
                            [&](IIcd& icd) { return icd.WriteRam(Low16(address), Low16(count), buffer); });
  });
}

// (Reserved; Address: 32-bit; Count: 32-bit words; Buffer; ErrMsg)
TB_EXPORT bool DBG_READ_ROM(uint32_t /*reserved*/, uint32_t address, uint32_t count, uint32_t errMsgCapacity,
                            uint8_t* errMsg, void* buffer) {
  return RaisingExport([&] {
    return RunMemoryCommand(kReadRom, errMsg, errMsgCapacity,
                            [&](IIcd& icd) { return icd.ReadRom(address, count, buffer); });
  });
}

// (Reserved; Address: 32-bit; Count: 32-bit words; Buffer; ErrMsg)
// Writes program memory: the IDE's buffer holds the words to write and is
// left as it is.
TB_EXPORT bool DBG_WRITE_ROM(uint32_t /*reserved*/, uint32_t address, uint32_t count, uint32_t errMsgCapacity,
                             uint8_t* errMsg, void* buffer) {
  return RaisingExport([&] {
    return RunMemoryCommand(kWriteRom, errMsg, errMsgCapacity,
                            [&](IIcd& icd) { return icd.WriteRom(address, count, buffer); });
  });
}

// (Address: 32-bit; Count: 32-bit words; Buffer; ErrMsg). No log lines; the
// last-error text also when not connected.
TB_EXPORT bool DBG_MODIFY_ROM(uint32_t address, uint32_t count, void* buffer, uint32_t errMsgCapacity,
                              uint8_t* errMsg) {
  return RaisingExport([&] {
    return RunMemoryCommand(kModifyRom, errMsg, errMsgCapacity,
                            [&](IIcd& icd) { return icd.ModifyRom(address, count, buffer); });
  });
}

// (Reserved; Address: 16-bit; Count: 16-bit bytes; Buffer; ErrMsg)
TB_EXPORT bool DBG_READ_EEPROM(uint32_t /*reserved*/, uint32_t address, uint32_t count, uint32_t errMsgCapacity,
                               uint8_t* errMsg, void* buffer) {
  return RaisingExport([&] {
    return RunMemoryCommand(kReadEeprom, errMsg, errMsgCapacity,
                            [&](IIcd& icd) { return icd.ReadEeprom(Low16(address), Low16(count), buffer); });
  });
}

// (Reserved; Address: 16-bit; Count: 16-bit bytes; Buffer; ErrMsg)
TB_EXPORT bool DBG_WRITE_EEPROM(uint32_t /*reserved*/, uint32_t address, uint32_t count, uint32_t errMsgCapacity,
                                uint8_t* errMsg, void* buffer) {
  return RaisingExport([&] {
    return RunMemoryCommand(kWriteEeprom, errMsg, errMsgCapacity,
                            [&](IIcd& icd) { return icd.WriteEeprom(Low16(address), Low16(count), buffer); });
  });
}

// (Address: 16-bit; Count: 16-bit bytes; Buffer; ErrMsg). No log lines.
TB_EXPORT bool DBG_MODIFY_EEPROM(uint32_t address, uint32_t count, void* buffer, uint32_t errMsgCapacity,
                                 uint8_t* errMsg) {
  return RaisingExport([&] {
    return RunMemoryCommand(kModifyEeprom, errMsg, errMsgCapacity,
                            [&](IIcd& icd) { return icd.ModifyEeprom(Low16(address), Low16(count), buffer); });
  });
}

// (Reserved; Reply: address of the IDE's reply record). No busy guard: it
// also runs while another command waits. While connected the message is
// emptied before the read, then set to the read's last-error text.
TB_EXPORT bool DBG_READ_DEVICE_ID(uint32_t /*reserved*/, uint8_t* reply) {
  return RaisingExport([&] {
    TDebugLog::Log("DBG_READ_DEVICE_ID");
    bool result = false;
    IIcd& icd = *GetIcd();
    if (icd.IsConnected()) {
      if (!reply) throw Exception("DBG_READ_DEVICE_ID was given no reply record");
      uint8_t* message = reply + kReplyMessageOffset;
      CopyToErrMsg(std::string(), message, kShortStringMaxLength);
      uint16_t id = 0;
      result = icd.ReadDeviceId(id);
      const uint32_t wide = id;
      std::memcpy(reply + kReplyDeviceIdOffset, &wide, sizeof wide);  // little-endian, as the IDE reads it
      CopyToErrMsg(LastErrorText(icd), message, kShortStringMaxLength);
    }
    TDebugLog::Log("DONE->READ_DEVICE_ID");
    return result;
  });
}

// (Buffer; Reserved, passed on unread; ErrMsg). No busy guard. The stack
// cannot be read: True while connected, with the tool's "not supported" text.
TB_EXPORT bool DBG_READ_STACK(void* buffer, uint32_t reserved, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    TDebugLog::Log("DBG_READ_STACK");
    bool result = false;
    IIcd& icd = *GetIcd();
    if (icd.IsConnected()) {
      icd.ReadStack(buffer, reserved);  // its answer is always "not supported"
      CopyToErrMsg(LastErrorText(icd), errMsg, errMsgCapacity);
      result = true;
    }
    TDebugLog::Log("DONE->DBG_READ_STATCK");
    return result;
  });
}

// (Reserved; Count: 16-bit bytes; Buffer; ErrMsg). Every RAM address is
// valid: the first Count bytes of Buffer become 1. No tool operation; the
// closing line only on the connected path.
TB_EXPORT bool DBG_VALID_RAM(uint32_t /*reserved*/, uint32_t count, uint8_t* buffer, uint32_t errMsgCapacity,
                             uint8_t* errMsg) {
  return RaisingExport([&] {
    TDebugLog::Log("DBG_VALID_RAM");
    if (!command_guard::BeginCommand("DBG_VALID_RAM", errMsg, errMsgCapacity)) return false;
    {
      command_guard::EndCommandOnExit end;
      if (!IsIcdConnected()) return false;
      const uint32_t bytes = Low16(count);
      if (bytes != 0) {
        if (!buffer) throw Exception("DBG_VALID_RAM was given no buffer for " + std::to_string(bytes) + " bytes");
        std::memset(buffer, 1, bytes);
      }
    }
    TDebugLog::Log("DONE->DBG_VALID_RAM");
    return true;
  });
}
