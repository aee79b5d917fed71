// The upload of a family-0 part (program, EEPROM, configuration) and the
// exact file it must give, shared by the writer's tests.
#pragma once
#include "hexoutput/HexFileWriter.h"

namespace hexexample {

// Writes the three regions the way the upload does, then the end of file.
inline void WriteFamily0Upload(THexFileWriter& w) {
  w.Write(0, kWriterKindProgram, {0x3F, 0x30, 0x8A, 0x00});
  w.FlushAll();
  w.Write(0, kWriterKindEeprom, {0x12, 0x34});
  w.FlushAll();
  w.Write(0x2007, kWriterKindConfig, {0x3A, 0x3F});
  w.FlushAll();
  w.EndOfFile();
}

inline const char kFamily0UploadHex[] =
    ":020000040000FA\r\n"
    ":040000003F308A0003\r\n"
    ":044200001200340074\r\n"
    ":02400E003A3F37\r\n"
    ":00000001FF\r\n";

}  // namespace hexexample
