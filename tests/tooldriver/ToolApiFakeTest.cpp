// The tool-API binding against a fake binding: a GetProc override hands out
// our own stand-in functions while kernel32.dll plays the loaded module (it
// exports none of the vendor names, so a name that the fake withholds reaches
// the real lookup and is missing there).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Timing.h"
#include "tests/tooldriver/ToolApiTestSupport.h"
#include "tooldriver/ToolApiClasses.h"

namespace {

using tooldrivertest::Field;
using tooldrivertest::kBindingOrder;
using tooldrivertest::LogLinesSince;
using tooldrivertest::LogMark;

// ---------------------------------------------------------------------------
// The fake vendor: program memory and the calls made on it.

struct FakeTarget {
  uint32_t start = 0;
  uint32_t size = 0;
  bool fillsParameters = true;  // DBTGetMemoryParameters fills Start and Size
  std::vector<uint8_t> memory;  // size bytes of program memory
  TToolResult readResult = 0;
  int32_t doneAdjust = 0;  // Done reported by a read: count + doneAdjust
  TToolResult writeResult = 0;
  struct Call {
    std::string what;
    uint32_t memType, address, count;
  };
  std::vector<Call> calls;
};
FakeTarget gTarget;

TToolResult __cdecl FakeGetMemoryParameters(HTOOL, uint32_t memType, uint32_t* start, uint32_t* size, uint8_t*,
                                            uint8_t*) {
  gTarget.calls.push_back({"params", memType, 0, 0});
  if (!gTarget.fillsParameters) return static_cast<TToolResult>(0x82000001);
  *start = gTarget.start;
  *size = gTarget.size;
  return 0;
}

TToolResult __cdecl FakeReadMemory(HTOOL, uint32_t memType, uint32_t address, uint32_t count, void* buffer,
                                   uint32_t* done) {
  gTarget.calls.push_back({"read", memType, address, count});
  uint32_t n = count < gTarget.memory.size() ? count : static_cast<uint32_t>(gTarget.memory.size());
  if (n) std::memcpy(buffer, gTarget.memory.data(), n);
  *done = count + gTarget.doneAdjust;
  return gTarget.readResult;
}

TToolResult __cdecl FakeWriteMemory(HTOOL, uint32_t memType, uint32_t address, uint32_t count, const void* buffer,
                                    uint32_t* done) {
  gTarget.calls.push_back({"write", memType, address, count});
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  gTarget.memory.assign(bytes, bytes + count);
  *done = count;
  return gTarget.writeResult;
}

// Distinct stand-ins for the entry points that these tests only compare.
template <int N>
TToolResult __cdecl Stub() {
  return N;
}

template <int Gen>
std::map<std::string, void*> StandIns() {
  return {{"DBTInitialize", reinterpret_cast<void*>(&Stub<Gen + 0>)},
          {"DBTUninitialize", reinterpret_cast<void*>(&Stub<Gen + 1>)},
          {"DBTLoadFile", reinterpret_cast<void*>(&Stub<Gen + 2>)},
          {"DBTRun", reinterpret_cast<void*>(&Stub<Gen + 3>)},
          {"DBTStep", reinterpret_cast<void*>(&Stub<Gen + 4>)},
          {"DBTHalt", reinterpret_cast<void*>(&Stub<Gen + 5>)},
          {"DBTReset", reinterpret_cast<void*>(&Stub<Gen + 6>)},
          {"DBTGetPC", reinterpret_cast<void*>(&Stub<Gen + 7>)},
          {"DBTSetPC", reinterpret_cast<void*>(&Stub<Gen + 8>)},
          {"DBTSetBreakpoint", reinterpret_cast<void*>(&Stub<Gen + 9>)},
          {"DBTClearBreakpoint", reinterpret_cast<void*>(&Stub<Gen + 10>)},
          {"DBTReadMemory", Gen == 0 ? reinterpret_cast<void*>(&FakeReadMemory) : reinterpret_cast<void*>(&Stub<Gen + 11>)},
          {"DBTWriteMemory", Gen == 0 ? reinterpret_cast<void*>(&FakeWriteMemory) : reinterpret_cast<void*>(&Stub<Gen + 12>)},
          {"DBTGetMemoryParameters",
           Gen == 0 ? reinterpret_cast<void*>(&FakeGetMemoryParameters) : reinterpret_cast<void*>(&Stub<Gen + 13>)},
          {"DBTSetOnHaltCallback", reinterpret_cast<void*>(&Stub<Gen + 14>)},
          {"DBTGetSymbolAddress", reinterpret_cast<void*>(&Stub<Gen + 15>)},
          {"PGMErase", reinterpret_cast<void*>(&Stub<Gen + 16>)},
          {"PGMBlankCheck", reinterpret_cast<void*>(&Stub<Gen + 17>)},
          {"PGMVerify", reinterpret_cast<void*>(&Stub<Gen + 18>)}};
}

// A tool-API class whose exports come from a table. Names that the table
// lacks go on to the class's own GetProc (and so to kernel32.dll).
template <class Base>
class Faked : public Base {
 public:
  std::map<std::string, void*> exports = StandIns<0>();
  std::vector<std::string> asked;
  std::string loadName = "kernel32.dll";  // what Load loads
  std::string throwFor;                   // GetProc raises std::runtime_error for this name
  std::string throwOwnFor;                // ... or an Exception of the library

