// The IDE's device database: a file of 4096-byte records without a header,
// numbered from 0. Parts are looked up by name (the record's own name or one
// of its name variants) or by record number ("##n" any record, "@#n" device
// records only). The last name found is remembered with its record number.
#pragma once
#include <string>

#include "idefiles/ChipRecord.h"
#include "idefiles/ChipRecordMatch.h"

namespace device_database {

// The key that the remembered name holds after the file changed: looking it
// up reads record 65535.
extern const char* const kNeedsReloadKey;  // "/--needs reload--\"

// Makes Path the current database file; a path other than the current one
// (compared exactly) also forgets the remembered name. The file is not opened.
void SetDatabaseFile(const std::string& Path);
std::string GetDatabaseFile();

// Looks Key up in the current database file; on success Rec holds the record,
// rewritten for a name variant when the key named one. False with Rec
// untouched when the file is missing or cannot be opened; a record number past
// the end sets Rec's name to "@EOF" and answers False; a name that no record
// matches answers False with Rec holding the last record read. Raises
// EChipDatabaseError for an index text that is not an integer, a negative
// record number and a failed read. The file is closed on every way out.
bool FindDevice(const std::string& Key, TChipRecord& Rec);

// Unit shut-down: the state goes back to what it was at load (no file).
void FinalizeDeviceDatabase();

}  // namespace device_database
