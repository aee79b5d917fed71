// The process-wide debug log: an in-memory buffer of lines that is written to
// "mplabTools.log" in the application-data mirror of the IDE's directory when
// logging is switched off.
#pragma once
#include <mutex>
#include <string>

#include "support/Exception.h"
#include "support/LogBuffer.h"

// Raised when the log file cannot be created or written; names the file.
class EDebugLogError : public Exception {
 public:
  using Exception::Exception;
};

// Any thread may log: the IDE can call an export from its progress callback
// while a long export logs on the IDE's thread. One lock keeps the lines whole
// and in the order added, and a write of the file sees a settled buffer.
class TDebugLog {
  // Only Instance() can make the key, so only it makes a log.
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit TDebugLog(Key);

  // The single log, made on first use (empty buffer, disabled).
  static TDebugLog& Instance();
  // Instance().AddLine(text): the entry that the rest of the library calls.
  static void Log(const std::string& text);

  // Appends text and CR LF, whether logging is on or not.
  void AddLine(const std::string& text);
  // Switching off while on writes the file first (Flush); a failed write
  // raises EDebugLogError and leaves the log on with its buffer whole.
  void SetEnabled(bool value);
  // While on: replaces the log file with the buffer, then empties the buffer.
  void Flush();

  bool Enabled() const;
  // A copy of the bytes gathered since the last successful write.
  std::string Buffered() const;

 private:
  void FlushLocked();  // Flush with lock_ held

  mutable std::mutex lock_;  // guards enabled_ and buffer_
  bool enabled_ = false;
  LogBuffer buffer_;
};

// Unit start-up and shut-down, called from the library's entry point.
void InitializeDebugLog();