  void* GetProc(const std::string& name) override {
    asked.push_back(name);
    if (name == throwFor) throw std::runtime_error("not ours");
    if (name == throwOwnFor) throw ENotSupported("Fake");
    auto it = exports.find(name);
    if (it != exports.end()) return it->second;
    return Base::GetProc(name);
  }
  bool Load() override {
    std::string text;
    return this->LoadDll(loadName, text);
  }
  void Without(std::initializer_list<const char*> names) {
    for (const char* n : names) exports.erase(n);
  }
};

// Every getter with the entry point that it hands out (no getter for
// DBTGetSymbolAddress).
struct Getter {
  const char* name;
  void* (*get)(TMpLabToolApi&);
};
template <class F, F (TMpLabToolApi::*G)()>
void* Call(TMpLabToolApi& api) {
  return reinterpret_cast<void*>((api.*G)());
}
const Getter kGetters[] = {
    {"DBTInitialize", &Call<TDBTInitialize, &TMpLabToolApi::GetDBTInitialize>},
    {"DBTUninitialize", &Call<TDBTUninitialize, &TMpLabToolApi::GetDBTUninitialize>},
    {"DBTLoadFile", &Call<TDBTLoadFile, &TMpLabToolApi::GetDBTLoadFile>},
    {"DBTRun", &Call<TDBTRun, &TMpLabToolApi::GetDBTRun>},
    {"DBTStep", &Call<TDBTStep, &TMpLabToolApi::GetDBTStep>},
    {"DBTHalt", &Call<TDBTHalt, &TMpLabToolApi::GetDBTHalt>},
    {"DBTReset", &Call<TDBTReset, &TMpLabToolApi::GetDBTReset>},
    {"DBTGetPC", &Call<TDBTGetPC, &TMpLabToolApi::GetDBTGetPC>},
    {"DBTSetPC", &Call<TDBTSetPC, &TMpLabToolApi::GetDBTSetPC>},
    {"DBTSetBreakpoint", &Call<TDBTSetBreakpoint, &TMpLabToolApi::GetDBTSetBreakpoint>},
    {"DBTClearBreakpoint", &Call<TDBTClearBreakpoint, &TMpLabToolApi::GetDBTClearBreakpoint>},
    {"DBTReadMemory", &Call<TDBTReadMemory, &TMpLabToolApi::GetDBTReadMemory>},
    {"DBTWriteMemory", &Call<TDBTWriteMemory, &TMpLabToolApi::GetDBTWriteMemory>},
    {"DBTGetMemoryParameters", &Call<TDBTGetMemoryParameters, &TMpLabToolApi::GetDBTGetMemoryParameters>},
    {"DBTSetOnHaltCallback", &Call<TDBTSetOnHaltCallback, &TMpLabToolApi::GetDBTSetOnHaltCallback>},
    {"PGMErase", &Call<TPGMErase, &TMpLabToolApi::GetPGMErase>},
    {"PGMBlankCheck", &Call<TPGMBlankCheck, &TMpLabToolApi::GetPGMBlankCheck>},
    {"PGMVerify", &Call<TPGMVerify, &TMpLabToolApi::GetPGMVerify>},
};

// ---------------------------------------------------------------------------
// Creation, names, texts

TEST(ToolApiClasses, CreatedObjectsHoldNothingAndNameTheirToolWithoutLoading) {
  struct Case {
    TMpLabToolApiClass cls;
    const char* display;
  };
  const Case cases[] = {{&TICD2Api::Create, "MPLAB ICD2"},
                        {&TICD3Api::Create, "MPLAB ICD3"},
                        {&TRealIceApi::Create, "MPLAB REAL ICE"}};
  for (const auto& c : cases) {
    size_t mark = LogMark();
    std::unique_ptr<TMpLabToolApi> api = c.cls();
    EXPECT_EQ(api->GetToolName(), c.display);
    EXPECT_EQ(api->ErrorText(-2), "The MPLAB API for this device failed to load");
    EXPECT_FALSE(api->Loaded());
    EXPECT_EQ(api->DllHandle(), nullptr);
    EXPECT_EQ(api->DllName(), "");
    for (size_t i = 0; i < kBindingOrder.size(); ++i) EXPECT_EQ(Field(api->EntryPoints(), i), nullptr);
    EXPECT_TRUE(LogLinesSince(mark).empty()) << c.display << ": nothing was loaded";
  }
}

TEST(ToolApiClasses, FactoriesMakeTheirOwnClass) {
  EXPECT_NE(dynamic_cast<TICD2Api*>(TICD2Api::Create().get()), nullptr);
  EXPECT_NE(dynamic_cast<TICD3Api*>(TICD3Api::Create().get()), nullptr);
  EXPECT_NE(dynamic_cast<TRealIceApi*>(TRealIceApi::Create().get()), nullptr);
}

TEST(ToolApiExceptions, MessagesAndKinds) {
  EMpToolFunctionMissing missing("DBTStep", "ICD3API.dll");
  EXPECT_EQ(missing.Message(), "DBTStep Was not found ICD3API.dll");
  EXPECT_NE(dynamic_cast<EMpAPIError*>(&missing), nullptr);
  EXPECT_NE(dynamic_cast<Exception*>(&missing), nullptr);

  ENotSupported refused("ICD2");
  EXPECT_EQ(refused.Message(), "ICD2 does not support this operation.");
  EXPECT_STREQ(refused.what(), "ICD2 does not support this operation.");
  EXPECT_NE(dynamic_cast<Exception*>(&refused), nullptr);
}

TEST(ToolApiErrorText, EveryCodeOfTheTable) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  const char* const sharedDb = "Initialization of the device database for the requested device failed";
  const Case cases[] = {
      {0x00000000, "Success"},
      {0x02000001, "The target processor halted, usually due to an instruction"},
      {0x02000002, "The halt caused as a result of the DBTHalt function being called"},
      {0x02000003, "The halt was caused by a breakpoint being executed"},
      {0x02000004, "The target processor halted due to a watchdog timer"},
      {0x81000001, "Creation of an instance of a memory object failed"},
      {0x81000002, "The request to the database for a memory parameter failed"},
      {0x82000001, "The operation failed"},
      {0x82000002, "Call to CoInitializeEx failed"},
      {0x82000003, "The HTOOL is invalid"},
      {0x82000004, "A memory allocation failed"},
      {0x82000005, "Creation of the device database object failed"},
      {0x82000006, sharedDb},
      {0x82000007, "Creation of the debug tool failed"},
      {0x82000008, sharedDb},
      {0x82000009, "Creation of the file reader object failed"},
      {0x8200000A, "Creation of the memory loader failed"},
      {0x8200000B, sharedDb},
      {0x8200000C, "An error occurred while reading the file"},
      {0x8200000D, "The format of the file appears to be wrong"},
      {0x8200000E, "A line checksum in the file did not calculate correctly"},
      {0x8200000F, "The end of the file was reached unexpectedly"},
      {0x82000010, "Loading the contents of the file into memory failed"},
      {0x82000011, "A requested interface is not supported"},
      {0x82000012, "Connecting to the ICD puck failed"},
      {0x82000013, "Programming the ICD failed"},
      {0x82000014, "Debugging symbols are not loaded"},
      {0x82000015, "The requested symbol was not found"},
      {0x82000016, "The requested operation failed because the target is running"},
      {0x82000017, "Invalid or unrecognized communications resource (port) requested"},
      {0x82000018,
       "Could not open requested communications resource (port). The device driver (.SYS file) may be missing "
       "or corrupted, or the hardware may not be powered."},
      {0x82000019, "Could not properly initialize requested communication resource (port)"},
      {0x82000020, "There are no breakpoints available"},
      {0x8200002A, "No more communications resources are available"},
      {0x83000001,
       "The detected hardware revisions of the ICE 4000 and/or the attached PMF are older than the revisions "
       "expected. Please run the separate, updater utility to update and verify the hardware revisions."},
      {0x83000002,
       "The detected version of the internal control firmware (DebugExec) of the PMF is older than the revision "
       "expected. Run DBTInitialize with either MPF_ABIDE_DBGEXC or MPF_UPDATE_DBGEXEX; see documentation for "
       "more detail."},
      {0x83000003,
       "The target-specific engine component is older than the minimum version supported by the MPLAB database. "},
      {0x83000004,
       "The processor module firmware could not be loaded; most likely the appropriate BIN file could not be "
       "located."},
      {0x83000005, "The processor module for the requested device could not be found"},
      {0xFFFFFFFE, "The MPLAB API for this device failed to load"},
      {0xFFFFFFFF, "The ICD does not support this command."},
  };
  ASSERT_EQ(std::size(cases), 41u);
  TICD3Api api;  // nothing loaded
  for (const auto& c : cases)
    EXPECT_EQ(api.ErrorText(static_cast<TToolResult>(c.code)), c.text) << std::hex << c.code;
  EXPECT_EQ(api.ErrorText(static_cast<TToolResult>(0x83000003)).back(), ' ');
  EXPECT_FALSE(api.Loaded());
}

