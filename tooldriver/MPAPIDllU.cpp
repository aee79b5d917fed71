#include "tooldriver/MPAPIDllU.h"

#include <cstdio>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/ComLibrary.h"
#include "platform/DebugOutput.h"
#include "platform/PathText.h"
#include "platform/Timing.h"
#include "support/DebugLogU.h"
#include "tooldriver/ToolApiTexts.h"

namespace {

// Its address tells which module this code lives in (the deliverable DLL, or
// the program that links the library statically).
void OwnModuleAnchor() {}

const char kICD2DllName[] = "ICD2API.dll";
const char kICD3DllName[] = "ICD3API.dll";
const char kRealIceDllName[] = "RealICEAPI.dll";
const char kPGMVerifyName[] = "PGMVerify";
// The tool named in the ICD 2 build's refusals.
const char kICD2ToolName[] = "ICD2";

TICD2Api* gICD2ApiInstance = nullptr;

// A buffer of one whole memory region; the size comes from the vendor DLL, so
// a size that cannot be had is reported as an allocation failure.
std::vector<uint8_t> RegionBuffer(uint32_t size, uint8_t fill) {
  std::vector<uint8_t> buffer;
  if (size > buffer.max_size()) throw std::bad_alloc();
  buffer.assign(size, fill);
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// Exceptions

EMpToolFunctionMissing::EMpToolFunctionMissing(const std::string& FunctionName, const std::string& DllName)
    : EMpAPIError(FunctionName + " Was not found " + DllName) {}

ENotSupported::ENotSupported(const std::string& ToolName)
    : Exception(ToolName + " does not support this operation.") {}

// ---------------------------------------------------------------------------
// TMpLabToolApi

TMpLabToolApi::~TMpLabToolApi() { TMpLabToolApi::ReleaseDll(); }

bool TMpLabToolApi::LoadDll(const std::string& Name, std::string& errorText) {
  errorText.clear();
  dllName_ = Name;
  TDebugLog::Log("Load Dll: " + Name);

  const platform::ModuleHandle previous = dllHandle_;
  dllHandle_ = platform::LoadLibraryNamed(Name);
  if (!dllHandle_) {
    // Beside our own file; the altered search path lets the vendor DLL find
    // its own dependencies in its folder.
    const std::string ownPath = platform::ModulePathOf(reinterpret_cast<const void*>(&OwnModuleAnchor));
    if (!ownPath.empty()) dllHandle_ = platform::LoadLibraryAltered(platform::ExtractFilePath(ownPath) + Name);
  }
  // A load again after a failed binding gets the module it already holds: keep
  // one reference only, so that ReleaseDll really unloads it.
  if (previous && previous == dllHandle_) platform::FreeLibraryHandle(previous);

  errorText.clear();
  bool result = false;
  if (!dllHandle_) {
    errorText = Name + " could not be found";
  } else {
    // Each pointer is stored as soon as it is fetched: a failure keeps the
    // earlier ones and leaves the rest as they were.
    auto bind = [this](auto& field, const std::string& entryName) {
      field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(GetProc(entryName));
    };
    try {
      TMpLabEntryPoints& ep = entryPoints_;
      bind(ep.DBTInitialize, "DBTInitialize");
      bind(ep.DBTUninitialize, "DBTUninitialize");
      bind(ep.DBTLoadFile, "DBTLoadFile");
      bind(ep.DBTRun, "DBTRun");
      bind(ep.DBTStep, "DBTStep");
      bind(ep.DBTHalt, "DBTHalt");
      bind(ep.DBTReset, "DBTReset");
      bind(ep.DBTGetPC, "DBTGetPC");
      bind(ep.DBTSetPC, "DBTSetPC");
      bind(ep.DBTSetBreakpoint, "DBTSetBreakpoint");
      bind(ep.DBTClearBreakpoint, "DBTClearBreakpoint");
      bind(ep.DBTReadMemory, "DBTReadMemory");
      bind(ep.DBTWriteMemory, "DBTWriteMemory");
      bind(ep.DBTGetMemoryParameters, "DBTGetMemoryParameters");
      bind(ep.DBTSetOnHaltCallback, "DBTSetOnHaltCallback");
      bind(ep.DBTGetSymbolAddress, "DBTGetSymbolAddress");
      bind(ep.PGMErase, ToolText(TToolText::PGMEraseName));
      bind(ep.PGMBlankCheck, ToolText(TToolText::PGMBlankCheckName));
      bind(ep.PGMVerify, kPGMVerifyName);
      result = true;
    } catch (const Exception& e) {
      errorText = e.Message();
    }
  }
  loaded_ = result;
  TDebugLog::Log("Done Loading Dll " + errorText);
  return result;
}

void* TMpLabToolApi::GetProc(const std::string& Name) {
  void* address = platform::GetProcAddressOf(dllHandle_, Name);
  if (!address) throw EMpToolFunctionMissing(Name, dllName_);
  return address;
}

void TMpLabToolApi::ReleaseDll() {
  if (!dllHandle_) return;
  platform::OutputDebugText("Releasing DLL");
  platform::FreeLibraryHandle(dllHandle_);
  dllHandle_ = nullptr;
  loaded_ = false;
  // Give the DLL's COM servers time to wind down before they are unloaded.
  platform::SleepMs(500);
  platform::FreeUnusedComLibraries();
  platform::SleepMs(500);
}

std::string TMpLabToolApi::ErrorText(TToolResult Code) const {
  if (const char* text = ToolResultText(Code)) return text;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(static_cast<uint32_t>(Code)));
  return std::string("Error Code: ") + hex;
}

void TMpLabToolApi::EnsureLoaded() {
  if (!loaded_) Reload();
}

void TMpLabToolApi::Reload() { Load(); }

template <class T>
T TMpLabToolApi::Handed(T TMpLabEntryPoints::*field) {
  EnsureLoaded();
  // Never a pointer of an earlier or a partial binding.
  return loaded_ ? entryPoints_.*field : nullptr;
}

TPGMErase TMpLabToolApi::GetPGMErase() { return Handed(&TMpLabEntryPoints::PGMErase); }
TPGMBlankCheck TMpLabToolApi::GetPGMBlankCheck() { return Handed(&TMpLabEntryPoints::PGMBlankCheck); }
TPGMVerify TMpLabToolApi::GetPGMVerify() { return Handed(&TMpLabEntryPoints::PGMVerify); }
TDBTInitialize TMpLabToolApi::GetDBTInitialize() { return Handed(&TMpLabEntryPoints::DBTInitialize); }
TDBTUninitialize TMpLabToolApi::GetDBTUninitialize() { return Handed(&TMpLabEntryPoints::DBTUninitialize); }
TDBTLoadFile TMpLabToolApi::GetDBTLoadFile() { return Handed(&TMpLabEntryPoints::DBTLoadFile); }
TDBTRun TMpLabToolApi::GetDBTRun() { return Handed(&TMpLabEntryPoints::DBTRun); }
TDBTStep TMpLabToolApi::GetDBTStep() { return Handed(&TMpLabEntryPoints::DBTStep); }
TDBTHalt TMpLabToolApi::GetDBTHalt() { return Handed(&TMpLabEntryPoints::DBTHalt); }
TDBTReset TMpLabToolApi::GetDBTReset() { return Handed(&TMpLabEntryPoints::DBTReset); }
TDBTGetPC TMpLabToolApi::GetDBTGetPC() { return Handed(&TMpLabEntryPoints::DBTGetPC); }
TDBTSetPC TMpLabToolApi::GetDBTSetPC() { return Handed(&TMpLabEntryPoints::DBTSetPC); }
TDBTSetBreakpoint TMpLabToolApi::GetDBTSetBreakpoint() { return Handed(&TMpLabEntryPoints::DBTSetBreakpoint); }
TDBTClearBreakpoint TMpLabToolApi::GetDBTClearBreakpoint() {
  return Handed(&TMpLabEntryPoints::DBTClearBreakpoint);
}
TDBTReadMemory TMpLabToolApi::GetDBTReadMemory() { return Handed(&TMpLabEntryPoints::DBTReadMemory); }
TDBTWriteMemory TMpLabToolApi::GetDBTWriteMemory() { return Handed(&TMpLabEntryPoints::DBTWriteMemory); }
TDBTGetMemoryParameters TMpLabToolApi::GetDBTGetMemoryParameters() {
  return Handed(&TMpLabEntryPoints::DBTGetMemoryParameters);
}
TDBTSetOnHaltCallback TMpLabToolApi::GetDBTSetOnHaltCallback() {
  return Handed(&TMpLabEntryPoints::DBTSetOnHaltCallback);
}

// ---------------------------------------------------------------------------
// TICD2Api

std::unique_ptr<TMpLabToolApi> TICD2Api::Create() { return std::make_unique<TICD2Api>(); }

TICD2Api::TICD2Api() { gICD2ApiInstance = this; }

TICD2Api::~TICD2Api() { gICD2ApiInstance = nullptr; }

TICD2Api* ICD2ApiInstance() { return gICD2ApiInstance; }

TPGMErase TICD2Api::GetPGMErase() {
  TPGMErase own = TMpLabToolApi::GetPGMErase();
  if (!own && Loaded()) return &EmulatedPGMErase;
  return own;
}

TPGMBlankCheck TICD2Api::GetPGMBlankCheck() {
  TPGMBlankCheck own = TMpLabToolApi::GetPGMBlankCheck();
  if (!own && Loaded()) return &EmulatedPGMBlankCheck;
  return own;
}

TPGMVerify TICD2Api::GetPGMVerify() { return &UnsupportedPGMVerify; }

void* TICD2Api::GetProc(const std::string& Name) {
  try {
    return TMpLabToolApi::GetProc(Name);
  } catch (const EMpToolFunctionMissing&) {
    // The ICD 2's DLL may come without its programming functions; this tool
    // does their work itself or refuses it.
    if (Name == ToolText(TToolText::PGMEraseName) || Name == ToolText(TToolText::PGMBlankCheckName) ||
        Name == kPGMVerifyName)
      return nullptr;
    throw;
  }
}

std::string TICD2Api::GetToolName() const { return ToolText(TToolText::ICD2DisplayName); }

bool TICD2Api::Load() {
  std::string errorText;
  return LoadDll(kICD2DllName, errorText);
}

TToolResult TICD2Api::EraseByWrite(HTOOL Handle) {
  // The pointers of a released DLL are stale; those of a loaded one are all set.
  if (!Loaded()) return ToolResultApiNotLoaded;
  const TMpLabEntryPoints& ep = EntryPoints();
  uint32_t start = 0, size = 0;
  uint8_t unused1 = 0, unused2 = 0;
  // Its result is not examined: a query that fills nothing leaves an empty region.
  ep.DBTGetMemoryParameters(Handle, MemTypeProgram, &start, &size, &unused1, &unused2);
  const std::vector<uint8_t> buffer = RegionBuffer(size, 0xFF);
  uint32_t done = 0;
  return ep.DBTWriteMemory(Handle, MemTypeProgram, start, size, buffer.data(), &done);
}

TToolResult TICD2Api::BlankCheckByRead(HTOOL Handle) {
  if (!Loaded()) return ToolResultApiNotLoaded;
  const TMpLabEntryPoints& ep = EntryPoints();
  uint32_t start = 0, size = 0, done = 0;
  uint8_t unused1 = 0, unused2 = 0;
  ep.DBTGetMemoryParameters(Handle, MemTypeProgram, &start, &size, &unused1, &unused2);
  std::vector<uint8_t> buffer = RegionBuffer(size, 0);
  const TToolResult r =
      ep.DBTReadMemory(Handle, MemTypeProgram | MemoryReadFlag, start, size, buffer.data(), &done);
  if (r != 0) return r;
  if (done != size) return 1;
  for (uint8_t b : buffer)
    if (b != 0xFF) return 1;
  return 0;
}

TToolResult __cdecl EmulatedPGMErase(HTOOL Handle, uint32_t /*Arg*/) {
  // Without a live tool object nothing can be erased: refuse rather than
  // report a success that did nothing.
  if (TICD2Api* api = gICD2ApiInstance) return api->EraseByWrite(Handle);
  throw ENotSupported(kICD2ToolName);
}

TToolResult __cdecl EmulatedPGMBlankCheck(HTOOL Handle, uint32_t /*Arg*/) {
  if (TICD2Api* api = gICD2ApiInstance) return api->BlankCheckByRead(Handle);
  throw ENotSupported(kICD2ToolName);
}

TToolResult __cdecl UnsupportedPGMVerify(HTOOL /*Handle*/, uint32_t /*Arg*/) { throw ENotSupported(kICD2ToolName); }

// ---------------------------------------------------------------------------
// TICD3Api, TRealIceApi

std::unique_ptr<TMpLabToolApi> TICD3Api::Create() { return std::make_unique<TICD3Api>(); }

std::string TICD3Api::GetToolName() const { return ToolText(TToolText::ICD3DisplayName); }

bool TICD3Api::Load() {
  std::string errorText;
  return LoadDll(kICD3DllName, errorText);
}

std::unique_ptr<TMpLabToolApi> TRealIceApi::Create() { return std::make_unique<TRealIceApi>(); }

std::string TRealIceApi::GetToolName() const { return ToolText(TToolText::RealIceDisplayName); }

bool TRealIceApi::Load() {
  std::string errorText;
  return LoadDll(kRealIceDllName, errorText);
}
