// The tool interface with each deliverable's real device against the
// simulated vendor DLL: a part the tool does not know fails the open with the
// tool's text (and "Connecting" is taken away again), and a session opened on
// first use drives the target: memory, the device ID, breakpoints and a run
// to the halt, programming and the upload, whose file the simulated tool then
// programs into a blank target as it stands.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "dbginterface/ToolInterface.h"
#include "hexoutput/HexFormatProvider.h"
#include "hexoutput/OutputStream.h"
#include "idefiles/IdeSettingsFile.h"
#include "platform/Files.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/idefiles_pure/ChipFixtures.h"
#include "tests/toolinterface/ProgressWatch.h"
#include "tests/toolinterface/ToolInterfaceTestSupport.h"

namespace {

using devicetest::ToolCase;
using Bytes = std::vector<uint8_t>;

// Vendor memory types, as the simulator's direct access takes them.
constexpr uint32_t kProgram = 0x01;
constexpr uint32_t kRam = 0x02;
constexpr uint32_t kEeprom = 0x08;
constexpr uint32_t kConfig = 0x20;
constexpr uint32_t kDeviceId = 0x80;

using toolif_test::ApplyTarget;
using toolif_test::Pic16Record;

class SimulatorSession : public ::testing::TestWithParam<ToolCase> {
 protected:
  void SetUp() override {
    sim().Reset();
    devicetest::Settings().Clear();
  }
  void TearDown() override {
    icd.reset();  // ends the session; the device's release waits one second
    sim().Reset();
    devicetest::Settings().Clear();
  }
  const toolsim::SimControl& sim() const { return devicetest::SimFor(GetParam()); }
  TmpToolInterface& Icd() {
    if (!icd) icd = std::make_unique<TmpToolInterface>(TDeviceRef(GetParam().makeTestDevice()));
    return *icd;
  }
  std::string LastError() {
    std::string text;
    Icd().GetLastErrorText(text);
    return text;
  }

