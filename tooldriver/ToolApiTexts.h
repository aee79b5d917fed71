// The tool driver's localisable texts in one table: the messages of the result
// codes, the tools' display names and the names of the two optional
// programming entry points. Everything that shows or binds one of these texts
// reads it from here.
#pragma once
#include <cstdint>
#include <string>

enum class TToolText {
  PGMEraseName,       // "PGMErase"
  PGMBlankCheckName,  // "PGMBlankCheck"
  ICD2DisplayName,    // "MPLAB ICD2"
  ICD3DisplayName,    // "MPLAB ICD3"
  RealIceDisplayName  // "MPLAB REAL ICE"
};

const std::string& ToolText(TToolText id);

// The message of a vendor or device result code; null when the table has none.
const char* ToolResultText(int32_t code);
