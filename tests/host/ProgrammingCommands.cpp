// tbhost's programming commands: the programming and memory access exports,
// each answer printed as the IDE would see it. The long commands (download,
// verify, blank check, upload) pass a progress callback that prints every
// report as it arrives, from the library's progress thread.
// Its commands are listed in kProgrammingCommandHelp below (tbhost without
// arguments prints every command).
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbginterface/RegisterConvention.h"
#include "platform/Files.h"
#include "support/IdeDirectories.h"
#include "tests/host/HostCommands.h"
#include "tests/host/PartDatabase.h"

namespace tbhost {

// Nothing ties this text to the dispatch: a new command needs a line here and a branch in
// RunProgrammingCommand.
const char kProgrammingCommandHelp[] = R"(Programming the target:
  devices             writes the IDE's device database with the simulated
                      tool's parts ("devices5.dat" in the IDE's
                      application-data directory, as the IDE installs it),
                      so that an upload finds its part's HEX layout
  slow ENTRY MS       the simulated tool takes MS milliseconds for its next
                      call of ENTRY (a vendor entry point), as a real tool
                      takes seconds to program; needs "tool" first
  download FILE       DBG_DOWNLOAD_TO_TARGET: programs the hex file
  verify FILE         DBG_VERIFY_HEX_FILE, then the verification results
                      and, when the verification ran, what they mean: no
                      result line when the target matches the file
  blank               DBG_VERIFY_BLANK (True also when the target is not
                      blank), then the verification results and what they
                      mean: the result line when the target is not blank
  results             DBG_GET_VERIFICATION_RESULTS: the length, then the text
  erase               DBG_ERASE_CHIP
  upload FILE         DBG_UPLOAD_FROM_TARGET: the target's memories as an
                      Intel HEX file
  readrom ADDR WORDS  DBG_READ_ROM: program memory, in words of two bytes
  readeeprom ADDR N | readram ADDR N
                      DBG_READ_EEPROM / DBG_READ_RAM: N bytes
  deviceid            DBG_READ_DEVICE_ID
)";

namespace {

// The IDE's progress callback: prints each report on arrival.
TB_REGISTER void PrintProgress(uint32_t /*progress*/, uint32_t /*value*/, uint32_t text) {
  // The text is length-prefixed: byte 0 holds the count and the characters start at byte 1. The
  // precision in the format bounds the print, so no terminator is needed.
  const auto* status = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(text));
  if (!status) return;
  std::printf("  progress         %.*s\n", static_cast<int>(status[0]), reinterpret_cast<const char*>(status + 1));
  // Without the flush a redirected stdout would hold the reports back until its buffer fills, and
  // they would no longer appear while the export is still running.
  std::fflush(stdout);
}
// The callback travels as a plain 32-bit slot, so the compiler cannot compare its signature with
// what the export calls. PrintProgress must keep its calling convention and its three arguments.
const uint32_t kProgress = Slot(reinterpret_cast<const void*>(&PrintProgress));

// Two digits per byte, with a blank before each but the first: 0x0A, 0xFF gives "0A FF". The
// longest piece, a blank and two digits, fills byte[4] exactly with its terminator.
std::string Bytes(const uint8_t* data, std::size_t n) {
  std::string text;
  char byte[4];
  for (std::size_t k = 0; k < n; ++k) {
    std::snprintf(byte, sizeof byte, k ? " %02X" : "%02X", data[k]);
    text += byte;
  }
  return text;
}

void WriteDevices(CommandContext& c) {
  const std::string path = ide_dirs::GetAppDataDir() + "devices5.dat";
  if (!WritePartDatabase(path)) {
    c.Fail("cannot write " + path);
    return;
  }
  std::string parts;
  for (const DatabasePart& p : kDatabaseParts) parts += std::string(parts.empty() ? "" : ", ") + p.name;
  c.Print("devices", path + " (" + parts + ")");
}

void Slow(CommandContext& c, const std::string& entry, uint32_t ms) {
  using SetNextDelay = int32_t(__cdecl*)(const char*, uint32_t);
  const auto setDelay = reinterpret_cast<SetNextDelay>(platform::GetProcAddressOf(ToolModule(), "SimSetNextDelayMs"));
  // setDelay runs only after the module and the entry are known to exist; a nonzero answer from it
  // counts as a failure too.
  if (!ToolModule() || !setDelay || setDelay(entry.c_str(), ms) != 0) {
    c.Fail("the simulated tool cannot slow down " + entry);
    return;
  }
  c.Print("slow", entry + " takes " + std::to_string(ms) + " ms");
}

