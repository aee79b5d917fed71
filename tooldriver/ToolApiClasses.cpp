#include "tooldriver/ToolApiClasses.h"

#include <new>
#include <vector>

#include "tooldriver/ToolApiTexts.h"

namespace {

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
