// The IDE's settings file and the target settings under wine: the objects as
// the tool interface meets them (a plain IUnknown that it queries), real ini
// files read through the profile functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "idefiles/IdeSettingsFile.h"
#include "platform/Files.h"
#include "tests/idefiles_pure/ChipFixtures.h"

namespace {

std::string TempFile(const std::string& name) {
  char buf[MAX_PATH];
  GetTempPathA(sizeof buf, buf);
  std::string dir = std::string(buf) + "tbidesettings_" + std::to_string(GetCurrentProcessId()) + "\\";
  platform::ForceDirectories(dir);
  return dir + name;
}

void WriteText(const std::string& path, const std::string& text) {
  ASSERT_EQ(platform::WriteWholeFile(path, text.data(), text.size()), platform::WriteResult::Ok);
}

TdebugOption Option(const std::string& line) {
  TdebugOption o;
  TdebugOption::Parse(line, o);
  return o;
}

// The device's three options, as the device builds them.
TDebugOptions DeviceOptions() {
  TDebugOptions list;
  list.Add(Option("Processor;SR;;PIC16F877A;The target microcontroller part number"));
  list.Add(Option("Port Type;L;USB,Serial;USB;How the tool is attached"));
  list.Add(Option("Port Number;I;;1;The serial port"));
  return list;
}

TEST(SettingsInterfaces, IdentifiersAreTheSystemsOwn) {
  EXPECT_EQ(IDebugSettings::IID.ToString(), "{2D092E49-005C-472F-A9DE-485E65F9B87F}");
  EXPECT_EQ(ISuiteSettings::IID.ToString(), "{887F1B6E-8552-4783-8F85-4DE6C5F6B1EA}");
  EXPECT_EQ(ITargetSettings::IID.ToString(), "{ED231A70-26DF-44A6-B7FE-01FCD6EFA403}");
}

TEST(SettingsInterfaces, EachObjectAnswersItsOwnInterfaceOnly) {
  TVykSuiteSettingsIni suite(TempFile("none.ini"), "MPLAB ICD2");
  TTargetSettingsMemory target;
  TIdeIniFile ini(TempFile("none.ini"));
  TDebugSettingsFile debug(&ini, "MPLAB ICD2");

  struct Case {
    const char* what;
    IInterface* ref;
    bool suite, target, debug;
  };
  const std::vector<Case> cases = {
      {"suite settings", suite.AsInterface(), true, false, false},
      {"target settings", target.AsInterface(), false, true, false},
      {"debug settings", debug.AsInterface(), false, false, true},
  };
  for (const auto& c : cases) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(c.ref->QueryInterface(IInterface::IID, &out), kS_OK) << c.what;
    EXPECT_EQ(static_cast<IInterface*>(out), c.ref) << c.what;
    EXPECT_EQ(Supports<ISuiteSettings>(c.ref) != nullptr, c.suite) << c.what;
    EXPECT_EQ(Supports<ITargetSettings>(c.ref) != nullptr, c.target) << c.what;
    EXPECT_EQ(Supports<IDebugSettings>(c.ref) != nullptr, c.debug) << c.what;
    out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(c.ref->QueryInterface(c.suite ? ITargetSettings::IID : ISuiteSettings::IID, &out), kE_NOINTERFACE);
    EXPECT_EQ(out, nullptr) << c.what;
    EXPECT_EQ(c.ref->_Release(), -1);
  }
}

TEST(SuiteSettings, PartNameAndOptionsComeFromTheFile) {
  const std::string path = TempFile("ide.ini");
  const std::string text =
      "[Target.Information]\r\n"
      "Device.Name = PIC18F452 \r\n"
      "[MPLAB_REAL_ICE]\r\n"
      "port type=Serial\r\n"          // other case: sets "Port Type"
      "Unknown Option=7\r\n"          // names no option: ignored
      "Processor=PIC16F628A\r\n"      // read-only, overwritten all the same
      "Port Number=\"3\"\r\n"         // one pair of quotes goes
      "PORT NUMBER=9\r\n"             // a repeated key gives the first one's value
      "[MPLAB_ICD2]\r\n"
      "Port Type=Serial\r\n";
  WriteText(path, text);

  TVykSuiteSettingsIni suite(path, "MPLAB REAL ICE");
  ISuiteSettings* s = Supports<ISuiteSettings>(suite.AsInterface());
  ASSERT_NE(s, nullptr);
  IDebugSettings* debug = nullptr;
  s->GetDebugSettings(debug);
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->GetDeviceName(), "PIC18F452");

  TDebugOptions options = DeviceOptions();
  debug->LoadOptions(options);
  ASSERT_EQ(options.Count(), 3);
  EXPECT_EQ(options.Get(0), Option("Processor;SR;;PIC16F628A;The target microcontroller part number"));
  EXPECT_EQ(options.Get(1), Option("Port Type;L;USB,Serial;Serial;How the tool is attached"));
  EXPECT_EQ(options.Get(2), Option("Port Number;I;;3;The serial port"));

  // Nothing is written to the IDE's file.
  EXPECT_EQ(platform::ReadWholeFile(path).value(), text);
  platform::DeleteFileAt(path);
}

