// The programming exports: download a hex file into the target, erase it,
// verify it against a hex file, check that it is blank, save its memories as
// an Intel HEX file (upload), start a firmware update, and hand out the
// verification results.
//
// The four long commands (download, verification, blank check, upload) run a
// progress thread that calls the IDE's progress callback about once a second.
// The thread is lent to the tool interface for the length of the operation
// (so that opening the session can show "Connecting") and freed before the
// busy flag is cleared: no callback reaches the IDE once the export returns.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbginterface/CommandGuard.h"
#include "dbginterface/ExportBoundary.h"
#include "dbginterface/IcdInterface.h"
#include "dbginterface/ProgressThread.h"
#include "dbginterface/RegisterConvention.h"
#include "dbginterface/ShortStrings.h"
#include "hexoutput/OutputStream.h"
#include "platform/OutputFile.h"
#include "support/DebugLog.h"
#include "support/Exception.h"

namespace {

constexpr const char* kDownloadingText = "Downloading";
constexpr const char* kVerifyingFileText = "Verifying target matches ";
constexpr const char* kVerifyingBlankText = "Verifying Target Blank";
constexpr const char* kUploadingText = "Uploading from target";
constexpr const char* kCreateFileFailedText = "Cannot create file \"%s\". %s";
constexpr const char* kStreamWriteFailedText = "Stream write error";
// The flag that DBG_DOWNLOAD_TO_TARGET hands on.
constexpr uint8_t kDefaultDownloadFlag = 1;

std::string LastErrorText(IIcd& icd) {
  std::string text;
  icd.GetLastErrorText(text);
  return text;
}

// The progress thread of one long command, lent to the tool interface while
// the operation runs. On every way out the tool interface is told first,
// then the thread is stopped and freed.
class TProgressScope {
 public:
  TProgressScope(IIcd& Icd, TProgressCallback Callback, const std::string& Status)
      : Icd(Icd), Handler(std::make_unique<TCallbackHandler>(Callback, Status)) {}
  ~TProgressScope() {
    try {
      Icd.ClearCallbackHandler();
    } catch (...) {
      // Forgetting a borrowed pointer leaves nothing to mend.
    }
    Handler.reset();  // stops the thread and waits for its end
  }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;

  void Lend() { Icd.SetCallbackHandler(Handler.get()); }

 private:
  IIcd& Icd;
  std::unique_ptr<TCallbackHandler> Handler;
};

// "Cannot create file "<full path>". <the system's reason>"
std::string CreateFileFailure(const platform::OutputFile::Failure& failure) {
  const std::string format = kCreateFileFailedText;
  std::string text = format.substr(0, format.find("%s"));
  text += failure.fullPath;
  const std::size_t middle = format.find("%s") + 2;
  const std::size_t second = format.find("%s", middle);
  text += format.substr(middle, second - middle);
  text += failure.reason;
  return text;
}

// The upload's output file as the hex writer's byte sink.
class TUploadFileStream : public TOutputStream {
 public:
  explicit TUploadFileStream(const std::string& FileName) {
    platform::OutputFile::Failure failure;
    File = platform::OutputFile::Create(FileName, failure);
    if (!File) throw Exception(CreateFileFailure(failure));
  }
  void write(const void* Data, size_t Size) override {
    if (!File->Write(Data, Size)) throw Exception(kStreamWriteFailedText);
  }

 private:
  std::unique_ptr<platform::OutputFile> File;
};

// The result list as the IDE reads it: each line followed by CR LF.
std::string ResultsText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The shape of the verification, the blank check and the upload: busy guard
// under the export's own name; True unless the operation raises, whose
// message then goes to ErrMsg with False. The operation makes its progress
// thread (and the upload its file), so both are freed before the flag is
// cleared. ErrMsg is written only by a refusal or an exception.
template <class Operation>
bool RunLongCheck(const char* busyName, uint8_t* errMsg, uint32_t errMsgCapacity, Operation&& operation) {
  return CatchingExport(
      [&] {
        if (!command_guard::BeginCommand(busyName, errMsg, errMsgCapacity)) return false;
        command_guard::EndCommandOnExit end;
        operation(*GetIcd());
        return true;
      },
      [&](const char* message) {
        CopyToErrMsg(message, errMsg, errMsgCapacity);
        return false;
      });
}

}  // namespace

// Every one answers a Boolean in AL. Register slots first, then the stack
// slots in reverse order (dbginterface/RegisterConvention.h); the comment
// above each gives the IDE's order.

// (FileName: short string; a 32-bit value handed on; Callback; ErrMsg; Flag:
// byte handed on). Programs the file into the target. Both download exports
// close with the same log line.
TB_EXPORT bool DBG_DOWNLOAD_TO_TARGET1(const uint8_t* fileName, uint32_t value, TProgressCallback callback,
                                       uint32_t flag, uint32_t errMsgCapacity, uint8_t* errMsg) {
  return RaisingExport([&] {
    TDebugLog::Log("DBG_DOWNLOAD_TO_TARGET1");
    bool result = false;
    if (command_guard::BeginCommand("DBG_DOWNLOAD_TO_TARGET1", errMsg, errMsgCapacity)) {
      command_guard::EndCommandOnExit end;
      if (IsIcdConnected()) {
        IIcd& icd = *GetIcd();
        const std::string name = ReadShortString(fileName);
        {
          TProgressScope progress(icd, callback, kDownloadingText);
          progress.Lend();
          result = icd.Download(name, value, static_cast<uint8_t>(flag));
        }
        CopyToErrMsg(LastErrorText(icd), errMsg, errMsgCapacity);
      }
    }
    TDebugLog::Log("DONE->DBG_DOWNLOAD_TO_TARGET");
    return result;
  });
}

