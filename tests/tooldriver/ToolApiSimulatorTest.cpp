// The tool-API classes against the simulated vendor DLL: where the DLL is
// found, what a DLL without some entry points leaves behind in each tool, the
// release of the DLL, and the ICD 2's erase and blank check through memory
// writes and reads.
//
// A variant reaches a class that loads by bare name because the test loads it
// by its path first (toolsim::SimControl); every test checks at its end that
// no module of that name is left in the process, so the next one starts clean.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/PathText.h"
#include "platform/Timing.h"
#include "tests/simulator/SimControl.hpp"
#include "tests/tooldriver/ToolApiTestSupport.h"
#include "tooldriver/ToolApiClasses.h"

namespace {

using tooldrivertest::Field;
using tooldrivertest::kBindingOrder;
using tooldrivertest::LogLinesSince;
using tooldrivertest::LogMark;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Nothing of that name is loaded in the process any more.
void ExpectUnloaded(const std::string& file) {
  EXPECT_EQ(platform::LoadedModuleNamed(file), nullptr) << file << " is still loaded";
}

using ClassFactory = std::unique_ptr<TMpLabToolApi> (*)();

struct Tool {
  const char* name;
  ClassFactory create;
  const char* dll;
};
const Tool kICD2 = {"ICD2", &TICD2Api::Create, "ICD2API.dll"};
const Tool kICD3 = {"ICD3", &TICD3Api::Create, "ICD3API.dll"};
const Tool kRealIce = {"REAL ICE", &TRealIceApi::Create, "RealICEAPI.dll"};

// A folder of its own for one test, removed with its files afterwards.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    path_ = platform::IncludeTrailingBackslash(temp) + "tbtooldrv_" + std::to_string(GetCurrentProcessId()) + "_" +
            name + "\\";
    EXPECT_TRUE(platform::ForceDirectories(path_));
  }
  ~ScratchFolder() {
    for (const auto& e : platform::ListDirectory(path_ + "*.*"))
      if (!e.isDirectory) platform::DeleteFileAt(path_ + e.name);
    RemoveDirectoryA(path_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// ---------------------------------------------------------------------------
// Where the DLL is looked for

// The probe DLL links the binding statically, as a deliverable does, so its
// own folder is not the test program's. It is driven through C exports.
class Probe {
 public:
  explicit Probe(const std::string& path) : module_(platform::LoadLibraryNamed(path)) {
    EXPECT_NE(module_, nullptr) << path;
    load_ = reinterpret_cast<int32_t(__cdecl*)(int32_t)>(platform::GetProcAddressOf(module_, "ProbeLoad"));
    loadedPath_ = reinterpret_cast<void(__cdecl*)(char*, uint32_t)>(
        platform::GetProcAddressOf(module_, "ProbeLoadedPath"));
    log_ = reinterpret_cast<void(__cdecl*)(char*, uint32_t)>(platform::GetProcAddressOf(module_, "ProbeLog"));
    free_ = reinterpret_cast<void(__cdecl*)()>(platform::GetProcAddressOf(module_, "ProbeFree"));
  }
  ~Probe() {
    if (free_) free_();
    platform::FreeLibraryHandle(module_);
  }
  bool Ready() const { return load_ && loadedPath_ && log_ && free_; }
  int32_t Load(int32_t tool) { return load_(tool); }
  std::string LoadedPath() { return Text(loadedPath_); }
  std::string Log() { return Text(log_); }

 private:
  static std::string Text(void(__cdecl* fn)(char*, uint32_t)) {
    std::vector<char> buf(4096);
    fn(buf.data(), static_cast<uint32_t>(buf.size()));
    return buf.data();
  }
  platform::ModuleHandle module_;
  int32_t(__cdecl* load_)(int32_t) = nullptr;
  void(__cdecl* loadedPath_)(char*, uint32_t) = nullptr;
  void(__cdecl* log_)(char*, uint32_t) = nullptr;
  void(__cdecl* free_)() = nullptr;
};

std::string ProbeSource() {
  return platform::ExtractFilePath(platform::HostExecutablePath()) + "tooldriver_probe.dll";
}

TEST(ToolApiSearch, TheDllBesideTheLibrarysOwnFileIsFoundWhenTheBareNameIsNot) {
  struct Case {
    int32_t tool;
    const char* dll;
  };
  const Case cases[] = {{1, "ICD2API.dll"}, {2, "ICD3API.dll"}, {3, "RealICEAPI.dll"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dll);
    ExpectUnloaded(c.dll);
    ScratchFolder folder(std::string("own_") + std::to_string(c.tool));
    ASSERT_TRUE(platform::CopyFileOver(ProbeSource(), folder.Path() + "probe.dll"));
    ASSERT_TRUE(platform::CopyFileOver(toolsim::SimulatorPath("full", c.dll), folder.Path() + c.dll));
    {
      Probe probe(folder.Path() + "probe.dll");
      ASSERT_TRUE(probe.Ready());
      EXPECT_EQ(probe.Load(c.tool), 1);
      EXPECT_EQ(probe.Log(), std::string("Load Dll: ") + c.dll + "\r\nDone Loading Dll \r\n");
      EXPECT_EQ(Lower(probe.LoadedPath()), Lower(folder.Path() + c.dll));
    }
    ExpectUnloaded(c.dll);
  }
}

TEST(ToolApiSearch, TheLoadBesideTheOwnFileFindsTheVendorDllsOwnLibrariesThere) {
  // A vendor DLL that imports a library of its own, both beside the probe.
  const std::string built = platform::ExtractFilePath(platform::HostExecutablePath()) + "altered_path\\";
  ExpectUnloaded("ICD3API.dll");
  ExpectUnloaded("tooldriver_dep.dll");
  {
    ScratchFolder folder("dep");
    ASSERT_TRUE(platform::CopyFileOver(ProbeSource(), folder.Path() + "probe.dll"));
    ASSERT_TRUE(platform::CopyFileOver(built + "tooldriver_dep_vendor.dll", folder.Path() + "ICD3API.dll"));
    ASSERT_TRUE(platform::CopyFileOver(built + "tooldriver_dep.dll", folder.Path() + "tooldriver_dep.dll"));
    // The standard search order does not look beside the DLL for what it imports.
    ASSERT_EQ(platform::LoadLibraryNamed(folder.Path() + "ICD3API.dll"), nullptr);
    {
      Probe probe(folder.Path() + "probe.dll");
      ASSERT_TRUE(probe.Ready());
      EXPECT_EQ(probe.Load(2), 1);
      EXPECT_EQ(probe.Log(), "Load Dll: ICD3API.dll\r\nDone Loading Dll \r\n");
      EXPECT_EQ(Lower(probe.LoadedPath()), Lower(folder.Path() + "ICD3API.dll"));
    }
  }
  ExpectUnloaded("ICD3API.dll");
  ExpectUnloaded("tooldriver_dep.dll");
}

// The current directory for the scope, the old one put back afterwards.
class CurrentDirectoryScope {
 public:
  explicit CurrentDirectoryScope(const std::string& dir) {
    char buf[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    if (n > 0 && n < sizeof buf) old_ = std::string(buf, n);
    EXPECT_TRUE(SetCurrentDirectoryA(dir.c_str())) << dir;
  }
  ~CurrentDirectoryScope() {
    if (!old_.empty()) SetCurrentDirectoryA(old_.c_str());
  }
  CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
  CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

 private:
  std::string old_;
};

TEST(ToolApiSearch, TheLoadBesideTheOwnFileLooksForTheVendorDllsLibrariesBesideTheHostFirst) {
  // A vendor DLL beside the probe whose library lies beside the host program
  // (as an IDE keeps runtime libraries beside itself). The system's plain load
  // of the path finds it there; only when that load fails is the vendor DLL's
  // own folder searched instead. The current directory is an empty folder, so
  // that neither the bare name nor the library is found there.
  const std::string hostDir = platform::ExtractFilePath(platform::HostExecutablePath());
  const std::string built = hostDir + "altered_path\\";
  struct Case {
    const char* what;
    bool besideVendorToo;
  };
  const Case cases[] = {{"library beside the host program only", false},
                        {"library beside the host program and beside the vendor DLL", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectUnloaded("ICD3API.dll");
    ExpectUnloaded("tooldriver_hostdep.dll");
    {
      ScratchFolder folder(std::string("hostdep_") + (c.besideVendorToo ? "both" : "host"));
      ASSERT_TRUE(platform::CopyFileOver(ProbeSource(), folder.Path() + "probe.dll"));
      ASSERT_TRUE(platform::CopyFileOver(built + "tooldriver_hostdep_vendor.dll", folder.Path() + "ICD3API.dll"));
      if (c.besideVendorToo) {
        ASSERT_TRUE(
            platform::CopyFileOver(hostDir + "tooldriver_hostdep.dll", folder.Path() + "tooldriver_hostdep.dll"));
      }
      ScratchFolder empty(std::string("hostdep_cwd_") + (c.besideVendorToo ? "both" : "host"));
      CurrentDirectoryScope cwd(empty.Path());
      {
        Probe probe(folder.Path() + "probe.dll");
        ASSERT_TRUE(probe.Ready());
        EXPECT_EQ(probe.Load(2), 1);
        EXPECT_EQ(probe.Log(), "Load Dll: ICD3API.dll\r\nDone Loading Dll \r\n");
        EXPECT_EQ(Lower(probe.LoadedPath()), Lower(folder.Path() + "ICD3API.dll"));
        const platform::ModuleHandle dep = platform::LoadedModuleNamed("tooldriver_hostdep.dll");
        EXPECT_NE(dep, nullptr);
        if (dep) {
          EXPECT_EQ(Lower(platform::ModulePathOf(dep)), Lower(hostDir + "tooldriver_hostdep.dll"));
        }
      }
    }
    ExpectUnloaded("ICD3API.dll");
    ExpectUnloaded("tooldriver_hostdep.dll");
  }
}

TEST(ToolApiSearch, TheBareNameComesBeforeTheOwnFolder) {
  // The bare name finds the module already in the process (a DLL without
  // DBTStep); the complete one beside the probe is not looked at.
  {
    toolsim::SimControl sim(toolsim::SimulatorPath("no_step", "ICD3API.dll"));
    ScratchFolder folder("bare");
    ASSERT_TRUE(platform::CopyFileOver(ProbeSource(), folder.Path() + "probe.dll"));
    ASSERT_TRUE(
        platform::CopyFileOver(toolsim::SimulatorPath("full", "ICD3API.dll"), folder.Path() + "ICD3API.dll"));
    Probe probe(folder.Path() + "probe.dll");
    ASSERT_TRUE(probe.Ready());
    EXPECT_EQ(probe.Load(2), 0);
    EXPECT_EQ(probe.Log(), "Load Dll: ICD3API.dll\r\nDone Loading Dll DBTStep Was not found ICD3API.dll\r\n");
    EXPECT_EQ(Lower(probe.LoadedPath()), Lower(toolsim::SimulatorPath("no_step", "ICD3API.dll")));
  }
  ExpectUnloaded("ICD3API.dll");
}

TEST(ToolApiSearch, NoDllAnywhereFailsTheLoadWithTheNameInTheLog) {
  ExpectUnloaded("ICD3API.dll");
  ScratchFolder folder("none");
  ASSERT_TRUE(platform::CopyFileOver(ProbeSource(), folder.Path() + "probe.dll"));
  Probe probe(folder.Path() + "probe.dll");
  ASSERT_TRUE(probe.Ready());
  EXPECT_EQ(probe.Load(2), 0);
  EXPECT_EQ(probe.Log(), "Load Dll: ICD3API.dll\r\nDone Loading Dll ICD3API.dll could not be found\r\n");
  EXPECT_EQ(probe.LoadedPath(), "");
}

TEST(ToolApiSearch, EveryGetterOfAMissingDllTriesTheWholeLoadAgain) {
  ExpectUnloaded("RealICEAPI.dll");
  TRealIceApi api;
  const std::vector<std::string> twoLines = {"Load Dll: RealICEAPI.dll",
                                             "Done Loading Dll RealICEAPI.dll could not be found"};
  for (int i = 0; i < 2; ++i) {
    size_t mark = LogMark();
    EXPECT_EQ(api.GetDBTRun(), nullptr);
    EXPECT_EQ(LogLinesSince(mark), twoLines);
  }
  size_t mark = LogMark();
  EXPECT_EQ(api.GetPGMVerify(), nullptr);
  EXPECT_EQ(LogLinesSince(mark), twoLines);
  EXPECT_FALSE(api.Loaded());
  EXPECT_EQ(api.DllHandle(), nullptr);
}

// ---------------------------------------------------------------------------
// DLLs without some entry points

TEST(ToolApiVariants, ALoadThatFailsBindsEverythingBeforeTheMissingNameAndNothingAfter) {
  struct Case {
    Tool tool;
    const char* variant;
    const char* missing;
  };
  const Case cases[] = {
      {kICD3, "no_step", "DBTStep"},
      {kICD3, "no_symbol", "DBTGetSymbolAddress"},
      {kICD3, "no_blankcheck", "PGMBlankCheck"},
      {kICD3, "no_verify", "PGMVerify"},
      {kRealIce, "no_erase", "PGMErase"},
      {kRealIce, "no_pgm", "PGMErase"},
      {kICD2, "no_step", "DBTStep"},
      {kICD2, "no_symbol", "DBTGetSymbolAddress"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool.name) + " " + c.variant);
    {
      toolsim::SimControl sim(toolsim::SimulatorPath(c.variant, c.tool.dll));
      auto api = c.tool.create();
      size_t mark = LogMark();
      EXPECT_FALSE(api->Load());
      EXPECT_EQ(LogLinesSince(mark),
                (std::vector<std::string>{std::string("Load Dll: ") + c.tool.dll,
                                          std::string("Done Loading Dll ") + c.missing + " Was not found " +
                                              c.tool.dll}));
      EXPECT_FALSE(api->Loaded());
      EXPECT_EQ(api->DllHandle(), sim.Module()) << "the module stays loaded";
      EXPECT_EQ(api->DllName(), c.tool.dll);
      const size_t failed =
          std::find(kBindingOrder.begin(), kBindingOrder.end(), c.missing) - kBindingOrder.begin();
      for (size_t i = 0; i < kBindingOrder.size(); ++i)
        EXPECT_EQ(Field(api->EntryPoints(), i), i < failed ? sim.Proc(kBindingOrder[i]) : nullptr)
            << kBindingOrder[i];

      // Each getter loads again, fails again and hands out nothing.
      mark = LogMark();
      EXPECT_EQ(api->GetDBTInitialize(), nullptr);
      EXPECT_EQ(api->GetDBTGetMemoryParameters(), nullptr);
      EXPECT_EQ(api->GetPGMErase(), nullptr);
      EXPECT_EQ(api->GetPGMBlankCheck(), nullptr);
      EXPECT_EQ(LogLinesSince(mark).size(), 8u);
      EXPECT_EQ(api->ErrorText(ToolResultApiNotLoaded), "The MPLAB API for this device failed to load");
    }
    // One release frees the module although every retry loaded it again.
    ExpectUnloaded(c.tool.dll);
  }
}

TEST(ToolApiVariants, TheIcd2LoadsWithoutTheProgrammingEntryPointsAndReplacesOnlyWhatIsMissing) {
  struct Case {
    const char* variant;
    bool ownErase, ownBlankCheck;
  };
  const Case cases[] = {
      {"full", true, true},          {"no_pgm", false, false},   {"no_erase", false, true},
      {"no_blankcheck", true, false}, {"no_verify", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    {
      toolsim::SimControl sim(toolsim::SimulatorPath(c.variant, "ICD2API.dll"));
      TICD2Api api;
      size_t mark = LogMark();
      EXPECT_TRUE(api.Load());
      EXPECT_EQ(LogLinesSince(mark),
                (std::vector<std::string>{"Load Dll: ICD2API.dll", "Done Loading Dll "}));
      EXPECT_TRUE(api.Loaded());
      EXPECT_EQ(reinterpret_cast<void*>(api.GetPGMErase()),
                c.ownErase ? sim.Proc("PGMErase") : reinterpret_cast<void*>(&EmulatedPGMErase));
      EXPECT_EQ(reinterpret_cast<void*>(api.GetPGMBlankCheck()),
                c.ownBlankCheck ? sim.Proc("PGMBlankCheck") : reinterpret_cast<void*>(&EmulatedPGMBlankCheck));
      EXPECT_EQ(api.GetPGMVerify(), &UnsupportedPGMVerify);
      EXPECT_EQ(reinterpret_cast<void*>(api.EntryPoints().PGMVerify), sim.Proc("PGMVerify"));
    }
    ExpectUnloaded("ICD2API.dll");
  }
}

TEST(ToolApiVariants, TheOtherToolsUseTheDllsOwnProgrammingFunctions) {
  for (const Tool& tool : {kICD3, kRealIce}) {
    SCOPED_TRACE(tool.name);
    {
      toolsim::SimControl sim(toolsim::SimulatorPath("full", tool.dll));
      auto api = tool.create();
      EXPECT_TRUE(api->Load());
      EXPECT_EQ(reinterpret_cast<void*>(api->GetPGMErase()), sim.Proc("PGMErase"));
      EXPECT_EQ(reinterpret_cast<void*>(api->GetPGMBlankCheck()), sim.Proc("PGMBlankCheck"));
      EXPECT_EQ(reinterpret_cast<void*>(api->GetPGMVerify()), sim.Proc("PGMVerify"));
      EXPECT_EQ(reinterpret_cast<void*>(api->GetDBTStep()), sim.Proc("DBTStep"));
    }
    ExpectUnloaded(tool.dll);
  }
}

TEST(ToolApiVariants, AGetterAfterReleaseLoadsTheDllAgain) {
  {
    toolsim::SimControl sim(toolsim::SimulatorPath("full", "ICD3API.dll"));
    TICD3Api api;
    ASSERT_TRUE(api.Load());
    api.ReleaseDll();
    EXPECT_FALSE(api.Loaded());
    EXPECT_EQ(api.DllHandle(), nullptr);
    size_t mark = LogMark();
    EXPECT_EQ(reinterpret_cast<void*>(api.GetDBTReset()), sim.Proc("DBTReset"));
    EXPECT_EQ(LogLinesSince(mark), (std::vector<std::string>{"Load Dll: ICD3API.dll", "Done Loading Dll "}));
  }
  ExpectUnloaded("ICD3API.dll");
}

// The texts that one call sends to the debugger output, each with whether
// "ICD3API.dll" was still loaded at that moment. Only during the call: the
// test framework sends its own failure texts there too.
struct DebugText {
  std::string text;
  bool dllLoaded;
};
std::vector<DebugText> gDebugTexts;

LONG CALLBACK CatchDebugText(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2)
    gDebugTexts.push_back({reinterpret_cast<const char*>(r->ExceptionInformation[1]),
                           GetModuleHandleA("ICD3API.dll") != nullptr});
  return EXCEPTION_CONTINUE_SEARCH;
}

std::vector<DebugText> DebugTextsOf(const std::function<void()>& call) {
  gDebugTexts.clear();
  void* handler = AddVectoredExceptionHandler(1, &CatchDebugText);
  call();
  RemoveVectoredExceptionHandler(handler);
  return std::move(gDebugTexts);
}

TEST(ToolApiRelease, ReleaseTellsTheDebuggerFreesTheDllAndWaits) {
  // Loaded by its path, so that the object holds the only reference.
  class PathLoaded : public TICD3Api {
   public:
    bool Load() override {
      std::string text;
      return LoadDll(toolsim::SimulatorPath("full", "ICD3API.dll"), text);
    }
  };
  ExpectUnloaded("ICD3API.dll");
  PathLoaded api;
  ASSERT_TRUE(api.Load());
  ASSERT_NE(platform::LoadedModuleNamed("ICD3API.dll"), nullptr);

  uint32_t elapsed = 0;
  const auto texts = DebugTextsOf([&] {
    const uint32_t before = platform::TickCount();
    api.ReleaseDll();
    elapsed = platform::TickCount() - before;
  });
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Releasing DLL");
  EXPECT_TRUE(texts[0].dllLoaded) << "the text goes out before the DLL is freed";
  ExpectUnloaded("ICD3API.dll");
  EXPECT_GE(elapsed, 950u) << "two waits of half a second";
  EXPECT_FALSE(api.Loaded());
  EXPECT_EQ(api.DllHandle(), nullptr);

  EXPECT_TRUE(DebugTextsOf([&] { api.ReleaseDll(); }).empty()) << "nothing to release, nothing sent";
}

// ---------------------------------------------------------------------------
// The ICD 2's erase and blank check on a DLL without them

class Icd2WithoutPgm : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = std::make_unique<toolsim::SimControl>(toolsim::SimulatorPath("no_pgm", "ICD2API.dll"));
    sim_->Reset();
    api_ = std::make_unique<TICD2Api>();
    ASSERT_TRUE(api_->Load());
    ASSERT_EQ(api_->GetDBTInitialize()("PIC18F452", 0, 0, &handle_), 0);
    ASSERT_EQ(sim_->Region(MemTypeProgram, start_, size_), 0);
    ASSERT_EQ(size_, 0x8000u);
    sim_->JournalClear();
  }
  void TearDown() override {
    if (handle_) api_->GetDBTUninitialize()(handle_);
    api_.reset();
    sim_.reset();
    ExpectUnloaded("ICD2API.dll");
  }
  const toolsim::SimControl& Sim() const { return *sim_; }
  // The calls of the last operation, by entry point name.
  std::vector<std::string> Calls() const {
    std::vector<std::string> names;
    for (const auto& e : sim_->Journal()) names.push_back(e.entryPoint);
    return names;
  }

  std::unique_ptr<toolsim::SimControl> sim_;
  std::unique_ptr<TICD2Api> api_;
  HTOOL handle_ = 0;
  uint32_t start_ = 0, size_ = 0;
};

TEST_F(Icd2WithoutPgm, EraseWritesFFOverAllOfProgramMemoryAndNothingElse) {
  ASSERT_GT(Sim().Poke(MemTypeProgram, 0x10, {0x12, 0x34}), 0);
  ASSERT_GT(Sim().Poke(MemTypeProgram, size_ - 1, {0x00}), 0);
  ASSERT_GT(Sim().Poke(0x08, 0xF00000, {0x55}), 0);  // EEPROM
  Sim().JournalClear();

  EXPECT_EQ(api_->GetPGMErase()(handle_, 0), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DBTGetMemoryParameters", "DBTWriteMemory"}));
  const auto write = Sim().JournalOf("DBTWriteMemory").at(0);
  EXPECT_EQ(write.args, (std::vector<uint32_t>{handle_, 1, start_, size_, write.args.at(4), write.args.at(5)}));
  EXPECT_EQ(write.result, 0);
  EXPECT_EQ(write.outs.at(0), size_) << "every byte was transferred";
  EXPECT_EQ(Sim().JournalOf("DBTGetMemoryParameters").at(0).args.at(1), 1u);
  EXPECT_EQ(Sim().Peek(MemTypeProgram, start_, size_), std::vector<uint8_t>(size_, 0xFF));
  EXPECT_EQ(Sim().Peek(0x08, 0xF00000, 1), std::vector<uint8_t>{0x55}) << "only program memory is erased";

  // A failed write is the erase's answer.
  Sim().SetNextResult("DBTWriteMemory", static_cast<int32_t>(0x82000001));
  EXPECT_EQ(api_->GetPGMErase()(handle_, 0), static_cast<TToolResult>(0x82000001));
}

TEST_F(Icd2WithoutPgm, BlankCheckReadsProgramMemoryAndComparesItWithFF) {
  auto blankCheck = api_->GetPGMBlankCheck();
  ASSERT_EQ(blankCheck, &EmulatedPGMBlankCheck);

  EXPECT_EQ(blankCheck(handle_, 0), 0) << "a fresh target is blank";
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DBTGetMemoryParameters", "DBTReadMemory"}));
  const auto read = Sim().JournalOf("DBTReadMemory").at(0);
  EXPECT_EQ(read.args.at(0), handle_);
  EXPECT_EQ(read.args.at(1), 0x10000001u);
  EXPECT_EQ(read.args.at(2), start_);
  EXPECT_EQ(read.args.at(3), size_);

  struct Case {
    const char* what;
    std::function<void()> arrange;
    TToolResult expected;
  };
  const uint32_t last = start_ + size_ - 1;
  const Case cases[] = {
      {"last byte programmed", [&] { Sim().Poke(MemTypeProgram, last, {0xFE}); }, 1},
      {"first byte programmed", [&] { Sim().Poke(MemTypeProgram, start_, {0x7F}); }, 1},
      {"fewer bytes done", [&] { Sim().SetNextBytesDone(size_ - 1); }, 1},
      {"read failed", [&] { Sim().SetNextResult("DBTReadMemory", -4); }, -4},
      {"EEPROM is not looked at", [&] { Sim().Poke(0x08, 0xF00000, {0x00}); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sim().Reset();  // a blank target again (ends the session)
    ASSERT_EQ(api_->GetDBTInitialize()("PIC18F452", 0, 0, &handle_), 0);
    c.arrange();
    EXPECT_EQ(blankCheck(handle_, 0), c.expected);
  }

  // After an erase by writing, the check by reading finds it blank.
  Sim().Poke(MemTypeProgram, 0x100, {0x01, 0x02});
  EXPECT_EQ(blankCheck(handle_, 0), 1);
  EXPECT_EQ(api_->GetPGMErase()(handle_, 0), 0);
  EXPECT_EQ(blankCheck(handle_, 0), 0);
}

TEST_F(Icd2WithoutPgm, VerifyIsRefusedWithoutCallingTheDll) {
  try {
    api_->GetPGMVerify()(handle_, 0);
    ADD_FAILURE() << "no exception";
  } catch (const ENotSupported& e) {
    EXPECT_EQ(e.Message(), "ICD2 does not support this operation.");
  }
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