// The length of the results' text, or -1 when it could not be had.
int32_t Results(CommandContext& c) {
  // Starting at -1 tells a length that was never written from 0, which is a valid empty result.
  int32_t length = -1;
  // Length first, then the text.
  CallResult r = c.Dll().Call("DBG_GET_VERIFICATION_RESULTS", {0, 0, Slot(&length), 0});
  // A False answer alone does not stop here; only an exception or a length that is still negative
  // does.
  if (r.raised || length < 0) {
    c.Show("DBG_GET_VERIFICATION_RESULTS", r, BooleanText(r));
    return -1;
  }
  // The extra byte keeps the vector non-empty at length 0, so the second call passes a real buffer
  // address, unlike the null of the length query.
  std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
  r = c.Dll().Call("DBG_GET_VERIFICATION_RESULTS",
                   {Slot(text.data()), static_cast<uint32_t>(length), Slot(&length), 0});
  std::string shown(text.data(), static_cast<std::size_t>(length));
  // Line ends and TABs made visible.
  for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, "<CR><LF>");
  // The replacement contains no TAB, so searching from the start again comes to an end. The
  // line-end loop above relies on the same property.
  for (std::size_t at; (at = shown.find('\t')) != std::string::npos;) shown.replace(at, 1, "<TAB>");
  c.Show("DBG_GET_VERIFICATION_RESULTS", r,
         BooleanText(r) + " length=" + std::to_string(length) + (length ? " \"" + shown + "\"" : std::string()));
  // Here r is the second call: an exception while fetching the text also gives -1, which keeps
  // ResultMeaning silent.
  return r.raised ? -1 : length;
}

// What the results say after a check that ran: the check leaves its one
// result line when it found a difference, and none otherwise.
void ResultMeaning(CommandContext& c, const char* what, int32_t length, const char* same, const char* differs) {
  if (length < 0) return;
  c.Print(what, length == 0 ? std::string(same) + " (no result line)" : std::string(differs) + " (the result line)");
}

// FileName, Callback, ErrMsg: verify and upload. The export's answer.
bool WithFile(CommandContext& c, const char* name, const std::string& file) {
  // The slot carries only the address of this buffer, so path must live until the call returns. It
  // is also what gets printed, showing the name as the export received it.
  const ShortString path(platform::LongPathName(file));
  ErrMsgBuffer err;
  Slots slots{path.Address(), kProgress};
  err.AppendTo(slots);
  const CallResult r = c.Dll().Call(name, slots);
  c.Show(name, r, BooleanText(r) + " (" + path.Text() + ")" + ErrMsgText(err));
  // After an exception EAX holds no answer, so raised is tested before AL.
  return !r.raised && r.al();
}

void Download(CommandContext& c, const std::string& file) {
  const ShortString path(platform::LongPathName(file));
  ErrMsgBuffer err;
  // Unlike the exports served by WithFile, this one has a slot between the file name and the
  // callback, passed as 0. With the error text that makes five slots.
  Slots slots{path.Address(), 0, kProgress};
  err.AppendTo(slots);
  const CallResult r = c.Dll().Call("DBG_DOWNLOAD_TO_TARGET", slots);
  c.Show("DBG_DOWNLOAD_TO_TARGET", r, BooleanText(r) + " (" + path.Text() + ")" + ErrMsgText(err));
}

// The export's answer.
bool Blank(CommandContext& c) {
  ErrMsgBuffer err;
  // Two zero slots come before the callback here; dropping one would shift the callback and the
  // error text to the wrong arguments.
  Slots slots{0, 0, kProgress};
  err.AppendTo(slots);
  const CallResult r = c.Dll().Call("DBG_VERIFY_BLANK", slots);
  c.Show("DBG_VERIFY_BLANK", r, BooleanText(r) + ErrMsgText(err));
  return !r.raised && r.al();
}

void Erase(CommandContext& c) {
  ErrMsgBuffer err;
  Slots slots{0};
  err.AppendTo(slots);
  const CallResult r = c.Dll().Call("DBG_ERASE_CHIP", slots);
  c.Show("DBG_ERASE_CHIP", r, BooleanText(r) + ErrMsgText(err));
}

