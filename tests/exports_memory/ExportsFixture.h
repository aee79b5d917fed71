// Shared fixture of the memory and programming export tests: one deliverable
// loaded by the register-convention test host, as the IDE loads it, against
// the simulated vendor DLL of its tool.
//
// Each deliverable's tests run as their own program in a folder of their own
// (named after the deliverable), which holds a "dll" folder and so is the
// IDE's base directory: the device database ("devices5.dat", the simulated
// parts) and the IDE's settings file lie there, and the debug log goes to its
// application-data mirror.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/PathText.h"
#include "support/IdeDirectories.h"
#include "tests/host/Host.h"
#include "tests/host/HostTestSupport.h"
#include "tests/host/PartDatabase.h"
#include "tests/simulator/SimControl.hpp"

#ifndef TB_DELIVERABLES_REL
#define TB_DELIVERABLES_REL "../../../deliverables"
#endif

namespace exptest {

using tbhost::CallResult;
using tbhost::ErrMsgBuffer;
using tbhost::ShortString;
using tbhost::Slot;
using tbhost::Slots;

struct Deliverable {
  const char* name;        // the DLL's base name; also the folder of this program
  const char* vendorFile;  // the vendor DLL it loads
  const char* toolName;    // DBG_NAME, the section of the IDE's settings file
  bool verifies;           // false: verification is refused with refusalText
  const char* refusalText;
};

inline const Deliverable kDeliverables[] = {
    {"toolbridge_a", "ICD2API.dll", "MPLAB ICD2", false, "ICD2 does not support this operation."},
    {"toolbridge_b", "ICD3API.dll", "MPLAB ICD3", true, ""},
    {"toolbridge_c", "RealICEAPI.dll", "MPLAB REAL ICE", true, ""},
};

// The deliverable whose folder this program runs from.
inline const Deliverable& ThisDeliverable() {
  std::string dir = tbhost::ProgramDir();
  dir.pop_back();
  const std::string folder = dir.substr(dir.find_last_of('\\') + 1);
  for (const Deliverable& d : kDeliverables)
    if (folder == d.name) return d;
  throw std::runtime_error("this program runs from " + folder + ", which names no deliverable");
}

// A path relative to this program's folder, in Windows form.
inline std::string Beside(const std::string& relative) {
  std::string rel = relative;
  for (char& c : rel)
    if (c == '/') c = '\\';
  return tbhost::ProgramDir() + rel;
}

inline std::string DllPath() { return Beside(std::string(TB_DELIVERABLES_REL) + "/" + ThisDeliverable().name + ".dll"); }
inline std::string SettingsFilePath() { return Beside("ide_settings.ini"); }
inline std::string OutputDir() { return Beside("out\\"); }
// The sample hex file of a part, shipped in the repository.
inline std::string SamplePath(const std::string& part) {
  return std::string(TB_SAMPLE_DIR) + "\\sample_" + part + ".hex";
}

constexpr const char* kBusyText = "Cannot perform command, the ICD is still executing the last command: ";
constexpr const char* kOpenFailedText = "unable to open device: ";

// The loaded deliverable and the simulator, kept across the tests of the
// program; Reload gives the library its load-time state again.
class Library {
 public:
  static Library& Get() {
    static Library library;
    return library;
  }

  const toolsim::SimControl& Sim() const { return *sim_; }
  tbhost::Host& Dll() { return *host_; }

  // Frees the deliverable (its device's release waits one second when the
  // tool interface made one) and loads it again: nothing known, nothing
  // connected. The device database is chosen as the IDE's start does.
  // The IDE disconnects first: a session still open would be ended by the
  // library's unload, inside the system's loader lock, where the tool's own
  // threads cannot end.
  void Reload() {
    Unload();
    sim_->Reset();
    host_ = std::make_unique<tbhost::Host>(DllPath(), tbhost::FailTest());
    Expect("DBG_SET_DIRECTORY", {});
    StartLog();
  }

  // DBG_ESTABLISH_COMMUNICATION with the IDE's settings file (part
  // PIC16F877A, taken when no part is known yet).
  void Connect() {
    ShortString path(SettingsFilePath());
    ErrMsgBuffer err;
    Slots slots{path.Address()};
    err.AppendTo(slots);
    const CallResult r = host_->Call("DBG_ESTABLISH_COMMUNICATION", slots);
    ASSERT_FALSE(r.raised) << r.message;
    ASSERT_EQ(r.al(), 1) << "DBG_ESTABLISH_COMMUNICATION: " << err.Text();
  }

