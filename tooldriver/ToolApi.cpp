#include "tooldriver/ToolApi.h"

#include <cstdio>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/ComLibrary.h"
#include "platform/DebugOutput.h"
#include "platform/PathText.h"
#include "platform/Timing.h"
#include "support/DebugLog.h"
#include "tooldriver/ToolApiTexts.h"

namespace {

// Its address tells which module this code lives in (the deliverable DLL, or
// the program that links the library statically).
void OwnModuleAnchor() {}

const char kPGMVerifyName[] = "PGMVerify";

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
    // Beside our own file, with the system's plain loader: the vendor DLL's
    // imports are searched as usual, the host program's folder first. Only
    // when that fails, once more with the altered search path, which looks for
    // them in the vendor DLL's own folder instead.
    const std::string ownPath = platform::ModulePathOf(reinterpret_cast<const void*>(&OwnModuleAnchor));
    if (!ownPath.empty()) {
      const std::string besideUs = platform::ExtractFilePath(ownPath) + Name;
      dllHandle_ = platform::LoadLibraryNamed(besideUs);
      if (!dllHandle_) dllHandle_ = platform::LoadLibraryAltered(besideUs);
    }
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
