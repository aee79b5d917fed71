// tbhost: a command-line stand-in for the IDE. It loads one deliverable and
// runs a short session of commands against it through the register-
// convention thunk.
//
//   tbhost <dll> <command>...
//
// Its own commands are in kUsage below, the families' in their help texts
// (HostCommands.h); tbhost without arguments prints them all.
// Exit status: 0 when every command worked; 1 when a call broke the calling
// convention, raised an exception or could not be made; 2 on a usage error.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/PathText.h"
#include "support/IdeDirectories.h"
#include "tests/host/Host.h"
#include "tests/host/HostCommands.h"

namespace {

const char kUsage[] = R"(usage: tbhost <dll> <command>...
Commands run in order; the DLL is loaded before the first command that needs
it, so "setenv" before that changes what the DLL sees at load. Each answer is
printed as the IDE would see it; a failed command prints "FAILED:" and makes
the exit status 1.
Frame:
  setenv NAME=VALUE   sets a variable of this process
  load | unload       loads the DLL now / frees it
  name                the loaded DLL's file name and full path
  version             DBG_DLL_VERSION
  lock                DBG_LOCK
  startlog | finishlog | addlogmsg
                      DBG_STARTLOG / DBG_FINISHLOG / DBG_ADD_LOG_MSG
  mkmirror            creates the application-data mirror of the IDE's
                      directory, where the log is written (as the IDE's
                      first DBG_SET_DIRECTORY does)
  logpath             where "mplabTools.log" is written, and whether it is there
  clearlog            deletes that file, so that what follows shows this session's
  showlog             prints that file
  call NAME [slot...] | callord ORDINAL [slot...]
                      any export; slots in decimal or 0x hex
)";

int g_status = 0;

void Fail(const std::string& what) {
  std::printf("  FAILED: %s\n", what.c_str());
  g_status = 1;
}

std::string LogFilePath() {
  return platform::IncludeTrailingBackslash(platform::ExtractFilePath(ide_dirs::GetErrorTxtPath())) +
         "mplabTools.log";
}

uint32_t ParseSlot(const std::string& text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0)); }

class Session : public tbhost::CommandContext {
 public:
  explicit Session(std::string dll) : dll_(std::move(dll)) {}

  tbhost::Host& Dll() override {
    if (!host_) {
      host_ = std::make_unique<tbhost::Host>(dll_, [](const std::string& what) { ::Fail(what); });
      std::printf("loaded %s\n", dll_.c_str());
    }
    return *host_;
  }
  void Unload() {
    host_.reset();
    std::printf("unloaded %s\n", dll_.c_str());
  }
  const std::string& DllPath() const { return dll_; }

  void Fail(const std::string& what) override { ::Fail(what); }
  void Print(const std::string& what, const std::string& value) override {
    std::printf("%-16s %s\n", what.c_str(), value.c_str());
  }
  // Reports a call and counts a raised exception as a failure.
  void Show(const std::string& what, const tbhost::CallResult& r, const std::string& value) override {
    if (r.missing) return;  // already reported
    if (r.raised) {
      Fail(what + " " + r.Describe());
      return;
    }
    std::printf("%-16s %s\n", what.c_str(), value.c_str());
  }

 private:
  std::string dll_;
  std::unique_ptr<tbhost::Host> host_;
};

// The command families beyond the frame's own commands, tried in turn.
const tbhost::CommandFamily kFamilies[] = {tbhost::RunDebugCommand, tbhost::RunProgrammingCommand};