TEST(SuiteSettings, ValuesAreTakenUncheckedAndOthersKeepTheirs) {
  const std::string path = TempFile("unchecked.ini");
  WriteText(path, "[mplab_icd3]\r\nPort Type=Parallel\r\nPort Number=not a number\r\n");
  TVykSuiteSettingsIni suite(path, "MPLAB ICD3");
  IDebugSettings* debug = nullptr;
  suite.GetDebugSettings(debug);
  TDebugOptions options = DeviceOptions();
  debug->LoadOptions(options);
  EXPECT_EQ(options.GetValue(0), "PIC16F877A");  // no line: unchanged
  EXPECT_EQ(options.GetValue(1), "Parallel");    // outside the choices, taken as it is
  EXPECT_EQ(options.GetValue(2), "not a number");
  EXPECT_EQ(debug->GetDeviceName(), "");  // no "Device.Name"
  platform::DeleteFileAt(path);
}

// Only lines with "=" name options: the keys are those that the profile
// functions enumerate, each value is what a read of that key gives.
TEST(SuiteSettings, OnlyKeysTheProfileFunctionsListSetOptions) {
  struct Case {
    const char* what;
    std::string lines;
    std::vector<std::string> values;  // Processor, Port Type, Port Number afterwards
  };
  const std::vector<Case> cases = {
      {"a line without \"=\" keeps the option's value", "Port Number\r\nPort Type=Serial\r\n",
       {"PIC16F877A", "Serial", "1"}},
      {"the same after the key's proper line", "Port Type=Serial\r\nPort Number=6\r\nPort Type\r\n",
       {"PIC16F877A", "Serial", "6"}},
      // A read of the key finds its first line, which has no value.
      {"the same before the key's proper line", "Port Number\r\nPort Number=5\r\nPort Type=Serial\r\n",
       {"PIC16F877A", "Serial", "1"}},
      {"a line without a key ends the list", "Port Type=Serial\r\n=x\r\nPort Number=4\r\n",
       {"PIC16F877A", "Serial", "1"}},
      {"a proper line with an empty value empties the option", "Port Number=\r\n", {"PIC16F877A", "USB", ""}},
      {"comments and blank lines name nothing", ";Port Number=7\r\n\r\n  \r\nPort Type = Serial \r\n",
       {"PIC16F877A", "Serial", "1"}},
  };
  const std::string path = TempFile("keys.ini");
  for (const auto& c : cases) {
    WriteText(path, "[Other]\r\nPort Number=9\r\n[MPLAB_ICD2]\r\n" + c.lines + "[Next]\r\nProcessor=X\r\n");
    TVykSuiteSettingsIni suite(path, "MPLAB ICD2");
    IDebugSettings* debug = nullptr;
    suite.GetDebugSettings(debug);
    TDebugOptions options = DeviceOptions();
    debug->LoadOptions(options);
    ASSERT_EQ(options.Count(), 3) << c.what;
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(options.GetValue(i), c.values[i]) << c.what << ", option " << i;
  }
  platform::DeleteFileAt(path);
}

TEST(SuiteSettings, OptionSectionIsTheDisplayNameAsIdentifier) {
  struct Case {
    std::string displayName, section;
  };
  const std::vector<Case> cases = {
      {"MPLAB ICD2", "MPLAB_ICD2"},
      {"MPLAB ICD3", "MPLAB_ICD3"},
      {"MPLAB REAL ICE", "MPLAB_REAL_ICE"},
      {"  MPLAB REAL ICE \t", "MPLAB_REAL_ICE"},  // ends trimmed before the inner blanks turn into "_"
      {"A  B", "A__B"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TDebugSettingsFile::OptionSectionOf(c.displayName), c.section);

  const std::string path = TempFile("section.ini");
  WriteText(path, "[MPLAB_REAL_ICE]\r\nPort Number=4\r\n[MPLAB REAL ICE]\r\nPort Number=5\r\n");
  TVykSuiteSettingsIni suite(path, " MPLAB REAL ICE ");
  IDebugSettings* debug = nullptr;
  suite.GetDebugSettings(debug);
  TDebugOptions options = DeviceOptions();
  debug->LoadOptions(options);
  EXPECT_EQ(options.GetValue(2), "4");
  EXPECT_EQ(debug->ToIdent(" a b "), "_a_b_");  // ToIdent itself trims nothing
  platform::DeleteFileAt(path);
}

TEST(SuiteSettings, MissingFileReadsAsEmpty) {
  TVykSuiteSettingsIni suite(TempFile("does-not-exist.ini"), "MPLAB ICD2");
  IDebugSettings* debug = nullptr;
  suite.GetDebugSettings(debug);
  EXPECT_EQ(debug->GetDeviceName(), "");
  TDebugOptions options = DeviceOptions();
  debug->LoadOptions(options);
  for (int32_t i = 0; i < options.Count(); ++i) EXPECT_EQ(options.Get(i), DeviceOptions().Get(i));
  EXPECT_FALSE(platform::FileExists(TempFile("does-not-exist.ini")));
}

TEST(TargetSettings, FreshHolderIsAllZeroAndGivesBackWhatTheExportStores) {
  TTargetSettingsMemory target;
  ITargetSettings* t = Supports<ITargetSettings>(target.AsInterface());
  ASSERT_NE(t, nullptr);
  TChipRecord rec;
  rec.Bytes.fill(0xAB);
  t->GetDeviceRecord(rec);
  for (size_t i = 0; i < TChipRecord::kSize; ++i) ASSERT_EQ(rec.Bytes[i], 0) << i;
  EXPECT_EQ(t->GetTargetMode(), 0);

  const TChipRecord stored = chipfixtures::MakeRecord("PIC18F452", 'C', {{1, 2, 3, 4}});
  target.DeviceRecord = stored;
  target.TargetMode = 2;  // anything but 1 means debugger mode to the tool interface
  t->GetDeviceRecord(rec);
  EXPECT_EQ(rec.Bytes, stored.Bytes);
  EXPECT_EQ(t->GetTargetMode(), 2);
}

}  // namespace
