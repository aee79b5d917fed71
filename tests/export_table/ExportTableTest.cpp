// The whole export table (export_table.txt) against every deliverable, one
// test case per export and DLL, through the test host:
//  - the export is bound by its name and by its ordinal, and both give the
//    same address;
//  - one call with the arguments of its table line leaves ESP and the
//    callee-saved registers as they were (the host's thunk checks that) and
//    raises nothing;
//  - a Boolean result is 0 or 1; a short-string result and every error text
//    keep to the copy rule (nothing written after the copied characters);
//  - no export leaves the busy flag set.
// A case whose export is missing fails with "missing", naming the export and
// its ordinal.
//
// The calls must neither block nor crash. The target is not connected when
// each export runs: the IDE's settings are applied once before the walk (so a
// part name is known and no "Enter Device" box is ever shown) and the
// connection is dropped again, and after every export that may connect or
// open a session the test disconnects. The exports that open a session
// whatever the connection says meet the simulated vendor DLL, whose runs halt
// by themselves.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/host/HostTestSupport.h"
#include "tests/host/ToolSettingsFolder.h"
#include "tests/simulator/SimControl.hpp"

namespace {

using tbhost::CallResult;
using tbhost::ErrMsgBuffer;
using tbhost::Host;
using tbhost::ShortString;
using tbhost::Slot;
using tbhost::Slots;

const char* const kDeliverables[] = {"toolbridge_a", "toolbridge_b", "toolbridge_c"};
constexpr const char* kPartName = "PIC16F877A";

std::string VendorFileOf(const std::string& dll) {
  if (dll == "toolbridge_a") return "ICD2API.dll";
  if (dll == "toolbridge_b") return "ICD3API.dll";
  return "RealICEAPI.dll";
}

// One line of the table.
struct TableEntry {
  uint16_t ordinal = 0;
  std::string name;
  uint32_t stackBytes = 0;
  std::string result;
  std::vector<std::string> parameters;
};

std::vector<TableEntry> ReadTable() {
  std::vector<TableEntry> table;
  std::ifstream in(tbhost::ProgramDir() + "export_table.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    TableEntry e;
    fields >> e.ordinal >> e.name >> e.stackBytes >> e.result;
    for (std::string p; fields >> p;) e.parameters.push_back(p);
    if (!e.name.empty()) table.push_back(e);
  }
  return table;
}

const std::vector<TableEntry>& Table() {
  static const std::vector<TableEntry> table = ReadTable();
  return table;
}

uint32_t SlotsOfParameter(const std::string& kind) { return kind == "err" || kind == "text" ? 2 : 1; }

// The stack bytes that the table's parameters give under the convention.
uint32_t StackBytesOfParameters(const TableEntry& e) {
  uint32_t slots = e.result == "shortstring" ? 1 : 0;
  for (const auto& p : e.parameters) slots += SlotsOfParameter(p);
  return slots > 3 ? (slots - 3) * 4 : 0;
}

// The progress procedure handed to the long exports: the register
// convention, called on the progress thread.
std::atomic<int> g_progressCalls{0};
extern "C" __attribute__((regparm(3), stdcall)) void TableProgress(uint32_t, uint32_t, const uint8_t*) {
  ++g_progressCalls;
}

// One deliverable, loaded once for the whole walk, with its simulated vendor
// DLL and its own folders.
class LoadedDeliverable {
 public:
  explicit LoadedDeliverable(const std::string& dll) {
    work_ = tbhost::ProgramDir() + "table_work\\" + dll + "\\";
    tbhost::RemoveTree(work_);
    platform::ForceDirectories(work_ + "appdata");
    tbhost::UseAppDataMirror(work_ + "appdata\\");
    platform::ForceDirectories(tbhost::ToolSettingsFolder());

    settingsFile_ = work_ + "ide_settings.ini";
    const std::string ini = "[Target.Information]\r\nDevice.Name=" + std::string(kPartName) + "\r\n";
    platform::WriteWholeFile(settingsFile_, ini.data(), ini.size());

    // Loaded first by its path, the simulator is what the deliverable gets
    // when it loads its vendor DLL by the bare name.
    sim_ = std::make_unique<toolsim::SimControl>(toolsim::SimulatorPath("full", VendorFileOf(dll)));
    sim_->Reset();
    sim_->SetRunTimeMs(50);
    host_ = std::make_unique<Host>(tbhost::ProgramDir() + dll + ".dll", tbhost::FailTest());
    ApplySettingsOnce();
  }

