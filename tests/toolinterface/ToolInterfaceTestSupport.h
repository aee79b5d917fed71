// Shared pieces of the tool interface's tests: target settings as the IDE
// passes them, the PIC16F877A record of the IDE's database with hex output
// that knows it, and a temp folder of the running program.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "dbginterface/ToolInterface.h"
#include "hexoutput/HexFormatProvider.h"
#include "idefiles/IdeSettingsFile.h"
#include "platform/Files.h"
#include "tests/idefiles_pure/ChipFixtures.h"

namespace toolif_test {

// Target settings with the record, in the mode, applied (as DBG_SET_TARGET_MODE
// does when not connected) or connected with (as it does when connected).
inline void ApplyTarget(TmpToolInterface& Icd, const TChipRecord& Rec, uint8_t Mode = 0) {
  TTargetSettingsMemory target;
  target.DeviceRecord = Rec;
  target.TargetMode = Mode;
  Icd.ApplySettings(target.AsInterface());
}
inline void ApplyTarget(TmpToolInterface& Icd, const std::string& Part, uint8_t Mode = 0) {
  ApplyTarget(Icd, chipfixtures::MakeRecord(Part), Mode);
}
inline bool ConnectTarget(TmpToolInterface& Icd, const std::string& Part) {
  TTargetSettingsMemory target;
  target.DeviceRecord = chipfixtures::MakeRecord(Part);
  return Icd.Connect(target.AsInterface());
}

// PIC16F877A as the IDE's device database holds it: family 0, EEPROM base 0x2100.
inline TChipRecord Pic16Record() {
  TChipRecord r = chipfixtures::MakeRecord("PIC16F877A");
  r.SetFamilyCode(0);
  r.SetEepromBase(0x2100);
  return r;
}

// Hex output as the start-up sets it up, with a device lookup that knows one
// record only; undone when it goes.
class ScopedHexOutput {
 public:
  explicit ScopedHexOutput(const TChipRecord& Known) {
    InitializeHexFormatProvider();
    SetDefaultDeviceLookup([Known](const std::string& key, TChipRecord& rec) {
      if (key != Known.Name()) return false;
      rec = Known;
      return true;
    });
  }
  ~ScopedHexOutput() {
    SetDefaultDeviceLookup(nullptr);
    FinalizeHexFormatProvider();
  }
  ScopedHexOutput(const ScopedHexOutput&) = delete;
  ScopedHexOutput& operator=(const ScopedHexOutput&) = delete;
};

// A folder of the running program under the temp folder, with its trailing backslash.
inline std::string TempDir() {
  char buf[MAX_PATH];
  GetTempPathA(sizeof buf, buf);
  std::string dir = std::string(buf) + "tbtoolif_" + std::to_string(GetCurrentProcessId()) + "\\";
  platform::ForceDirectories(dir);
  return dir;
}

}  // namespace toolif_test