  std::unique_ptr<TmpToolInterface> icd;
};

TEST_P(SimulatorSession, AnUnknownPartFailsTheOpenWithTheToolsText) {
  toolif_test::ProgressWatch watch;
  devicetest::Settings().onAutoDownload = [&watch] { watch.HoldConnect(); };
  ApplyTarget(Icd(), chipfixtures::MakeRecord("PIC99Z"));
  EXPECT_EQ(watch.Run(Icd(), "Downloading", [this] { Icd().Download("C:\\none.hex", 0, 1); }),
            "unable to open device: Initialization of the device database for the requested device failed");
  watch.ExpectConnectingBetween("Downloading");
  EXPECT_FALSE(Icd().IsConnected());
  ASSERT_EQ(sim().JournalOf("DBTInitialize").size(), 1u);
  EXPECT_EQ(sim().JournalOf("DBTInitialize")[0].TextString(), "PIC99Z");
  EXPECT_TRUE(sim().JournalOf("DBTLoadFile").empty());

  // Target settings with a known part open the session on the next operation.
  devicetest::Settings().onAutoDownload = nullptr;
  ApplyTarget(Icd(), Pic16Record());
  EXPECT_TRUE(Icd().Reset());
  EXPECT_TRUE(Icd().IsConnected());
  EXPECT_EQ(sim().PartName(), "PIC16F877A");
}

TEST_P(SimulatorSession, ASessionOpenedOnFirstUseDrivesTheTarget) {
  ApplyTarget(Icd(), Pic16Record());
  const Bytes data{0x11, 0x22, 0x33, 0x44};

  // RAM and EEPROM: bytes
  Bytes buffer = data;
  EXPECT_TRUE(Icd().WriteRam(0x20, 4, buffer.data()));
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(sim().Peek(kRam, 0x20, 4), data);
  EXPECT_TRUE(Icd().ModifyEeprom(0x10, 4, buffer.data()));
  Bytes back(4);
  EXPECT_TRUE(Icd().ReadEeprom(0x10, 4, back.data()));
  EXPECT_EQ(back, data);

  // Program memory: counted in words, two bytes each; the write writes
  EXPECT_TRUE(Icd().WriteRom(0x10, 2, buffer.data()));
  EXPECT_EQ(sim().Peek(kProgram, 0x10, 4), data);
  back.assign(8, 0xAA);
  EXPECT_TRUE(Icd().ReadRom(0x10, 2, back.data()));
  EXPECT_EQ(back, (Bytes{0x11, 0x22, 0x33, 0x44, 0xAA, 0xAA, 0xAA, 0xAA}));

  // A read the tool refuses: False with the tool's text
  EXPECT_FALSE(Icd().ReadRam(0x10000, 2, back.data()));
  EXPECT_NE(LastError(), "");

  // The device ID from the start of its region
  uint16_t id = 0;
  EXPECT_TRUE(Icd().ReadDeviceId(id));
  const Bytes idBytes = sim().Peek(kDeviceId, 0x2006, 2);
  ASSERT_EQ(idBytes.size(), 2u);
  EXPECT_EQ(id, idBytes[0] | (idBytes[1] << 8));

  // A run to a breakpoint: the program counter and the reason
  EXPECT_TRUE(Icd().SetBreakpoint(0x8));
  uint32_t pc = 0;
  THaltReason reason = hrOther;
  EXPECT_TRUE(Icd().Go(pc, reason));
  EXPECT_EQ(pc, 0x8u);
  EXPECT_EQ(reason, hrBreakpoint);
  EXPECT_TRUE(Icd().ClearBreakpoint(0xFFFFFFFF));
  EXPECT_TRUE(Icd().Step());
  EXPECT_EQ(Icd().GetPC(), 0x9);
  EXPECT_EQ(sim().JournalOf("DBTInitialize").size(), 1u);  // one session all along
}

TEST_P(SimulatorSession, TheUploadWritesAFileThatTheToolProgramsBackAsItStands) {
  const TChipRecord record = Pic16Record();
  toolif_test::ScopedHexOutput hexOutput(record);
  ASSERT_EQ(sim().SelectPart("PIC16F877A"), 0);
  const Bytes program{0x8A, 0x01, 0x3F, 0x30}, eeprom{0x12, 0x34}, config{0x3A, 0x3F};
  ASSERT_GT(sim().Poke(kProgram, 0x100, program), 0);
  ASSERT_GT(sim().Poke(kEeprom, 0x20, eeprom), 0);
  ASSERT_GT(sim().Poke(kConfig, 0x2007, config), 0);
  ApplyTarget(Icd(), record);

  const std::string path = toolif_test::TempDir() + GetParam().name + ".hex";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(file.good());
    TStdOutputStream out(file);
    Icd().UploadToHex(out);
  }
  const auto text = platform::ReadWholeFile(path);
  ASSERT_TRUE(text.has_value());
  ASSERT_GE(text->size(), 13u);
  EXPECT_EQ(text->substr(text->size() - 13), ":00000001FF\r\n");
  const auto exports = sim().JournalOf("DBTGetMemoryParameters");
  ASSERT_EQ(exports.size(), 3u);  // program, EEPROM, configuration, in that order
  EXPECT_EQ(exports[0].args[1], kProgram);
  EXPECT_EQ(exports[1].args[1], kEeprom);
  EXPECT_EQ(exports[2].args[1], kConfig);

  // Erase the target, then program the uploaded file back through the tool.
  EXPECT_TRUE(Icd().Erase());
  EXPECT_TRUE(Icd().BlankCheck());
  EXPECT_TRUE(Icd().Download(path, 0, 1));
  EXPECT_EQ(sim().Peek(kProgram, 0x100, 4), program);
  EXPECT_EQ(sim().Peek(kEeprom, 0x20, 2), eeprom);
  EXPECT_EQ(sim().Peek(kConfig, 0x2007, 2), config);
  EXPECT_FALSE(Icd().BlankCheck());
  EXPECT_EQ(Icd().GetResults(), std::vector<std::string>{TmpToolInterface::kResultLine});

  platform::DeleteFileAt(path);
}

INSTANTIATE_TEST_SUITE_P(Tools, SimulatorSession, ::testing::ValuesIn(devicetest::Tools()), devicetest::ToolCaseName);

}  // namespace