  // A session still open is ended before the library unloads.
  ~LoadedDeliverable() { Disconnect(); }

  Host& host() { return *host_; }
  const std::string& SettingsFile() const { return settingsFile_; }
  std::string AbsentHexFile() const { return work_ + "absent.hex"; }
  bool PartNameKnown() const { return partNameKnown_; }

  // Back to "not connected, no session", when the deliverable can say so.
  void Disconnect() {
    if (!host_->Proc("DBG_DISCONNECT")) return;
    ErrMsgBuffer err;
    Slots slots;
    err.AppendTo(slots);
    host_->Call("DBG_DISCONNECT", slots);
  }

 private:
  // The part name comes from the IDE's settings file; the connection is
  // dropped again at once (the part name stays).
  void ApplySettingsOnce() {
    if (!host_->Proc("DBG_ESTABLISH_COMMUNICATION")) return;
    ShortString path(settingsFile_);
    ErrMsgBuffer err;
    Slots slots{path.Address()};
    err.AppendTo(slots);
    partNameKnown_ = host_->Call("DBG_ESTABLISH_COMMUNICATION", slots).al() == 1;
    Disconnect();
  }

  std::string work_;
  std::string settingsFile_;
  bool partNameKnown_ = false;
  std::unique_ptr<toolsim::SimControl> sim_;
  std::unique_ptr<Host> host_;
};

// The deliverables stay loaded from their first case to the end of the run,
// and are freed before the process ends.
std::map<std::string, std::unique_ptr<LoadedDeliverable>>& Loaded() {
  static std::map<std::string, std::unique_ptr<LoadedDeliverable>> loaded;
  return loaded;
}

LoadedDeliverable& Deliverable(const std::string& dll) {
  auto& slot = Loaded()[dll];
  if (!slot) slot = std::make_unique<LoadedDeliverable>(dll);
  return *slot;
}

class FreeDeliverables : public ::testing::Environment {
 public:
  void TearDown() override { Loaded().clear(); }
};
const auto* const kFreeDeliverables = ::testing::AddGlobalTestEnvironment(new FreeDeliverables);

// The parameters' slots and what they point to, kept alive for the call.
class Arguments {
 public:
  Arguments(const TableEntry& e, LoadedDeliverable& d) {
    for (const auto& p : e.parameters) {
      if (p == "reserved" || p == "value") {
        slots_.push_back(0);
      } else if (p == "out") {
        scratch_.push_back(std::make_unique<std::vector<uint8_t>>(64 * 1024, 0));
        slots_.push_back(Slot(scratch_.back()->data()));
      } else if (p == "err" || p == "text") {
        texts_.push_back(std::make_unique<ErrMsgBuffer>(255));
        texts_.back()->AppendTo(slots_);
      } else if (p == "file" || p == "settings" || p == "string") {
        const std::string value = p == "file" ? d.AbsentHexFile() : p == "settings" ? d.SettingsFile() : "";
        strings_.push_back(std::make_unique<ShortString>(value));
        slots_.push_back(strings_.back()->Address());
      } else if (p == "callback") {
        slots_.push_back(Slot(reinterpret_cast<const void*>(&TableProgress)));
      } else {
        ADD_FAILURE() << e.name << ": unknown parameter kind \"" << p << "\" in the table";
        slots_.push_back(0);
      }
    }
  }
  const Slots& slots() const { return slots_; }
  const std::vector<std::unique_ptr<ErrMsgBuffer>>& Texts() const { return texts_; }