bool Run(Session& s, const std::vector<std::string>& args, size_t& i) {
  for (tbhost::CommandFamily family : kFamilies) {
    if (family(s, args, i)) return true;
  }
  const std::string cmd = args[i++];
  auto boolean = [](const tbhost::CallResult& r) { return std::string(r.al() ? "True" : "False"); };
  if (cmd == "setenv") {
    if (i >= args.size() || args[i].find('=') == std::string::npos) return false;
    const std::string assignment = args[i++];
    const size_t eq = assignment.find('=');
    SetEnvironmentVariableA(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str());
    std::printf("%-16s %s\n", "setenv", assignment.c_str());
  } else if (cmd == "load") {
    s.Dll();
  } else if (cmd == "unload") {
    s.Unload();
  } else if (cmd == "name") {
    const std::string p = s.Dll().LoadedPath();
    std::printf("%-16s %s (%s)\n", "name", p.substr(p.find_last_of('\\') + 1).c_str(), p.c_str());
  } else if (cmd == "version") {
    tbhost::ShortString result;
    tbhost::CallResult r = s.Dll().CallForShortString("DBG_DLL_VERSION", {}, result);
    s.Show("DBG_DLL_VERSION", r, "\"" + result.Text() + "\"");
  } else if (cmd == "lock") {
    tbhost::CallResult r = s.Dll().Call("DBG_LOCK");
    s.Show("DBG_LOCK", r, std::to_string(static_cast<int32_t>(r.eax)));
  } else if (cmd == "startlog") {
    tbhost::CallResult r = s.Dll().Call("DBG_STARTLOG");
    s.Show("DBG_STARTLOG", r, boolean(r));
  } else if (cmd == "finishlog") {
    tbhost::CallResult r = s.Dll().Call("DBG_FINISHLOG");
    s.Show("DBG_FINISHLOG", r, boolean(r));
  } else if (cmd == "addlogmsg") {
    tbhost::CallResult r = s.Dll().Call("DBG_ADD_LOG_MSG");
    s.Show("DBG_ADD_LOG_MSG", r, "done");
  } else if (cmd == "mkmirror") {
    const std::string dir = ide_dirs::GetAppDataMirrorDir();
    if (!platform::ForceDirectories(dir)) Fail("cannot create " + dir);
    std::printf("%-16s %s\n", "mirror", dir.c_str());
  } else if (cmd == "logpath") {
    const std::string path = LogFilePath();
    const bool there = platform::FileExists(path);
    std::printf("%-16s %s (%s)\n", "log file", path.c_str(), there ? "written" : "not there");
  } else if (cmd == "clearlog") {
    platform::DeleteFileAt(LogFilePath());
    std::printf("%-16s %s\n", "log cleared", LogFilePath().c_str());
  } else if (cmd == "showlog") {
    auto text = platform::ReadWholeFile(LogFilePath());
    if (!text) {
      Fail("no log file at " + LogFilePath());
    } else {
      std::printf("---- mplabTools.log (%u bytes)\n%s----\n", static_cast<unsigned>(text->size()), text->c_str());
    }
  } else if (cmd == "call" || cmd == "callord") {
    if (i >= args.size()) return false;
    const std::string target = args[i++];
    tbhost::Slots slots;
    while (i < args.size() && !args[i].empty() && (std::isdigit(static_cast<unsigned char>(args[i][0])) != 0))
      slots.push_back(ParseSlot(args[i++]));
    tbhost::CallResult r = cmd == "call" ? s.Dll().Call(target, slots)
                                         : s.Dll().CallOrdinal(static_cast<uint16_t>(ParseSlot(target)), slots);
    s.Show(target, r, r.Describe());
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("%s%s%s", kUsage, tbhost::kDebugCommandHelp, tbhost::kProgrammingCommandHelp);
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: tbhost <dll> <command>... (tbhost without arguments lists the commands)\n");
    return 2;
  }
  // The same directory lookup as the DLL's, for the same host program.
  ide_dirs::InitializeIdeDirectories();
  const std::vector<std::string> args(argv + 2, argv + argc);
  Session session(argv[1]);
  try {
    for (size_t i = 0; i < args.size();) {
      const std::string cmd = args[i];
      if (!Run(session, args, i)) {
        std::fprintf(stderr, "tbhost: bad command near \"%s\" (tbhost without arguments lists the commands)\n",
                     cmd.c_str());
        return 2;
      }
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return g_status;
}
