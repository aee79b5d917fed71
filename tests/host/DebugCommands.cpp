// tbhost's debugging-session commands: the session exports and the execution
// and breakpoint exports, each answer printed as the IDE would see it.
// Its commands are listed in kDebugCommandHelp below (tbhost without
// arguments prints every command).
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/ShellFolders.h"
#include "tests/host/HostCommands.h"

namespace tbhost {

const char kDebugCommandHelp[] = R"(Debugging session:
  tool FILE           loads the vendor DLL that stands in for the tool (the
                      simulated vendor DLL) by its path, so that the
                      deliverable's load by bare name gets this one
  toolfolder          creates the tool's settings folder ("microchip" in
                      the user's application-data folder), as the tool's
                      installation does
  toolname            DBG_NAME
  setdir              DBG_SET_DIRECTORY
  connect FILE        DBG_ESTABLISH_COMMUNICATION with the IDE's settings
                      file (its full path, as the IDE passes it)
  target PART [MODE]  DBG_SET_TARGET_MODE with a device record naming the
                      part; mode 1 = programmer, else debugger (default 0)
  options             DBG_GET_OPTIONS: the count and each option line
  targetname          DBG_GET_TARGET_NAME
  setbreak ADDR | clearbreak ADDR
                      DBG_SET_BREAK / DBG_CLEAR_BREAK (0xFFFFFFFF: all)
  go                  DBG_GO2: runs and waits for the halt; the program
                      counter and the IDE's halt reason ("not given" when
                      the export left them alone)
  step                DBG_STEP: one instruction; the program counter after it
  run | halt | stop | reset
                      DBG_RUN / DBG_HALT / DBG_STOP / DBG_RESET
  disconnect          DBG_DISCONNECT
)";

namespace {

// tbhost fills each value that an export is to give with one that the export
// never gives, so that a value the export left alone shows as "not given"
// rather than as a value: a halt reason is 0 to 2, and no program counter
// reaches 0xFFFFFFFE (0xFFFFFFFF stands for one that cannot be read).
constexpr uint8_t kReasonNotGiven = 0xFF;
constexpr uint32_t kPcNotGiven = 0xFFFFFFFE;
const char kNotGiven[] = "not given";

std::string PcText(uint32_t pc) { return pc == kPcNotGiven ? kNotGiven : HexText(pc); }

// The IDE's halt-reason codes.
std::string ReasonText(uint8_t reason) {
  if (reason == kReasonNotGiven) return kNotGiven;
  switch (reason) {
    case 0:
      return "0 (halted)";
    case 1:
      return "1 (breakpoint)";
    case 2:
      return "2 (watchdog)";
    default:
      return std::to_string(reason);
  }
}

// Export(ErrMsg) -> Boolean.
void CallWithErrMsg(CommandContext& c, const char* name) {
  ErrMsgBuffer err;
  Slots slots;
  err.AppendTo(slots);
  const CallResult r = c.Dll().Call(name, slots);
  c.Show(name, r, BooleanText(r) + ErrMsgText(err));
}

// The vendor DLL stand-in stays loaded until tbhost ends.
platform::ModuleHandle g_tool = nullptr;

}  // namespace

platform::ModuleHandle ToolModule() { return g_tool; }

