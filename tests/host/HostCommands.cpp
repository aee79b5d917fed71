/*
 * Small helpers with no shared state that turn call results and numbers into printable text and
 * parse number arguments for the command families.
 */
#include "tests/host/HostCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tbhost {

std::string BooleanText(const CallResult& r) { return r.al() ? "True" : "False"; }

std::string HexText(uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(value));
  return buf;
}

std::string ErrMsgText(const ErrMsgBuffer& err) {
  return err.Written() ? " ErrMsg=\"" + err.Text() + "\"" : std::string();
}

// Base 0 picks the radix by prefix: "0x10" gives 16, "010" gives 8; value is unchanged on failure.
bool ParseNumber(const std::string& text, uint32_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFul) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace tbhost
