// tbhost's command families. tbhost.cpp runs the frame's own commands and
// hands every other command to the families in turn; each family lives in a
// file of its own (DebugCommands.cpp: the debugging session;
// ProgrammingCommands.cpp: programming the target) and lists its commands in
// its help text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Modules.h"
#include "tests/host/Host.h"

namespace tbhost {

// What a command needs of the running session.
class CommandContext {
 public:
  // The deliverable, loaded on first use.
  virtual Host& Dll() = 0;
  // Reports a failed command; the exit status becomes 1.
  virtual void Fail(const std::string& what) = 0;
  // Prints one answer: the step's name, then its value.
  virtual void Print(const std::string& what, const std::string& value) = 0;
  // Prints a call's answer; a raised exception counts as a failure.
  virtual void Show(const std::string& what, const CallResult& r, const std::string& value) = 0;

 protected:
  ~CommandContext() = default;
};

// Runs args[i] when it names one of the family's commands: i moves past the
// command and its arguments, and the answer is true. False (i unchanged) when
// the command is not the family's; a command of the family with bad arguments
// answers true after a Fail.
using CommandFamily = bool (*)(CommandContext& context, const std::vector<std::string>& args, std::size_t& i);

bool RunDebugCommand(CommandContext& context, const std::vector<std::string>& args, std::size_t& i);
bool RunProgrammingCommand(CommandContext& context, const std::vector<std::string>& args, std::size_t& i);

// Each family's commands, as tbhost without arguments lists them.
extern const char kDebugCommandHelp[];
extern const char kProgrammingCommandHelp[];

// The vendor DLL stand-in that the "tool" command loaded, or nullptr.
platform::ModuleHandle ToolModule();

// Helpers for the families' answers.
std::string BooleanText(const CallResult& r);
std::string HexText(uint32_t value);
// " ErrMsg=\"...\"" when the export wrote the error text, else empty.
std::string ErrMsgText(const ErrMsgBuffer& err);
// A number argument in decimal or 0x hex; false when it is not one.
bool ParseNumber(const std::string& text, uint32_t& value);
// A command's arguments: the next n words (i moves past them), or a Fail.
bool TakeArguments(CommandContext& c, const std::string& cmd, const std::vector<std::string>& args, std::size_t& i,
                   std::size_t n, std::vector<std::string>& out);
// A number argument, or a Fail.
bool TakeNumber(CommandContext& c, const std::string& cmd, const std::string& text, uint32_t& value);

}  // namespace tbhost
