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

bool TakeArguments(CommandContext& c, const std::string& cmd, const std::vector<std::string>& args, std::size_t& i,
                   std::size_t n, std::vector<std::string>& out) {
  if (i + n > args.size()) {
    c.Fail(cmd + " needs " + std::to_string(n) + " argument(s)");
    i = args.size();
    return false;
  }
  out.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + n));
  i += n;
  return true;
}

bool TakeNumber(CommandContext& c, const std::string& cmd, const std::string& text, uint32_t& value) {
  if (ParseNumber(text, value)) return true;
  c.Fail(cmd + ": not a number: " + text);
  return false;
}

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
