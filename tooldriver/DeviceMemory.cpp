// The debug device's memory access, programming and hex export: the
// operations of TgenericMpDevice that move target memory and program the
// target.
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "hexoutput/HexFileWriter.h"
#include "hexoutput/HexFormatProvider.h"
#include "support/Exception.h"
#include "tooldriver/DebugDevice.h"

namespace {

// PGMBlankCheck: the target is not blank. PGMVerify: it does not match.
constexpr TToolResult kPgmNegative = 1;

bool KnownKind(TDeviceMemoryKind Kind) { return Kind < MemoryKindCount; }

// The hex writer's memory kind of a device memory kind.
uint8_t WriterKind(TDeviceMemoryKind Kind) {
  switch (Kind) {
    case dmkEeprom:
      return kWriterKindEeprom;
    case dmkConfig:
      return kWriterKindConfig;
    default:
      return kWriterKindProgram;
  }
}

}  // namespace

bool TgenericMpDevice::ReadMemory(uint32_t Address, uint32_t Count, void* Buffer, uint32_t& Done,
                                  TDeviceMemoryKind Kind) {
  // A kind outside the table has no vendor type: refused without a call.
  if (!KnownKind(Kind)) return CheckOk(ToolResultNotSupported);
  TDBTReadMemory read = GetApi().GetDBTReadMemory();
  if (!read) return ApiNotLoaded();
  return CheckOk(read(ToolHandle.load(), MemoryTypes[Kind] | MemoryReadFlag, Address, Count, Buffer, &Done));
}

bool TgenericMpDevice::WriteMemory(uint32_t Address, uint32_t Count, void* Buffer, uint32_t& Done,
                                   TDeviceMemoryKind Kind) {
  if (!KnownKind(Kind)) return CheckOk(ToolResultNotSupported);
  TDBTWriteMemory write = GetApi().GetDBTWriteMemory();
  if (!write) return ApiNotLoaded();
  return CheckOk(write(ToolHandle.load(), MemoryTypes[Kind], Address, Count, Buffer, &Done));
}

uint32_t TgenericMpDevice::AdjustAddress(uint32_t Address, TDeviceMemoryKind Kind) {
  // Only the device ID counts its addresses from its region start.
  if (Kind != dmkDeviceId) return Address;
  TDBTGetMemoryParameters query = GetApi().GetDBTGetMemoryParameters();
  if (!query) {
    ApiNotLoaded();
    return Address;
  }
  uint32_t start = 0, size = 0;
  uint8_t unused1 = 0, unused2 = 0;
  // Neither tested nor stored: a query that fills nothing leaves the address.
  query(ToolHandle.load(), MemoryTypes[dmkDeviceId], &start, &size, &unused1, &unused2);
  return Address + start;
}

bool TgenericMpDevice::ReadStack(void* /*Buffer*/, int32_t /*Arg*/) {
  SetLastError(ToolResultNotSupported);
  return false;
}

bool TgenericMpDevice::LoadFile(const std::string& FileName, uint8_t /*Flag*/) {
  // The DLL receives the name followed by two zero bytes.
  this->FileName = FileName + '\0';
  return DoLoadFile();
}

bool TgenericMpDevice::DoLoadFile() {
  TDBTLoadFile load = GetApi().GetDBTLoadFile();
  if (!load) {
    FileLoaded = false;
    return ApiNotLoaded();
  }
  FileLoaded = CheckOk(load(ToolHandle.load(), LoadModeProgram, FileName.c_str()));
  return FileLoaded;
}

bool TgenericMpDevice::Erase() {
  TPGMErase erase = GetApi().GetPGMErase();
  if (!erase) return ApiNotLoaded();
  return CheckOk(erase(ToolHandle.load(), 0));
}

bool TgenericMpDevice::BlankCheck() {
  TPGMBlankCheck blankCheck = GetApi().GetPGMBlankCheck();
  if (!blankCheck) return ApiNotLoaded();
  const TToolResult r = blankCheck(ToolHandle.load(), 0);
  // A failed check is no answer: its code becomes the last error. "Not blank"
  // leaves the last error as it was.
  if (r < 0) return CheckOk(r);
  return r != kPgmNegative;
}

bool TgenericMpDevice::VerifyFile(const std::string& FileName) {
  TMpLabToolApi& api = GetApi();
  TDBTLoadFile load = api.GetDBTLoadFile();
  if (!load) return ApiNotLoaded();
  // The DLL receives the name followed by three zero bytes.
  const std::string reference = FileName + std::string(2, '\0');
  if (!CheckOk(load(ToolHandle.load(), LoadModeVerify, reference.c_str()))) return false;
  TPGMVerify verify = api.GetPGMVerify();
  if (!verify) return ApiNotLoaded();
  const TToolResult r = verify(ToolHandle.load(), 0);
  // As with the blank check: a failure is reported, a mismatch leaves the
  // code of the load.
  if (r < 0) return CheckOk(r);
  return r != kPgmNegative;
}

bool TgenericMpDevice::UpdateFirmware(const std::string& /*FileName*/) {
  if (ToolHandle.load() != 0) DoDisconnect();
  TDBTInitialize initialize = GetApi().GetDBTInitialize();
  if (!initialize) return ApiNotLoaded();
  // No place for a handle: the device has no session afterwards.
  return CheckOk(initialize(ProcessorName.c_str(), InitFlagFirmwareUpdate, 0, nullptr));
}

bool TgenericMpDevice::ExportToHex(THexFileWriter& Writer, TDeviceMemoryKind Kind, TChipRecord /*Rec*/) {
  if (!KnownKind(Kind)) return CheckOk(ToolResultNotSupported);
  TDBTGetMemoryParameters query = GetApi().GetDBTGetMemoryParameters();
  if (!query) return ApiNotLoaded();
  uint32_t start = 0, size = 0;
  uint8_t unused1 = 0, unused2 = 0;
  // A query that fails or fills nothing gives an empty region; the read and
  // the write still happen, but a failed query fails the export, since the
  // region was never read: an upload must not pass an empty memory off as
  // the target's contents.
  const TToolResult queryResult =
      query(ToolHandle.load(), MemoryTypes[Kind], &start, &size, &unused1, &unused2);
  const bool queried = CheckOk(queryResult);
  // The whole region in one buffer; a size beyond what can be allocated
  // fails here, before anything reaches the writer. The IDE is told how much
  // memory was wanted, not the library's own name of the failure.
  const std::string outOfMemory =
      "Out of memory for the " + std::to_string(size) + " bytes of " + MemoryKindName(Kind);
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(size, 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(outOfMemory);
  } catch (const std::length_error&) {
    throw EOutOfMemory(outOfMemory);
  }
  uint32_t done = 0;
  const bool ok = ReadMemory(start, size, buffer.data(), done, Kind);
  // Also after a failed read: what the DLL did not fill stays zero.
  try {
    Writer.Write(start, WriterKind(Kind), buffer.data(), buffer.size());
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(outOfMemory);  // the records of a region this large
  }
  Writer.FlushAll();
  if (!queried) {
    if (ok) SetLastError(queryResult);  // the query's reason, not the empty read's success
    return false;
  }
  return ok;
}
