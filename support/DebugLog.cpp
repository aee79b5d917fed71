#include "support/DebugLog.h"

#include <memory>

#include "platform/Files.h"
#include "platform/PathText.h"
#include "support/IdeDirectories.h"

namespace {
// The single log of the process; none until first use. It is not freed while
// the library is loaded, and nothing is written when the library unloads.
std::unique_ptr<TDebugLog> g_log;

// "mplabTools.log" in the folder of the error-file path (the application-data
// mirror), worked out anew at every write and never created here.
std::string LogFilePath() {
  return platform::IncludeTrailingBackslash(platform::ExtractFilePath(ide_dirs::GetErrorTxtPath())) +
         "mplabTools.log";
}
}  // namespace

TDebugLog::TDebugLog(Key) {}

TDebugLog& TDebugLog::Instance() {
  if (!g_log) g_log = std::make_unique<TDebugLog>(Key{});
  return *g_log;
}

void TDebugLog::Log(const std::string& text) { Instance().AddLine(text); }

void TDebugLog::AddLine(const std::string& text) { buffer_.AppendLine(text); }

void TDebugLog::SetEnabled(bool value) {
  // A failed write raises before the flag changes, so the log stays on and
  // the next switch-off tries again with everything gathered.
  if (enabled_ && !value) Flush();
  enabled_ = value;
}

void TDebugLog::Flush() {
  if (!enabled_) return;
  const std::string path = LogFilePath();
  switch (platform::WriteWholeFile(path, buffer_.Bytes().data(), buffer_.Size())) {
    case platform::WriteResult::Ok:
      buffer_.Clear();
      return;
    case platform::WriteResult::CannotCreate:
      throw EDebugLogError("Cannot create file \"" + path + "\"");
    case platform::WriteResult::WriteFailed:
      throw EDebugLogError("Cannot write file \"" + path + "\"");
  }
  throw EDebugLogError("Cannot write file \"" + path + "\"");
}

const std::string& TDebugLog::Buffered() const { return buffer_.Bytes(); }

void InitializeDebugLog() { g_log.reset(); }