TEST(ToolApiErrorText, CodesOutsideTheTableShowEightHexDigits) {
  struct Case {
    int64_t code;
    const char* text;
  };
  const Case cases[] = {
      {1, "Error Code: 00000001"},
      {-3, "Error Code: FFFFFFFD"},
      {0x02000005, "Error Code: 02000005"},
      {0x82000021, "Error Code: 82000021"},  // between two codes of the table
      {0x8200001A, "Error Code: 8200001A"},
      {0x7FFFFFFF, "Error Code: 7FFFFFFF"},
      {INT32_MIN, "Error Code: 80000000"},
  };
  TRealIceApi api;
  for (const auto& c : cases) EXPECT_EQ(api.ErrorText(static_cast<TToolResult>(c.code)), c.text);
}

// ---------------------------------------------------------------------------
// Loading and binding

TEST(ToolApiBinding, BindsTheNineteenInOrderAndHandsEachOutThroughItsGetter) {
  Faked<TICD3Api> api;
  size_t mark = LogMark();
  std::string text = "stale";
  ASSERT_TRUE(api.LoadDll("kernel32.dll", text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(api.asked, kBindingOrder);
  EXPECT_TRUE(api.Loaded());
  EXPECT_NE(api.DllHandle(), nullptr);
  EXPECT_EQ(api.DllName(), "kernel32.dll");
  EXPECT_EQ(LogLinesSince(mark), (std::vector<std::string>{"Load Dll: kernel32.dll", "Done Loading Dll "}));
  for (size_t i = 0; i < kBindingOrder.size(); ++i)
    EXPECT_EQ(Field(api.EntryPoints(), i), api.exports.at(kBindingOrder[i])) << kBindingOrder[i];

  mark = LogMark();
  api.asked.clear();
  for (const auto& g : kGetters) EXPECT_EQ(g.get(api), api.exports.at(g.name)) << g.name;
  EXPECT_TRUE(api.asked.empty()) << "a loaded DLL is not bound again";
  EXPECT_TRUE(LogLinesSince(mark).empty());
}

TEST(ToolApiBinding, MissingEntryPointStopsTheBindingAndKeepsEarlierPointers) {
  Faked<TICD3Api> api;
  std::string text;
  ASSERT_TRUE(api.LoadDll("kernel32.dll", text));
  const auto first = api.exports;

  // A second binding from other stand-ins, without DBTStep.
  api.exports = StandIns<100>();
  api.Without({"DBTStep"});
  api.asked.clear();
  size_t mark = LogMark();
  EXPECT_FALSE(api.LoadDll("kernel32.dll", text));
  EXPECT_EQ(text, "DBTStep Was not found kernel32.dll");
  EXPECT_EQ(LogLinesSince(mark), (std::vector<std::string>{"Load Dll: kernel32.dll",
                                                           "Done Loading Dll DBTStep Was not found kernel32.dll"}));
  EXPECT_EQ(api.asked, std::vector<std::string>(kBindingOrder.begin(), kBindingOrder.begin() + 5));
  EXPECT_FALSE(api.Loaded());
  EXPECT_NE(api.DllHandle(), nullptr) << "the module stays loaded";
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Field(api.EntryPoints(), i), api.exports.at(kBindingOrder[i]));
  for (size_t i = 4; i < kBindingOrder.size(); ++i)
    EXPECT_EQ(Field(api.EntryPoints(), i), first.at(kBindingOrder[i])) << kBindingOrder[i];

  // Every getter retries the whole load, fails again, and hands out nothing.
  for (const auto& g : kGetters) {
    mark = LogMark();
    api.asked.clear();
    EXPECT_EQ(g.get(api), nullptr) << g.name;
    EXPECT_EQ(api.asked.size(), 5u) << g.name << ": the binding started again at DBTInitialize";
    EXPECT_EQ(LogLinesSince(mark).size(), 2u) << g.name;
  }
}

TEST(ToolApiBinding, FreshObjectWithoutDBTStepBindsFourAndNothingElse) {
  Faked<TRealIceApi> api;
  api.Without({"DBTStep"});
  std::string text;
  EXPECT_FALSE(api.LoadDll("kernel32.dll", text));
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(Field(api.EntryPoints(), i), nullptr);
  for (size_t i = 4; i < kBindingOrder.size(); ++i) EXPECT_EQ(Field(api.EntryPoints(), i), nullptr);
}

// Takes each entry point away on its own and loads: a required name fails the
// load, naming it, once the names before it are fetched; an optional one is
// passed over and the binding goes on to the end.
// One object for all names: each release of a loaded DLL waits a second.
template <class Api>
void LoadWithEachNameMissing(const std::set<std::string>& optional) {
  Faked<Api> api;
  for (size_t i = 0; i < kBindingOrder.size(); ++i) {
    const std::string& name = kBindingOrder[i];
    api.exports = StandIns<0>();
    api.exports.erase(name);
    api.asked.clear();
    std::string text;
    const bool skipped = optional.count(name) != 0;
    EXPECT_EQ(api.LoadDll("kernel32.dll", text), skipped) << name;
    EXPECT_EQ(text, skipped ? "" : name + " Was not found kernel32.dll");
    EXPECT_EQ(api.asked.size(), skipped ? kBindingOrder.size() : i + 1);
  }
}

TEST(ToolApiBinding, EveryEntryPointIsRequiredOutsideTheIcd2) {
  // The PGM names and DBTGetSymbolAddress (never called) included.
  LoadWithEachNameMissing<TICD3Api>({});
}

TEST(ToolApiBinding, TheIcd2ToleratesOnlyTheThreeProgrammingEntryPoints) {
  LoadWithEachNameMissing<TICD2Api>({"PGMErase", "PGMBlankCheck", "PGMVerify"});
}

TEST(ToolApiBinding, ForeignExceptionsPassOutOwnOnesFailTheLoad) {
  {
    Faked<TICD3Api> api;
    std::string text;
    ASSERT_TRUE(api.LoadDll("kernel32.dll", text));
    api.throwFor = "DBTRun";
    size_t mark = LogMark();
    EXPECT_THROW(api.LoadDll("kernel32.dll", text), std::runtime_error);
    EXPECT_TRUE(api.Loaded()) << "Loaded stays as it was";
    EXPECT_EQ(LogLinesSince(mark), std::vector<std::string>{"Load Dll: kernel32.dll"});
  }
  {
    Faked<TICD2Api> api;  // the ICD 2 passes on what is not a missing name
    api.throwOwnFor = "PGMErase";
    std::string text;
    EXPECT_FALSE(api.LoadDll("kernel32.dll", text));
    EXPECT_EQ(text, "Fake does not support this operation.");
    EXPECT_FALSE(api.Loaded());
  }
}

TEST(ToolApiBinding, MissingDllFailsWithoutRaisingAndEveryGetterTriesAgain) {
  Faked<TICD3Api> api;
  std::string text;
  ASSERT_TRUE(api.LoadDll("kernel32.dll", text));
  const auto bound = api.EntryPoints();
  api.ReleaseDll();

  api.loadName = "NoSuchToolApi_4d1.dll";
  api.asked.clear();
  size_t mark = LogMark();
  EXPECT_FALSE(api.LoadDll(api.loadName, text));
  EXPECT_EQ(text, "NoSuchToolApi_4d1.dll could not be found");
  EXPECT_FALSE(api.Loaded());
  EXPECT_EQ(api.DllHandle(), nullptr);
  EXPECT_EQ(api.DllName(), "NoSuchToolApi_4d1.dll");
  EXPECT_TRUE(api.asked.empty()) << "no entry point is touched";
  EXPECT_EQ(std::memcmp(&api.EntryPoints(), &bound, sizeof bound), 0) << "the pointers hold what they held";
  const std::vector<std::string> twoLines = {"Load Dll: NoSuchToolApi_4d1.dll",
                                             "Done Loading Dll NoSuchToolApi_4d1.dll could not be found"};
  EXPECT_EQ(LogLinesSince(mark), twoLines);

  for (const auto& g : kGetters) {
    mark = LogMark();
    EXPECT_EQ(g.get(api), nullptr) << g.name << ": never a pointer of the earlier binding";
    EXPECT_EQ(LogLinesSince(mark), twoLines) << g.name;
  }
  api.loadName = "kernel32.dll";
  EXPECT_EQ(reinterpret_cast<void*>(api.GetDBTHalt()), api.exports.at("DBTHalt")) << "a later getter loads it";
}

TEST(ToolApiBinding, ReleaseThenGetterLoadsAgain) {
  Faked<TICD3Api> api;
  api.ReleaseDll();  // nothing loaded: nothing to do
  EXPECT_FALSE(api.Loaded());
  std::string text;
  ASSERT_TRUE(api.LoadDll("kernel32.dll", text));
  const auto bound = api.EntryPoints();
  api.ReleaseDll();
  EXPECT_FALSE(api.Loaded());
  EXPECT_EQ(api.DllHandle(), nullptr);
  EXPECT_EQ(std::memcmp(&api.EntryPoints(), &bound, sizeof bound), 0) << "release keeps the pointers";

  uint32_t before = platform::TickCount();
  api.ReleaseDll();  // a second release does nothing, and does not wait
  EXPECT_LT(platform::TickCount() - before, 450u);

  size_t mark = LogMark();
  EXPECT_EQ(reinterpret_cast<void*>(api.GetDBTGetPC()), api.exports.at("DBTGetPC"));
  EXPECT_TRUE(api.Loaded());
  EXPECT_EQ(LogLinesSince(mark), (std::vector<std::string>{"Load Dll: kernel32.dll", "Done Loading Dll "}));
}

// ---------------------------------------------------------------------------
// The ICD 2's programming functions

class Icd2Fake : public ::testing::Test {
 protected:
  void SetUp() override {
    gTarget = FakeTarget();
    gTarget.start = 0x100;
    gTarget.size = 16;
    gTarget.memory.assign(16, 0xFF);
  }
  // Loads with the three programming entry points missing.
  void LoadWithoutPgm() {
    api.Without({"PGMErase", "PGMBlankCheck", "PGMVerify"});
    std::string text;
    size_t mark = LogMark();
    ASSERT_TRUE(api.LoadDll("kernel32.dll", text));
    EXPECT_EQ(LogLinesSince(mark).back(), "Done Loading Dll ");
  }
  Faked<TICD2Api> api;
};

TEST_F(Icd2Fake, HandsOutReplacementsOnlyForMissingEntryPoints) {
  LoadWithoutPgm();
  EXPECT_TRUE(api.Loaded());
  EXPECT_EQ(api.EntryPoints().PGMErase, nullptr);
  EXPECT_EQ(api.EntryPoints().PGMBlankCheck, nullptr);
  EXPECT_EQ(api.EntryPoints().PGMVerify, nullptr);
  EXPECT_EQ(api.GetPGMErase(), &EmulatedPGMErase);
  EXPECT_EQ(api.GetPGMBlankCheck(), &EmulatedPGMBlankCheck);
  EXPECT_EQ(api.GetPGMVerify(), &UnsupportedPGMVerify);

  Faked<TICD2Api> full;
  std::string text;
  ASSERT_TRUE(full.LoadDll("kernel32.dll", text));
  EXPECT_EQ(reinterpret_cast<void*>(full.GetPGMErase()), full.exports.at("PGMErase"));
  EXPECT_EQ(reinterpret_cast<void*>(full.GetPGMBlankCheck()), full.exports.at("PGMBlankCheck"));
  EXPECT_EQ(full.GetPGMVerify(), &UnsupportedPGMVerify) << "the DLL's PGMVerify is never used";
}

TEST_F(Icd2Fake, WithoutTheDllTheGettersAnswerNothingButVerifyIsRefusedWithoutLoading) {
  api.loadName = "NoSuchToolApi_4d2.dll";
  size_t mark = LogMark();
  EXPECT_EQ(api.GetPGMErase(), nullptr);
  EXPECT_EQ(api.GetPGMBlankCheck(), nullptr);
  EXPECT_EQ(LogLinesSince(mark).size(), 4u) << "one load attempt each";
  mark = LogMark();
  EXPECT_EQ(api.GetPGMVerify(), &UnsupportedPGMVerify);
  EXPECT_TRUE(LogLinesSince(mark).empty());
  EXPECT_EQ(api.EraseByWrite(7), ToolResultApiNotLoaded);
  EXPECT_EQ(api.BlankCheckByRead(7), ToolResultApiNotLoaded);
  EXPECT_TRUE(gTarget.calls.empty());
}

TEST_F(Icd2Fake, EraseWritesFFOverTheWholeRegionAndAnswersTheWrite) {
  LoadWithoutPgm();
  gTarget.memory.assign(16, 0x12);
  gTarget.writeResult = -7;
  EXPECT_EQ(api.GetPGMErase()(5, 0), -7);
  ASSERT_EQ(gTarget.calls.size(), 2u);
  EXPECT_EQ(gTarget.calls[0].what, "params");
  EXPECT_EQ(gTarget.calls[0].memType, 1u);
  EXPECT_EQ(gTarget.calls[1].what, "write");
  EXPECT_EQ(gTarget.calls[1].memType, 1u);
  EXPECT_EQ(gTarget.calls[1].address, 0x100u);
  EXPECT_EQ(gTarget.calls[1].count, 16u);
  EXPECT_EQ(gTarget.memory, std::vector<uint8_t>(16, 0xFF));

  // A query that fills nothing leaves an empty region, written as such.
  gTarget.calls.clear();
  gTarget.fillsParameters = false;
  gTarget.writeResult = 0;
  EXPECT_EQ(api.EraseByWrite(5), 0);
  ASSERT_EQ(gTarget.calls.size(), 2u);
  EXPECT_EQ(gTarget.calls[1].address, 0u);
  EXPECT_EQ(gTarget.calls[1].count, 0u);
}

TEST_F(Icd2Fake, BlankCheckByReadingCases) {
  LoadWithoutPgm();
  struct Case {
    const char* what;
    uint32_t size;
    int changedByte;  // -1: all 0xFF
    int32_t doneAdjust;
    TToolResult readResult;
    TToolResult expected;
  };
  const Case cases[] = {
      {"all FF", 16, -1, 0, 0, 0},
      {"first byte programmed", 16, 0, 0, 0, 1},
      {"last byte programmed", 16, 15, 0, 0, 1},
      {"one byte short", 16, -1, -1, 0, 1},
      {"read failed", 16, 3, 0, -4, -4},
      {"read answered a positive code", 16, 3, 0, 0x02000001, 0x02000001},
      {"empty region", 0, -1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    gTarget.size = c.size;
    gTarget.memory.assign(c.size, 0xFF);
    if (c.changedByte >= 0) gTarget.memory[c.changedByte] = 0xFE;
    gTarget.doneAdjust = c.doneAdjust;
    gTarget.readResult = c.readResult;
    gTarget.calls.clear();
    EXPECT_EQ(api.GetPGMBlankCheck()(9, 0), c.expected) << c.what;
    ASSERT_EQ(gTarget.calls.size(), 2u) << c.what;
    EXPECT_EQ(gTarget.calls[1].what, "read");
    EXPECT_EQ(gTarget.calls[1].memType, 0x10000001u) << c.what;
    EXPECT_EQ(gTarget.calls[1].address, 0x100u);
    EXPECT_EQ(gTarget.calls[1].count, c.size);
  }
}

TEST_F(Icd2Fake, ARegionTooLargeForOneBufferRaisesOutOfMemoryBeforeAnyTransfer) {
  LoadWithoutPgm();
  gTarget.size = 0xFFFFFFFF;  // what a faulty DLL might report
  gTarget.memory.clear();
  EXPECT_THROW(api.GetPGMErase()(5, 0), std::bad_alloc);
  EXPECT_THROW(api.GetPGMBlankCheck()(5, 0), std::bad_alloc);
  ASSERT_EQ(gTarget.calls.size(), 2u);
  EXPECT_EQ(gTarget.calls[0].what, "params");
  EXPECT_EQ(gTarget.calls[1].what, "params") << "nothing was written or read";
}

TEST(Icd2Replacements, InstanceFollowsTheLatestObjectAndFailsWithoutOne) {
  {
    auto older = TICD2Api::Create();
    EXPECT_EQ(ICD2ApiInstance(), older.get());
    {
      TICD2Api newer;
      EXPECT_EQ(ICD2ApiInstance(), &newer);
    }
    EXPECT_EQ(ICD2ApiInstance(), nullptr) << "a destroyed object clears it, whichever it held";
    TICD3Api other;  // the other tools leave it alone
    EXPECT_EQ(ICD2ApiInstance(), nullptr);
  }
  EXPECT_EQ(ICD2ApiInstance(), nullptr);
  auto refusal = [](TPGMErase fn) {
    try {
      fn(1, 0);
    } catch (const ENotSupported& e) {
      return e.Message();
    }
    return std::string("no exception");
  };
  // Without a live object neither the erase nor the blank check can do
  // anything: both refuse instead of answering success.
  EXPECT_EQ(refusal(&EmulatedPGMErase), "ICD2 does not support this operation.");
  EXPECT_EQ(refusal(&EmulatedPGMBlankCheck), "ICD2 does not support this operation.");
  EXPECT_EQ(refusal(&UnsupportedPGMVerify), "ICD2 does not support this operation.");
  TICD2Api live;
  EXPECT_EQ(refusal(&UnsupportedPGMVerify), "ICD2 does not support this operation.") << "always";
}

}  // namespace
