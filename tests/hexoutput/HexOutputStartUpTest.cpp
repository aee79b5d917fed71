// Hex output as the library's start-up leaves it: the five default formatters
// registered, and providers that look parts up in the IDE's device database
// (a real file under wine). Shut-down frees the registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "dbginterface/LibraryEntry.h"
#include "hexoutput/HexFileWriter.h"
#include "tests/hexoutput/WorkedExample.h"
#include "idefiles/DeviceDatabase.h"
#include "platform/Files.h"
#include "tests/idefiles_pure/ChipFixtures.h"

namespace {

class HexOutputStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[MAX_PATH];
    GetTempPathA(sizeof buf, buf);
    path = std::string(buf) + "tbhexstart_" + std::to_string(GetCurrentProcessId()) + ".dat";
    TChipRecord family0 = chipfixtures::MakeRecord("PIC16F877A");
    family0.SetFamilyCode(0);
    family0.SetEepromBase(0x2100);
    TChipRecord family9 = chipfixtures::MakeRecord("PIC24X");
    family9.SetFamilyCode(9);
    const std::string bytes = chipfixtures::DatabaseBytes({family0, family9});
    ASSERT_EQ(platform::WriteWholeFile(path, bytes.data(), bytes.size()), platform::WriteResult::Ok);
    ASSERT_TRUE(library_entry::StartUnits());
  }
  void TearDown() override {
    library_entry::StopUnits();
    platform::DeleteFileAt(path);
  }
  std::string path;
};

TEST_F(HexOutputStartUp, RegistersTheDefaultsAndLooksPartsUpInTheDeviceDatabase) {
  ASSERT_EQ(GetRegisteredHexFormaters().Count(), 5u);
  EXPECT_EQ(GetRegisteredHexFormaters().Items(0).FormaterClass, &TFormatPic16EEPROM::Create);
  EXPECT_EQ(GetRegisteredHexFormaters().Items(4).FormaterClass, &TFormatGubEEProm::Create);

  // No database chosen yet: the part is unknown, and asked for again later.
  TMemoryOutputStream out;
  THexFileWriter w(out, "PIC16F877A");
  EXPECT_THROW(w.Write(0, kWriterKindProgram, {0x3F, 0x30, 0x8A, 0x00}), EHexOutputError);
  device_database::SetDatabaseFile(path);

  // The family-0 upload, the part found by name in the file.
  hexexample::WriteFamily0Upload(w);
  EXPECT_EQ(out.Text(), hexexample::kFamily0UploadHex);

  // A part of a family without formatters is found and then refused.
  THexFileWriter w9(out, "PIC24X");
  try {
    w9.Write(0, kWriterKindProgram, {1});
    ADD_FAILURE() << "family 9 accepted";
  } catch (const EHexOutputError& e) {
    EXPECT_EQ(e.Message(), "No formater available for this hex file");
  }
}

TEST_F(HexOutputStartUp, ShutDownFreesTheRegistry) {
  library_entry::StopUnits();
  EXPECT_EQ(GetRegisteredHexFormaters().Count(), 0u);
  ASSERT_TRUE(library_entry::StartUnits());
  EXPECT_EQ(GetRegisteredHexFormaters().Count(), 5u);
}

}  // namespace
