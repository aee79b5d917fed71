// The identity, option and session exports: who the library is, the
// debugger's option list, the device database, binding the tool interface to
// the IDE's settings file and to the target part, ending the tool session,
// and the serial-port probe. None of them asks whether the tool interface is
// connected, and none opens a tool session by itself.
#include "dbginterface/SessionExports.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbginterface/CommandGuard.h"
#include "dbginterface/ExportArguments.h"
#include "dbginterface/ExportBoundary.h"
#include "dbginterface/GuardedExport.h"
#include "dbginterface/IcdInterface.h"
#include "dbginterface/RegisterConvention.h"
#include "dbginterface/ShortStrings.h"
#include "idefiles/DeviceDatabase.h"
#include "idefiles/IdeSettingsFile.h"
#include "support/DebugLog.h"
#include "support/DebugOptions.h"
#include "support/IdeDirectories.h"
#include "support/SerialPortProbe.h"

namespace {

constexpr const char* kEstablishBusyName = "DBG_ESTABLISH_COMMUNICATION";
constexpr const char* kEstablishEntryLine = "ESTABLISH COMMUNICATION";
constexpr const char* kEstablishClosingLine = "DONE->ESTABLISH COMMUNICATION";
constexpr const char* kSetTargetModeEntryLine = "DBG_SET_TARGET_MODE";
constexpr const char* kSetTargetModeClosingLine = "END -> DBG_SET_TARGET_MODE";
constexpr const char* kDisconnectBusyName = "DBG_DISCONNECT";
constexpr const char* kReadVddText = "Not supported";
constexpr double kReadVddVolts = 5.0;
constexpr uint8_t kSupportedTargetsFirst = 22;
constexpr uint8_t kSupportedTargetsSecond = 255;

std::string ToolName(IIcd& icd) {
  std::string name;
  icd.GetToolName(name);
  return ToShortString(name);
}

// Binds the tool interface to the IDE's settings file. Every failure after
// the busy flag is taken is dropped: the answer is False, the error text
// keeps what it held, and the closing line is still written.
bool EstablishCommunication(const std::string& settingsPath, uint8_t* errMsg, uint32_t errMsgCapacity) {
  TDebugLog::Log(kEstablishEntryLine);
  if (!command_guard::TryLockCommand(kEstablishBusyName)) {
    CopyToErrMsg(command_guard::kBusyText + command_guard::LastCommand(), errMsg, errMsgCapacity);
    return false;
  }
  bool result = false;
  try {
    command_guard::EndCommandOnExit end;  // declared first: runs after the settings object is freed
    IIcd& icd = *GetIcd();
    TVykSuiteSettingsIni settings(settingsPath, ToolName(icd));
    const bool connected = icd.Connect(settings.AsInterface());
    CopyLastErrorText(icd, errMsg, errMsgCapacity);
    result = connected;
  } catch (...) {
    result = false;
  }
  TDebugLog::Log(kEstablishClosingLine);
  return result;
}

}  // namespace

// The tool's display name, as a short-string result (its buffer arrives in EAX).
TB_EXPORT void DBG_NAME(uint8_t* result) {
  RaisingExport([result] { WriteShortStringResult(result, ToolName(*GetIcd())); });
}

// DeviceInfo := 0; the result is InfoValue unchanged.
TB_EXPORT uint32_t DBG_GET_DEVICE_INFO(uint32_t* deviceInfo, uint32_t infoValue) {
  return RaisingExport([&] {
    StoreTo<uint32_t>(deviceInfo, 0);
    return infoValue;
  });
}

// The device's option list as 256 entries of 256 bytes (a short string each,
// zero-filled behind it); all 65536 bytes are written whatever the count.
TB_EXPORT bool DBG_GET_OPTIONS(uint8_t* optionBuffer, int32_t* optionCount) {
  return RaisingExport([&] {
    StoreTo<int32_t>(optionCount, 0);
    TDebugOptions options;
    GetIcd()->GetOptions(options);
    std::vector<uint8_t> block(kOptionBlockSize);
    options.FormatAll(block.data());
    if (optionBuffer) std::memcpy(optionBuffer, block.data(), block.size());
    StoreTo<int32_t>(optionCount, options.Count());
    return true;
  });
}

