// Helpers shared by the tool-API binding tests: the entry-point names in the
// order the binding fetches them, the bound fields by that order, and the
// lines of the debug log.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/DebugLog.h"
#include "tooldriver/ToolApi.h"

namespace tooldrivertest {

inline const std::vector<std::string> kBindingOrder = {
    "DBTInitialize",      "DBTUninitialize",      "DBTLoadFile",   "DBTRun",           "DBTStep",
    "DBTHalt",            "DBTReset",             "DBTGetPC",      "DBTSetPC",         "DBTSetBreakpoint",
    "DBTClearBreakpoint", "DBTReadMemory",        "DBTWriteMemory", "DBTGetMemoryParameters",
    "DBTSetOnHaltCallback", "DBTGetSymbolAddress", "PGMErase",     "PGMBlankCheck",    "PGMVerify"};

// The field of the entry point kBindingOrder[index].
inline void* Field(const TMpLabEntryPoints& ep, size_t index) {
  void* const fields[] = {
      reinterpret_cast<void*>(ep.DBTInitialize),      reinterpret_cast<void*>(ep.DBTUninitialize),
      reinterpret_cast<void*>(ep.DBTLoadFile),        reinterpret_cast<void*>(ep.DBTRun),
      reinterpret_cast<void*>(ep.DBTStep),            reinterpret_cast<void*>(ep.DBTHalt),
      reinterpret_cast<void*>(ep.DBTReset),           reinterpret_cast<void*>(ep.DBTGetPC),
      reinterpret_cast<void*>(ep.DBTSetPC),           reinterpret_cast<void*>(ep.DBTSetBreakpoint),
      reinterpret_cast<void*>(ep.DBTClearBreakpoint), reinterpret_cast<void*>(ep.DBTReadMemory),
      reinterpret_cast<void*>(ep.DBTWriteMemory),     reinterpret_cast<void*>(ep.DBTGetMemoryParameters),
      reinterpret_cast<void*>(ep.DBTSetOnHaltCallback), reinterpret_cast<void*>(ep.DBTGetSymbolAddress),
      reinterpret_cast<void*>(ep.PGMErase),           reinterpret_cast<void*>(ep.PGMBlankCheck),
      reinterpret_cast<void*>(ep.PGMVerify)};
  return fields[index];
}

// The lines logged since `mark` (a length of the log's buffer, see LogMark);
// every one must end with CR LF.
inline std::vector<std::string> LogLinesSince(size_t mark) {
  std::string tail = TDebugLog::Instance().Buffered().substr(mark);
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t eol; (eol = tail.find("\r\n", pos)) != std::string::npos; pos = eol + 2)
    lines.push_back(tail.substr(pos, eol - pos));
  EXPECT_EQ(pos, tail.size()) << "every line ends with CR LF";
  return lines;
}

inline size_t LogMark() { return TDebugLog::Instance().Buffered().size(); }

}  // namespace tooldrivertest