namespace {

void LoadTool(CommandContext& c, const std::string& file) {
  const std::string path = platform::LongPathName(file);
  g_tool = platform::LoadLibraryNamed(path);
  if (!g_tool) {
    c.Fail("cannot load the tool's DLL " + path);
    return;
  }
  c.Print("tool", path);
}

void MakeToolFolder(CommandContext& c) {
  const auto appData = platform::ShellFolderPath(platform::kCsidlAppData);
  if (!appData) {
    c.Fail("the user's application-data folder is not known");
    return;
  }
  const std::string folder = *appData + "\\microchip\\";
  if (!platform::ForceDirectories(folder)) c.Fail("cannot create " + folder);
  c.Print("tool folder", folder);
}

void Connect(CommandContext& c, const std::string& file) {
  const ShortString path(platform::LongPathName(file));
  ErrMsgBuffer err;
  Slots slots{path.Address()};
  err.AppendTo(slots);
  const CallResult r = c.Dll().Call("DBG_ESTABLISH_COMMUNICATION", slots);
  c.Show("DBG_ESTABLISH_COMMUNICATION", r, BooleanText(r) + " (" + path.Text() + ")" + ErrMsgText(err));
}

void SetTarget(CommandContext& c, const std::string& part, uint32_t mode) {
  // The IDE's device record: the part name as a short string at its start.
  std::vector<uint8_t> record(4096, 0);
  const std::size_t n = part.size() < 32 ? part.size() : 32;
  record[0] = static_cast<uint8_t>(n);
  std::memcpy(&record[1], part.data(), n);
  std::array<uint8_t, 16> block{};
  const uint32_t address = Slot(record.data());
  std::memcpy(&block[4], &address, 4);
  block[12] = static_cast<uint8_t>(mode);
  ErrMsgBuffer err;
  Slots slots{Slot(block.data())};
  err.AppendTo(slots);
  const CallResult r = c.Dll().Call("DBG_SET_TARGET_MODE", slots);
  c.Show("DBG_SET_TARGET_MODE", r,
         BooleanText(r) + " (" + part + (mode == 1 ? ", programmer" : ", debugger") + ")" + ErrMsgText(err));
}

void Options(CommandContext& c) {
  std::vector<uint8_t> block(65536, 0);
  int32_t count = 0;
  const CallResult r = c.Dll().Call("DBG_GET_OPTIONS", {Slot(block.data()), Slot(&count)});
  c.Show("DBG_GET_OPTIONS", r, BooleanText(r) + " count=" + std::to_string(count));
  if (r.raised) return;
  for (int32_t k = 0; k < count && k < 256; ++k) {
    const uint8_t* entry = &block[static_cast<std::size_t>(k) * 256];
    c.Print("  option " + std::to_string(k), std::string(reinterpret_cast<const char*>(entry + 1), entry[0]));
  }
}

void TargetName(CommandContext& c) {
  ShortString name;
  ErrMsgBuffer err;
  Slots slots{name.Address(), 255, 0};
  err.AppendTo(slots);
  const CallResult r = c.Dll().Call("DBG_GET_TARGET_NAME", slots);
  c.Show("DBG_GET_TARGET_NAME", r, BooleanText(r) + " \"" + name.Text() + "\"" + ErrMsgText(err));
}

void Breakpoint(CommandContext& c, const char* name, uint32_t address) {
  ErrMsgBuffer err;
  Slots slots{address};
  err.AppendTo(slots);
  const CallResult r = c.Dll().Call(name, slots);
  c.Show(name, r, BooleanText(r) + " at " + HexText(address) + ErrMsgText(err));
}

void Go(CommandContext& c) {
  uint32_t pc = kPcNotGiven;
  uint8_t reason = kReasonNotGiven, reserved = 0;
  ErrMsgBuffer err;
  Slots slots{Slot(&pc), Slot(&reserved), Slot(&reason)};
  err.AppendTo(slots);
  slots.push_back(1);
  const CallResult r = c.Dll().Call("DBG_GO2", slots);
  c.Show("DBG_GO2", r, BooleanText(r) + " PC=" + PcText(pc) + " Reason=" + ReasonText(reason) + ErrMsgText(err));
}

void Step(CommandContext& c) {
  uint32_t pc = kPcNotGiven;
  uint8_t marker = 1;
  ErrMsgBuffer err;
  Slots slots{Slot(&pc), Slot(&marker), 1};
  err.AppendTo(slots);
  const CallResult r = c.Dll().Call("DBG_STEP", slots);
  c.Show("DBG_STEP", r, BooleanText(r) + " PC=" + PcText(pc) + ErrMsgText(err));
}

}  // namespace

bool RunDebugCommand(CommandContext& c, const std::vector<std::string>& args, std::size_t& i) {
  const std::string cmd = args[i];
  std::size_t next = i + 1;
  std::vector<std::string> a;
  uint32_t number = 0;
  if (cmd == "tool") {
    if (TakeArguments(c, cmd, args, next, 1, a)) LoadTool(c, a[0]);
  } else if (cmd == "toolfolder") {
    MakeToolFolder(c);
  } else if (cmd == "toolname") {
    ShortString name;
    const CallResult r = c.Dll().CallForShortString("DBG_NAME", {}, name);
    c.Show("DBG_NAME", r, "\"" + name.Text() + "\"");
  } else if (cmd == "setdir") {
    const CallResult r = c.Dll().Call("DBG_SET_DIRECTORY");
    c.Show("DBG_SET_DIRECTORY", r, BooleanText(r));
  } else if (cmd == "connect") {
    if (TakeArguments(c, cmd, args, next, 1, a)) Connect(c, a[0]);
  } else if (cmd == "target") {
    if (TakeArguments(c, cmd, args, next, 1, a)) {
      uint32_t mode = 0;
      if (next < args.size() && ParseNumber(args[next], mode)) ++next;
      SetTarget(c, a[0], mode);
    }
  } else if (cmd == "options") {
    Options(c);
  } else if (cmd == "targetname") {
    TargetName(c);
  } else if (cmd == "setbreak" || cmd == "clearbreak") {
    if (TakeArguments(c, cmd, args, next, 1, a) && TakeNumber(c, cmd, a[0], number))
      Breakpoint(c, cmd == "setbreak" ? "DBG_SET_BREAK" : "DBG_CLEAR_BREAK", number);
  } else if (cmd == "go") {
    Go(c);
  } else if (cmd == "step") {
    Step(c);
  } else if (cmd == "run") {
    CallWithErrMsg(c, "DBG_RUN");
  } else if (cmd == "halt") {
    CallWithErrMsg(c, "DBG_HALT");
  } else if (cmd == "stop") {
    CallWithErrMsg(c, "DBG_STOP");
  } else if (cmd == "reset") {
    CallWithErrMsg(c, "DBG_RESET");
  } else if (cmd == "disconnect") {
    CallWithErrMsg(c, "DBG_DISCONNECT");
  } else {
    return false;
  }
  i = next;
  return true;
}

}  // namespace tbhost