// Makes the device database that the directory lookup finds the current one
// (its first call also creates the application-data mirror). True also when
// none is found: that shows only in later lookups.
TB_EXPORT bool DBG_SET_DIRECTORY() {
  return RaisingExport([] {
    device_database::SetDatabaseFile(ide_dirs::GetDeviceDatabasePath());
    return true;
  });
}

TB_EXPORT bool DBG_ESTABLISH_COMMUNICATION1(const uint8_t* settingsPath, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return CatchingExport([&] { return EstablishCommunication(ReadShortString(settingsPath), errMsg, errMsgCapacity); },
                        [](const char*) { return false; });
}

// The same command: the path is copied and handed to the numbered form.
TB_EXPORT bool DBG_ESTABLISH_COMMUNICATION(const uint8_t* settingsPath, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return DBG_ESTABLISH_COMMUNICATION1(settingsPath, errMsg, errMsgCapacity);
}

// Hands the tool interface the target part's device record and the target
// mode. The busy flag is never tested or taken, but cleared when a record
// came with the block: the IDE calls this between commands, and a command
// that was still marked busy no longer holds the flag afterwards.
TB_EXPORT bool DBG_SET_TARGET_MODE(const uint8_t* modeBlock, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    TDebugLog::Log(kSetTargetModeEntryLine);
    const uint8_t* record =
        modeBlock ? LoadFrom<const uint8_t*>(modeBlock + TTargetModeBlock::kChipRecordOffset) : nullptr;
    if (record) {
      command_guard::EndCommandOnExit end;  // declared first: runs after the settings object is freed
      auto settings = std::make_unique<TTargetSettingsMemory>();
      std::memcpy(settings->DeviceRecord.Bytes.data(), record, TChipRecord::kSize);
      settings->TargetMode = modeBlock[TTargetModeBlock::kTargetModeOffset];
      IIcd& icd = *GetIcd();
      if (icd.IsConnected()) {
        icd.Disconnect();
        icd.Connect(settings->AsInterface());
      } else {
        icd.ApplySettings(settings->AsInterface());
      }
      CopyLastErrorText(icd, errMsg, errMsgCapacity);
    }
    TDebugLog::Log(kSetTargetModeClosingLine);
    return true;
  });
}

// Ends the tool session (the vendor DLL stays loaded). A failure becomes its
// message in the error text and the answer False. No log lines.
TB_EXPORT bool DBG_DISCONNECT(uint8_t* errMsg, uint32_t errMsgCapacity) {
  return CatchingExport(
      [&] {
        if (!command_guard::BeginCommand(kDisconnectBusyName, errMsg, errMsgCapacity)) return false;
        command_guard::EndCommandOnExit end;
        try {
          IIcd& icd = *GetIcd();
          icd.Disconnect();
          CopyLastErrorText(icd, errMsg, errMsgCapacity);
          return true;
        } catch (const std::exception& e) {
          CopyToErrMsg(e.what(), errMsg, errMsgCapacity);
        } catch (...) {
          CopyToErrMsg(kUnknownExceptionText, errMsg, errMsgCapacity);
        }
        return false;
      },
      [](const char*) { return false; });
}

// Whether the serial port of that number can be opened now.
TB_EXPORT bool DBG_IS_PORT_AVALIBLE(uint32_t portNumber) {
  return RaisingExport([portNumber] { return IsPortAvailable(portNumber); });
}

// A constant answer: the tool does not measure the target's supply.
// Declared order: Reserved, Vdd, ErrMsg (its capacity on the stack).
TB_EXPORT bool DBG_READ_VDD(uint32_t /*reserved*/, double* vdd, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    CopyToErrMsg(kReadVddText, errMsg, errMsgCapacity);
    StoreTo<double>(vdd, kReadVddVolts);
    return true;
  });
}

// Constant answers. Declared order: FirstByte, SecondByte, TargetText (its
// capacity on the stack).
TB_EXPORT bool DBG_GET_SUPPORTED_TARGETS(uint8_t* firstByte, uint8_t* secondByte, uint8_t* targetText,
                                         uint32_t targetTextCapacity) {
  return RaisingExport([&] {
    StoreTo<uint8_t>(firstByte, kSupportedTargetsFirst);
    StoreTo<uint8_t>(secondByte, kSupportedTargetsSecond);
    CopyToErrMsg(std::string(), targetText, targetTextCapacity);
    return true;
  });
}