 private:
  Slots slots_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> scratch_;
  std::vector<std::unique_ptr<ErrMsgBuffer>> texts_;
  std::vector<std::unique_ptr<ShortString>> strings_;
};

// The exports that open a tool session whatever the connection says, and
// those that connect: the test disconnects after each of them.
bool MayConnect(const std::string& name) {
  for (const char* n : {"DBG_UPLOAD_FROM_TARGET", "DBG_VERIFY_BLANK", "DBG_VERIFY_HEX_FILE", "DBG_UPDATE_FIRMWARE",
                        "DBG_ESTABLISH_COMMUNICATION", "DBG_ESTABLISH_COMMUNICATION1"})
    if (name == n) return true;
  return false;
}

TEST(ExportTableData, NinetyTwoExportsOrdinalsOneToNinetyTwoAndFootprintsThatFitTheParameters) {
  const auto& table = Table();
  ASSERT_EQ(table.size(), 92u) << "export_table.txt beside the test program";
  std::map<std::string, int> names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TableEntry& e = table[i];
    EXPECT_EQ(e.ordinal, i + 1) << e.name << ": the lines run in ordinal order without gaps";
    EXPECT_EQ(++names[e.name], 1) << e.name << " twice";
    EXPECT_EQ(e.name.rfind("DBG_", 0), 0u) << e.name;
    EXPECT_TRUE(e.result == "bool" || e.result == "int32" || e.result == "none" || e.result == "shortstring")
        << e.name << ": result " << e.result;
    EXPECT_EQ(StackBytesOfParameters(e), e.stackBytes) << e.name << ": parameters and stack bytes disagree";
  }
}

class ExportTable : public ::testing::TestWithParam<std::tuple<const char*, std::size_t>> {};

TEST_P(ExportTable, BoundByNameAndOrdinalAndCalledWithItsFootprint) {
  const std::string dll = std::get<0>(GetParam());
  const TableEntry& e = Table().at(std::get<1>(GetParam()));
  LoadedDeliverable& d = Deliverable(dll);
  Host& host = d.host();

  void* byName = host.Proc(e.name);
  void* byOrdinal = host.ProcOrdinal(e.ordinal);
  if (!byName && !byOrdinal) FAIL() << dll << ".dll: missing " << e.name << " @" << e.ordinal;
  ASSERT_NE(byName, nullptr) << e.name << " is not exported by name";
  ASSERT_EQ(byOrdinal, byName) << e.name << ": ordinal " << e.ordinal << " binds another address";
  if (MayConnect(e.name) && e.name.rfind("DBG_ESTABLISH", 0) != 0) {
    ASSERT_TRUE(d.PartNameKnown()) << e.name << " opens a session: it needs the part name from "
                                   << "DBG_ESTABLISH_COMMUNICATION, so that no \"Enter Device\" box waits";
  }

  // Back to "not connected" on every way out of this case.
  struct DisconnectAfter {
    LoadedDeliverable& d;
    bool on;
    ~DisconnectAfter() {
      if (on) d.Disconnect();
    }
  } disconnectAfter{d, MayConnect(e.name)};

  Arguments args(e, d);
  ShortString result;
  Slots slots = args.slots();
  if (e.result == "shortstring") slots.push_back(result.Address());
  // The thunk reports an unbalanced stack or a changed register as a failure.
  CallResult r = host.CallOrdinal(e.ordinal, slots);
  ASSERT_FALSE(r.raised) << e.name << ": " << r.Describe();
  if (e.result == "bool") {
    EXPECT_LE(r.al(), 1) << e.name << ": a Boolean is 0 or 1";
  }
  if (e.result == "shortstring") {
    EXPECT_TRUE(result.UntouchedFrom(1u + result.Length())) << e.name << ": written past its text";
    EXPECT_FALSE(result.UntouchedFrom(0)) << e.name << ": no result written";
  }
  for (const auto& text : args.Texts()) {
    if (text->Written()) {
      EXPECT_TRUE(text->UntouchedFrom(1u + text->Length())) << e.name << ": written past its text";
    }
  }

  if (host.Proc("DBG_LOCK")) {
    EXPECT_EQ(host.Call("DBG_LOCK").eax, 0u) << e.name << " left the busy flag set";
  }
}

std::vector<std::tuple<const char*, std::size_t>> EveryDeliverableAndEntry() {
  std::vector<std::tuple<const char*, std::size_t>> all;
  for (const char* dll : kDeliverables)
    for (std::size_t i = 0; i < Table().size(); ++i) all.emplace_back(dll, i);
  return all;
}

INSTANTIATE_TEST_SUITE_P(Deliverables, ExportTable, ::testing::ValuesIn(EveryDeliverableAndEntry()),
                         [](const ::testing::TestParamInfo<ExportTable::ParamType>& info) {
                           return std::string(std::get<0>(info.param)) + "_" + Table().at(std::get<1>(info.param)).name;
                         });

}  // namespace