// (FileName; a 32-bit value; Callback; ErrMsg): DBG_DOWNLOAD_TO_TARGET1 with
// the same arguments and Flag 1.
TB_EXPORT bool DBG_DOWNLOAD_TO_TARGET(const uint8_t* fileName, uint32_t value, TProgressCallback callback,
                                      uint32_t errMsgCapacity, uint8_t* errMsg) {
  return DBG_DOWNLOAD_TO_TARGET1(fileName, value, callback, kDefaultDownloadFlag, errMsgCapacity, errMsg);
}

// (a 32-bit value, not read; ErrMsg). No busy guard and no log: it also runs
// while another command holds the flag.
TB_EXPORT bool DBG_ERASE_CHIP(uint32_t /*unused*/, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    if (!IsIcdConnected()) return false;
    IIcd& icd = *GetIcd();
    const bool result = icd.Erase();
    CopyToErrMsg(LastErrorText(icd), errMsg, errMsgCapacity);
    return result;
  });
}

// (FileName; Callback; ErrMsg). True unless it raises: a mismatch leaves the
// result line for DBG_GET_VERIFICATION_RESULTS. Opens the session itself.
TB_EXPORT bool DBG_VERIFY_HEX_FILE(const uint8_t* fileName, TProgressCallback callback, uint8_t* errMsg,
                                   uint32_t errMsgCapacity) {
  return RunLongCheck("DBG_VERIFY_HEX_FILE", errMsg, errMsgCapacity, [&](IIcd& icd) {
    const std::string name = ReadShortString(fileName);
    TProgressScope progress(icd, callback, kVerifyingFileText + name);
    progress.Lend();
    icd.VerifyFile(name);  // the outcome is read from the result list
  });
}

// (two 32-bit values, not read; Callback; ErrMsg). True unless it raises: a
// target that is not blank leaves the result line.
TB_EXPORT bool DBG_VERIFY_BLANK(uint32_t /*unused1*/, uint32_t /*unused2*/, TProgressCallback callback,
                                uint32_t errMsgCapacity, uint8_t* errMsg) {
  return RunLongCheck("DBG_VERIFY_BLANK", errMsg, errMsgCapacity, [&](IIcd& icd) {
    TProgressScope progress(icd, callback, kVerifyingBlankText);
    progress.Lend();
    icd.BlankCheck();  // the outcome is read from the result list
  });
}

// (FileName; Callback; ErrMsg). Writes program memory, EEPROM and
// configuration memory as an Intel HEX file. The file is created (or
// emptied) before anything is read and stays on disk in every case.
TB_EXPORT bool DBG_UPLOAD_FROM_TARGET(const uint8_t* fileName, TProgressCallback callback, uint8_t* errMsg,
                                      uint32_t errMsgCapacity) {
  return RunLongCheck("DBG_UPLOAD_FROM_TARGET", errMsg, errMsgCapacity, [&](IIcd& icd) {
    TProgressScope progress(icd, callback, kUploadingText);
    TUploadFileStream file(ReadShortString(fileName));  // closed before the thread is freed
    progress.Lend();
    icd.UploadToHex(file);
  });
}

// (Buffer; Size: its bytes; Len: address of a 32-bit integer; a short string,
// not read). The result list's text, length first: Len always receives the
// whole length, Buffer the first min(Size, length) bytes, no NUL. A caller
// learns the length with Size 0 and reads the text with a second call.
TB_EXPORT bool DBG_GET_VERIFICATION_RESULTS(uint8_t* buffer, uint32_t size, int32_t* length,
                                            const uint8_t* /*unused*/) {
  return RaisingExport([&] {
    const std::string text = ResultsText(GetIcd()->GetResults());
    if (length) *length = static_cast<int32_t>(text.size());
    if (size > 0 && buffer) std::memcpy(buffer, text.data(), size < text.size() ? size : text.size());
    return true;
  });
}

// (FileName; a 32-bit value handed on; ErrMsg). Starts the tool's firmware
// update; the session ends with it.
TB_EXPORT bool DBG_UPDATE_FIRMWARE(const uint8_t* fileName, uint32_t value, uint8_t* errMsg,
                                   uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    if (!command_guard::BeginCommand("DBG_UPDATE_FIRMWARE", errMsg, errMsgCapacity)) return false;
    command_guard::EndCommandOnExit end;
    IIcd& icd = *GetIcd();
    const bool result = icd.UpdateFirmware(ReadShortString(fileName), value);
    CopyToErrMsg(LastErrorText(icd), errMsg, errMsgCapacity);
    return result;
  });
}
