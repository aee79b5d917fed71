// Every built file of the simulated vendor DLL: the vendor file names, the
// export table of each variant, and the module sharing that tests rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/Modules.h"
#include "tests/simulator/SimControl.hpp"
#include "tests/simulator/VendorApiTypes.h"

namespace {

const std::vector<std::string> kEntryPoints = {
    "DBTInitialize",      "DBTUninitialize",    "DBTLoadFile",     "DBTRun",
    "DBTStep",            "DBTHalt",            "DBTReset",        "DBTGetPC",
    "DBTSetPC",           "DBTSetBreakpoint",   "DBTClearBreakpoint", "DBTReadMemory",
    "DBTWriteMemory",     "DBTGetMemoryParameters", "DBTSetOnHaltCallback", "DBTGetSymbolAddress",
    "PGMErase",           "PGMBlankCheck",      "PGMVerify"};

const std::vector<std::string> kVendorFiles = {"ICD2API.dll", "ICD3API.dll", "RealICEAPI.dll"};

struct Variant {
  std::string name;
  std::set<std::string> lacks;
};

const std::vector<Variant> kVariants = {
    {"full", {}},
    {"no_pgm", {"PGMErase", "PGMBlankCheck", "PGMVerify"}},
    {"no_erase", {"PGMErase"}},
    {"no_blankcheck", {"PGMBlankCheck"}},
    {"no_verify", {"PGMVerify"}},
    {"no_step", {"DBTStep"}},
    {"no_symbol", {"DBTGetSymbolAddress"}},
};

std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

TEST(SimulatorVariants, EachFileExportsExactlyItsVariantsEntryPoints) {
  for (const Variant& v : kVariants) {
    for (const std::string& file : kVendorFiles) {
      SCOPED_TRACE(v.name + "\\" + file);
      const std::string path = toolsim::SimulatorPath(v.name, file);
      // The control interface is complete in every file (the constructor binds all of it).
      toolsim::SimControl sim(path);
      EXPECT_EQ(FileNameOf(platform::ModulePathOf(sim.Proc("SimReset"))), file);
      for (const std::string& entry : kEntryPoints) {
        const bool expected = v.lacks.count(entry) == 0;
        EXPECT_EQ(sim.Proc(entry) != nullptr, expected) << entry;
        // Names are undecorated.
        EXPECT_EQ(sim.Proc("_" + entry), nullptr) << entry;
      }
      EXPECT_EQ(sim.Proc("DBTInitialize@16"), nullptr);
    }
  }
}

TEST(SimulatorVariants, ALoadByBareNameSharesTheModuleLoadedByPath) {
  for (const std::string& file : kVendorFiles) {
    SCOPED_TRACE(file);
    toolsim::SimControl sim(toolsim::SimulatorPath("no_pgm", file));
    sim.Reset();
    platform::ModuleHandle bare = platform::LoadLibraryNamed(file);
    ASSERT_EQ(bare, sim.Module());
    vendorapi::Api api(bare);
    EXPECT_EQ(api.Erase, nullptr);
    ASSERT_NE(api.Initialize, nullptr);
    vendorapi::HTOOL h = 0;
    ASSERT_EQ(api.Initialize("PIC16F877A", 0, 0, &h), 0);
    EXPECT_EQ(sim.SessionHandle(), h);
    EXPECT_EQ(sim.JournalOf("DBTInitialize").size(), 1u);
    EXPECT_EQ(api.Uninitialize(h), 0);
    sim.Reset();
    EXPECT_TRUE(platform::FreeLibraryHandle(bare));
  }
}

TEST(SimulatorVariants, EachVendorFileIsAModuleOfItsOwn) {
  // Files of different names are separate simulators: a session in one is not seen by another.
  toolsim::SimControl icd2(toolsim::SimulatorPath("full", "ICD2API.dll"));
  toolsim::SimControl icd3(toolsim::SimulatorPath("full", "ICD3API.dll"));
  ASSERT_NE(icd2.Module(), icd3.Module());
  icd2.Reset();
  icd3.Reset();
  vendorapi::Api api2(icd2.Module());
  vendorapi::HTOOL h = 0;
  ASSERT_EQ(api2.Initialize("PIC18F452", 0, 0, &h), 0);
  EXPECT_EQ(icd2.SessionHandle(), h);
  EXPECT_EQ(icd3.SessionHandle(), 0u);
  icd2.Reset();
}

}  // namespace
