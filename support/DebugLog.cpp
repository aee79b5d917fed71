#include "support/DebugLog.h"

#include <memory>
#include <mutex>

#include "platform/Files.h"
#include "platform/PathText.h"
#include "support/IdeDirectories.h"

namespace {
// The single log of the process; none until first use. It is not freed while
// the library is loaded, and nothing is written when the library unloads.
std::unique_ptr<TDebugLog> g_log;
// Guards g_log, so that two threads that log first make only one log.
std::mutex g_logLock;

// "mplabTools.log" in the folder of the error-file path (the application-data
// mirror), worked out anew at every write and never created here.
std::string LogFilePath() {
  return platform::IncludeTrailingBackslash(platform::ExtractFilePath(ide_dirs::GetErrorTxtPath())) +
         "mplabTools.log";
}
}  // namespace

TDebugLog::TDebugLog(Key) {}

TDebugLog& TDebugLog::Instance() {
  std::lock_guard<std::mutex> hold(g_logLock);
  if (!g_log) g_log = std::make_unique<TDebugLog>(Key{});
  return *g_log;
}

void TDebugLog::Log(const std::string& text) { Instance().AddLine(text); }

void TDebugLog::AddLine(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  buffer_.AppendLine(text);
}

void TDebugLog::SetEnabled(bool value) {
  std::lock_guard<std::mutex> hold(lock_);
  // A failed write raises before the flag changes, so the log stays on and
  // the next switch-off tries again with everything gathered.
  if (enabled_ && !value) FlushLocked();
  enabled_ = value;
}

void TDebugLog::Flush() {
  std::lock_guard<std::mutex> hold(lock_);
  FlushLocked();
}

void TDebugLog::FlushLocked() {
  // The lock is held through the write: lines logged meanwhile wait and go
  // behind the written ones, and a failed write keeps the buffer whole.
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

bool TDebugLog::Enabled() const {
  std::lock_guard<std::mutex> hold(lock_);
  return enabled_;
}

std::string TDebugLog::Buffered() const {
  std::lock_guard<std::mutex> hold(lock_);
  return buffer_.Bytes();
}

void InitializeDebugLog() {
  std::lock_guard<std::mutex> hold(g_logLock);
  g_log.reset();
}