// A memory read: bytes moved = count * unit; reserved: the export has a
// Reserved slot before the address.
void Read(CommandContext& c, const char* name, bool reserved, uint32_t address, uint32_t count, uint32_t unit) {
  // The export is given count in its own units while the buffer is sized in bytes: 4 words at unit
  // 2 need 8 bytes. Because the buffer starts zeroed, bytes the export leaves unwritten print as
  // 00.
  std::vector<uint8_t> buffer(static_cast<std::size_t>(count) * unit, 0);
  ErrMsgBuffer err;
  Slots slots;
  // The slot order depends on this: with it the address is the second argument, without it the
  // first.
  if (reserved) slots.push_back(0);
  slots.insert(slots.end(), {address, count, Slot(buffer.data())});
  err.AppendTo(slots);
  const CallResult r = c.Dll().Call(name, slots);
  c.Show(name, r,
         BooleanText(r) + " at " + HexText(address) + ": " + Bytes(buffer.data(), buffer.size()) + ErrMsgText(err));
}

void DeviceId(CommandContext& c) {
  // The reply is read as an ID at offset 4, a length byte at 8 and the text from 9. The longest
  // text, 255 characters, ends exactly at 264, so any length byte stays inside the array.
  std::array<uint8_t, 264> reply{};
  const CallResult r = c.Dll().Call("DBG_READ_DEVICE_ID", {0, Slot(reply.data())});
  uint32_t id = 0;
  // Copied bytewise because a byte array promises no alignment for a uint32_t. The low byte comes
  // first: 20 0E 00 00 reads as 0x00000E20.
  std::memcpy(&id, &reply[4], sizeof id);
  const std::string message(reinterpret_cast<const char*>(&reply[9]), reply[8]);
  c.Show("DBG_READ_DEVICE_ID", r, BooleanText(r) + " ID=" + HexText(id) + " Message=\"" + message + "\"");
}

}  // namespace

bool RunProgrammingCommand(CommandContext& c, const std::vector<std::string>& args, std::size_t& i) {
  const std::string cmd = args[i];
  // Arguments are consumed through next, and i is set only at the end, so the unknown-command exit
  // leaves the caller's position as it was.
  std::size_t next = i + 1;
  std::vector<std::string> a;
  uint32_t address = 0, count = 0;
  if (cmd == "devices") {
    WriteDevices(c);
  } else if (cmd == "slow") {
    // The order of the && matters: a[1] may be read only after TakeArguments has succeeded.
    if (TakeArguments(c, cmd, args, next, 2, a) && TakeNumber(c, cmd, a[1], count)) Slow(c, a[0], count);
  } else if (cmd == "download") {
    if (TakeArguments(c, cmd, args, next, 1, a)) Download(c, a[0]);
  } else if (cmd == "verify") {
    if (TakeArguments(c, cmd, args, next, 1, a)) {
      // A refused verification (False) leaves the results of an earlier check.
      const bool ran = WithFile(c, "DBG_VERIFY_HEX_FILE", a[0]);
      const int32_t length = Results(c);
      if (ran) ResultMeaning(c, "  verified", length, "matches the file", "does not match the file");
    }
  } else if (cmd == "blank") {
    // True says only that the check ran; whether the target is blank follows from the length of
    // the results. They are printed even after a failed check, but then without a meaning line.
    const bool ran = Blank(c);
    const int32_t length = Results(c);
    if (ran) ResultMeaning(c, "  blank check", length, "blank", "not blank");
  } else if (cmd == "results") {
    Results(c);
  } else if (cmd == "erase") {
    Erase(c);
  } else if (cmd == "upload") {
    if (TakeArguments(c, cmd, args, next, 1, a)) WithFile(c, "DBG_UPLOAD_FROM_TARGET", a[0]);
  } else if (cmd == "readrom" || cmd == "readeeprom" || cmd == "readram") {
    if (TakeArguments(c, cmd, args, next, 2, a) && TakeNumber(c, cmd, a[0], address) &&
        TakeNumber(c, cmd, a[1], count)) {
      if (cmd == "readrom") {
        // The count is in words here, hence unit 2; the other two reads count bytes.
        Read(c, "DBG_READ_ROM", true, address, count, 2);
      } else if (cmd == "readeeprom") {
        Read(c, "DBG_READ_EEPROM", true, address, count, 1);
      } else {
        Read(c, "DBG_READ_RAM", false, address, count, 1);
      }
    }
  } else if (cmd == "deviceid") {
    DeviceId(c);
  } else {
    return false;
  }
  // Commands with bad arguments also arrive here and answer true, so that no other family is asked
  // about them.
  i = next;
  return true;
}

}  // namespace tbhost
