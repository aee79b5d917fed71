#include "idefiles/IdeSettingsFile.h"

#include "platform/Profile.h"

namespace {
const char kTargetSection[] = "Target.Information";
const char kDeviceNameKey[] = "Device.Name";

std::string BlanksToUnderscores(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}
}  // namespace

std::string TIdeIniFile::ReadString(const std::string& Section, const std::string& Key,
                                    const std::string& Default) const {
  return platform::ReadProfileString(FileName_, Section, Key, Default);
}

std::vector<std::string> TIdeIniFile::ReadSection(const std::string& Section) const {
  return platform::ReadProfileKeys(FileName_, Section);
}

std::string TDebugSettingsFile::GetDeviceName() { return Ini_->ReadString(kTargetSection, kDeviceNameKey, ""); }

std::string TDebugSettingsFile::ToIdent(const std::string& S) { return BlanksToUnderscores(S); }

std::string TDebugSettingsFile::OptionSectionOf(const std::string& DisplayName) {
  return BlanksToUnderscores(TrimText(DisplayName));
}

void TDebugSettingsFile::LoadOptions(TDebugOptions& Options) {
  // The keys come from the profile functions' own list, not from the raw
  // lines, so a stray line without "=" names no option. The option's value is
  // the default of the read: a key whose first line has no "=" reads as no
  // value, and that must not blank the option either.
  const std::string section = OptionSectionOf(Section_);
  for (const std::string& key : Ini_->ReadSection(section)) {
    const int32_t i = Options.IndexOf(key);
    if (i >= 0) Options.SetValue(i, Ini_->ReadString(section, key, Options.GetValue(i)));
  }
}

void* TDebugSettingsFile::InterfaceFor(const TGUID& iid) {
  if (void* p = Offer<IDebugSettings>(this, iid)) return p;
  return TiUnknownImp::InterfaceFor(iid);
}

TVykSuiteSettingsIni::TVykSuiteSettingsIni(const std::string& FileName, const std::string& Section)
    : Ini_(std::make_unique<TIdeIniFile>(FileName)),
      DebugSettings_(std::make_unique<TDebugSettingsFile>(Ini_.get(), Section)) {}

void TVykSuiteSettingsIni::GetDebugSettings(IDebugSettings*& Settings) {
  Settings = Supports<IDebugSettings>(DebugSettings_->AsInterface());
  if (!Settings) throw EIdeSettingsError("No Support for settings");
}

void* TVykSuiteSettingsIni::InterfaceFor(const TGUID& iid) {
  if (void* p = Offer<ISuiteSettings>(this, iid)) return p;
  return TvykSuiteSettings::InterfaceFor(iid);
}

void* TTargetSettingsMemory::InterfaceFor(const TGUID& iid) {
  if (void* p = Offer<ITargetSettings>(this, iid)) return p;
  return TiUnknownImp::InterfaceFor(iid);
}
