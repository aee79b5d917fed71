#include "tooldriver/ToolApiTexts.h"

#include <array>
#include <iterator>

namespace {

struct NamedText {
  TToolText id;
  const char* text;
};

// In the order of TToolText.
const NamedText kNamedTexts[] = {
    {TToolText::PGMEraseName, "PGMErase"},
    {TToolText::PGMBlankCheckName, "PGMBlankCheck"},
    {TToolText::ICD2DisplayName, "MPLAB ICD2"},
    {TToolText::ICD3DisplayName, "MPLAB ICD3"},
    {TToolText::RealIceDisplayName, "MPLAB REAL ICE"},
};

struct ResultText {
  uint32_t code;
  const char* text;
};

// 41 codes; three of the database codes share one text, as the vendor
// documents them.
const ResultText kResultTexts[] = {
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
    {0x82000006, "Initialization of the device database for the requested device failed"},
    {0x82000007, "Creation of the debug tool failed"},
    {0x82000008, "Initialization of the device database for the requested device failed"},
    {0x82000009, "Creation of the file reader object failed"},
    {0x8200000A, "Creation of the memory loader failed"},
    {0x8200000B, "Initialization of the device database for the requested device failed"},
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
     "Could not open requested communications resource (port). The device driver (.SYS file) may be missing or "
     "corrupted, or the hardware may not be powered."},
    {0x82000019, "Could not properly initialize requested communication resource (port)"},
    {0x82000020, "There are no breakpoints available"},
    {0x8200002A, "No more communications resources are available"},
    {0x83000001,
     "The detected hardware revisions of the ICE 4000 and/or the attached PMF are older than the revisions "
     "expected. Please run the separate, updater utility to update and verify the hardware revisions."},
    {0x83000002,
     "The detected version of the internal control firmware (DebugExec) of the PMF is older than the revision "
     "expected. Run DBTInitialize with either MPF_ABIDE_DBGEXC or MPF_UPDATE_DBGEXEX; see documentation for more "
     "detail."},
    // This one ends with a blank in the vendor's wording.
    {0x83000003, "The target-specific engine component is older than the minimum version supported by the MPLAB "
                 "database. "},
    {0x83000004,
     "The processor module firmware could not be loaded; most likely the appropriate BIN file could not be "
     "located."},
    {0x83000005, "The processor module for the requested device could not be found"},
    {0xFFFFFFFE, "The MPLAB API for this device failed to load"},
    {0xFFFFFFFF, "The ICD does not support this command."},
};

static_assert(std::size(kResultTexts) == 41, "one entry per result code");

}  // namespace

const std::string& ToolText(TToolText id) {
  using Texts = std::array<std::string, std::size(kNamedTexts)>;
  static const Texts texts = [] {
    Texts all;
    for (const auto& t : kNamedTexts) all.at(static_cast<size_t>(t.id)) = t.text;
    return all;
  }();
  return texts.at(static_cast<size_t>(id));
}

const char* ToolResultText(int32_t code) {
  for (const auto& r : kResultTexts)
    if (r.code == static_cast<uint32_t>(code)) return r.text;
  return nullptr;
}
