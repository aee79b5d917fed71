#include "tooldriver/DeviceSettings.h"

#include "platform/Files.h"
#include "platform/Registry.h"
#include "support/AppDataFolder.h"
#include "tooldriver/IniFile.h"

namespace {
const char kSectionPrefix[] = "MPLAB-";
const char kWorkingCopyName[] = "zylSettings.ini";
const char kIdeKey[] = "SOFTWARE\\Microchip\\MPLAB IDE\\";
const char kCommonDirValue[] = "CommonDir";

const char kComPortWriteKey[] = "ComPort";
const char kComPortReadKey[] = "COMPORT";
const char kUseIcdPowerKey[] = "UseICDPower";
const char kAutoDownloadKey[] = "AutoDownload";

std::string IncludeTrailingBackslash(const std::string& s) {
  return !s.empty() && s.back() == '\\' ? s : s + "\\";
}

// The path up to and with its last backslash (or drive colon); empty when it has neither.
std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Name with the extension after its last "." replaced, or Ext appended when it has none.
std::string ChangeFileExt(const std::string& name, const std::string& ext) {
  size_t cut = name.find_last_of(".\\:");
  if (cut == std::string::npos || name[cut] != '.') return name + ext;
  return name.substr(0, cut) + ext;
}

std::string WithoutDashes(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '-') out += c;
  return out;
}
}  // namespace

std::unique_ptr<TdeviceSettings> TGenericDeviceSettings::Create(const std::string& ChipName,
                                                                const std::string& ToolName) {
  return std::make_unique<TGenericDeviceSettings>(ChipName, ToolName);
}

// The part name plays no part in where the file lies or what it holds.
TGenericDeviceSettings::TGenericDeviceSettings(const std::string& /*ChipName*/, const std::string& ToolName)
    : Section(kSectionPrefix + ToolName), ToolName(ToolName) {
  const std::string path = GetIniPath();
  // A folder that cannot be made shows up as a refused write later.
  platform::ForceDirectories(FolderOf(path));
  Ini = std::make_unique<TIniFile>(path);
}

TGenericDeviceSettings::~TGenericDeviceSettings() {
  const std::string name = Ini->FileName();
  Ini.reset();  // writes the pending changes first, so the copy takes them along
  // A working copy that was never written leaves nothing to copy: the tool's
  // file then stays away until a later object copies one back.
  if (!CopyBackPath.empty()) platform::CopyFileOver(name, CopyBackPath);
}

const std::string& TGenericDeviceSettings::IniFileName() const { return Ini->FileName(); }

std::string TGenericDeviceSettings::GetIniPath() {
  const std::string toolFile = GetAppDataFolder() + "\\microchip\\" + WithoutDashes(ToolName) + ".ini";
  CopyBackPath.clear();
  const std::string folder = FolderOf(toolFile);
  if (platform::DirectoryExists(folder)) {
    const std::string workingCopy = IncludeTrailingBackslash(folder) + kWorkingCopyName;
    // The working copy is always an ordinary file: one left read-only or
    // hidden (by the user, or by an earlier copy that carried the tool file's
    // attributes) would refuse every write and every later seeding.
    platform::MakeFileOrdinary(workingCopy);  // nothing to do for a missing file
    if (!platform::FileExists(toolFile)) {
      CopyBackPath = toolFile;
    } else if (platform::CopyFileContents(toolFile, workingCopy)) {
      // The working copy starts from what the vendor's software left in the
      // tool's file, so copying it back later loses none of its keys; it
      // takes the contents only, never the file's read-only or hidden mark.
      // A tool file that cannot be deleted (read-only) stays, and the
      // copy-back over it then fails quietly, as the delete did.
      platform::DeleteFileAt(toolFile);
      CopyBackPath = toolFile;
    }
    // A tool file that could not be taken over stays as it is, and nothing
    // is copied over it: a working copy that did not come from it would
    // replace the vendor's keys.
    return workingCopy;
  }

  const platform::RegistryValue commonDir = platform::ReadLocalMachineValue(kIdeKey, kCommonDirValue);
  if (commonDir.Type == platform::RegistryValueType::Other)
    throw ERegistryException(std::string("Invalid data type for '") + kCommonDirValue + "'");
  return IncludeTrailingBackslash(commonDir.Text) + ToolName + "\\" + ChangeFileExt(ToolName, ".ini");
}

void TGenericDeviceSettings::SetComPort(int32_t Port) { Ini->WriteInteger(Section, kComPortWriteKey, Port); }

int32_t TGenericDeviceSettings::GetComPort() { return Ini->ReadInteger(Section, kComPortReadKey, 0); }

void TGenericDeviceSettings::SetUseICDPower(bool Value) { Ini->WriteBool(Section, kUseIcdPowerKey, Value); }

void TGenericDeviceSettings::SetAutoDownload(bool Value) {
  Ini->WriteInteger(Section, kAutoDownloadKey, Value ? 1 : 0);
}

void* TGenericDeviceSettings::InterfaceFor(const TGUID& iid) {
  if (void* p = Offer<IDeviceSettings>(this, iid)) return p;
  return TdeviceSettings::InterfaceFor(iid);
}