  // The IDE's DBG_SET_TARGET_MODE with the part's record (mode 0: debugger):
  // an open session ends and the next operation opens one for the part.
  void SetTarget(const TChipRecord& record, uint8_t mode = 0) {
    uint8_t block[16] = {};
    const uint32_t address = Slot(record.Bytes.data());
    std::memcpy(block + 4, &address, sizeof address);
    block[12] = mode;
    ErrMsgBuffer err;
    Slots slots{Slot(block)};
    err.AppendTo(slots);
    const CallResult r = host_->Call("DBG_SET_TARGET_MODE", slots);
    ASSERT_FALSE(r.raised) << r.message;
    ASSERT_EQ(r.al(), 1);
  }

  // The lines logged since the last call (the log is switched off, which
  // writes "mplabTools.log", read, and switched on again).
  std::vector<std::string> TakeLog() {
    Expect("DBG_FINISHLOG", {});
    std::vector<std::string> lines;
    const std::string text = platform::ReadWholeFile(LogPath()).value_or("");
    std::size_t from = 0;
    while (from < text.size()) {
      const std::size_t end = text.find("\r\n", from);
      if (end == std::string::npos) break;
      const std::string line = text.substr(from, end - from);
      if (line != "Start Log" && line != "End Log") lines.push_back(line);  // the switches' own lines
      from = end + 2;
    }
    StartLog();
    return lines;
  }

  int32_t Lock() { return static_cast<int32_t>(host_->Call("DBG_LOCK").eax); }

 private:
  Library() {
    ide_dirs::InitializeIdeDirectories();  // the lookup the library makes for this same program
    platform::ForceDirectories(OutputDir());
    if (!tbhost::WritePartDatabase(ide_dirs::GetUtilDir() + "devices5.dat"))
      throw std::runtime_error("cannot write the device database in " + ide_dirs::GetUtilDir());
    const std::string ini = "[Target.Information]\r\nDevice.Name=PIC16F877A\r\n";
    if (platform::WriteWholeFile(SettingsFilePath(), ini.data(), ini.size()) != platform::WriteResult::Ok)
      throw std::runtime_error("cannot write " + SettingsFilePath());
    sim_ = std::make_unique<toolsim::SimControl>(toolsim::SimulatorPath("full", ThisDeliverable().vendorFile));
    Reload();
  }

  // At the program's end too: the session is ended before the unload.
  ~Library() { Unload(); }

  void Unload() {
    if (!host_) return;
    ErrMsgBuffer err;
    Slots slots;
    err.AppendTo(slots);
    host_->Call("DBG_DISCONNECT", slots);
    host_.reset();
  }

  static std::string LogPath() {
    return platform::IncludeTrailingBackslash(platform::ExtractFilePath(ide_dirs::GetErrorTxtPath())) +
           "mplabTools.log";
  }
  void StartLog() {
    Expect("DBG_STARTLOG", {});
  }
  void Expect(const char* name, const Slots& slots) {
    const CallResult r = host_->Call(name, slots);
    if (r.raised || r.al() != 1) ADD_FAILURE() << name << ": " << r.Describe();
  }

  std::unique_ptr<toolsim::SimControl> sim_;
  std::unique_ptr<tbhost::Host> host_;
};

// Every test starts from a blank simulated target of its part, the tool
// interface connected and no session open, an empty journal and an empty log.
class ExportsTest : public ::testing::Test {
 protected:
  static Library& Lib() { return Library::Get(); }
  static const toolsim::SimControl& Sim() { return Lib().Sim(); }
  static tbhost::Host& Dll() { return Lib().Dll(); }
  static const Deliverable& Tool() { return ThisDeliverable(); }

  // Connected, the part's record set as the IDE's target, blank target.
  void UsePart(const std::string& part) {
    Lib().Connect();
    Lib().SetTarget(tbhost::PartRecord(part));
    Sim().Reset();
    ASSERT_EQ(Sim().SelectPart(part), 0) << part;
    Lib().TakeLog();
  }
  // The library as loaded, the IDE's settings never applied.
  void Unconnected() {
    Lib().Reload();
    Lib().TakeLog();
  }

  CallResult Call(const std::string& name, const Slots& slots) { return Dll().Call(name, slots); }
  // The number of bytes the tool moved for a journal record of a transfer.
  static uint32_t Done(const toolsim::JournalEntry& e) { return e.outs.empty() ? 0 : e.outs[0]; }
};

}  // namespace exptest
