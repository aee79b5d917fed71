// The settings that the IDE hands the library, as objects that answer
// interface queries: the IDE's settings file for the debugger (ISuiteSettings,
// through which IDebugSettings reads the part name and option values) and the
// target settings of DBG_SET_TARGET_MODE (ITargetSettings). The export that
// makes such an object frees it after the call that uses it; the interfaces
// keep nothing alive.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "idefiles/ChipRecord.h"
#include "support/DebugOptions.h"
#include "support/Exception.h"
#include "support/InterfaceBase.h"

// Reads the part name and the option values of the IDE's settings file.
class IDebugSettings : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGuid("{2D092E49-005C-472F-A9DE-485E65F9B87F}");
  // "Device.Name" of section "Target.Information"; empty when missing.
  virtual std::string GetDeviceName() = 0;
  // S with every blank turned into "_".
  virtual std::string ToIdent(const std::string& S) = 0;
  // Overwrites the values of the options that the option section names.
  virtual void LoadOptions(TDebugOptions& Options) = 0;
};

// The IDE's settings file, handed over when the IDE connects.
class ISuiteSettings : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGuid("{887F1B6E-8552-4783-8F85-4DE6C5F6B1EA}");
  virtual void GetDebugSettings(IDebugSettings*& Settings) = 0;
};

// The device record and target mode passed with DBG_SET_TARGET_MODE.
class ITargetSettings : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGuid("{ED231A70-26DF-44A6-B7FE-01FCD6EFA403}");
  virtual void GetDeviceRecord(TChipRecord& Rec) = 0;
  // 1: work as a programmer; any other value: as a debugger.
  virtual uint8_t GetTargetMode() = 0;
};

// Raised by GetDebugSettings when the debug-settings part offers no IDebugSettings.
class EIdeSettingsError : public Exception {
 public:
  using Exception::Exception;
};

// An ini file read through the profile functions: section and key names
// compare without regard to case; values come back without surrounding blanks
// and without one pair of enclosing quotation marks. Reads only.
class TIdeIniFile {
 public:
  explicit TIdeIniFile(std::string FileName) : FileName_(std::move(FileName)) {}
  const std::string& FileName() const { return FileName_; }
  std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
  // The keys of the section in file order, as the profile functions list
  // them: a line without "=" names no key. A read of a repeated key gives
  // its first line's value.
  std::vector<std::string> ReadSection(const std::string& Section) const;

 private:
  std::string FileName_;
};

// The debugger part of the IDE's settings file: works on an ini file that its
// creator owns; Section is the tool's display name.
class TDebugSettingsFile : public TiUnknownImp, public IDebugSettings {
 public:
  TDebugSettingsFile(const TIdeIniFile* Ini, std::string Section) : Ini_(Ini), Section_(std::move(Section)) {}
  std::string GetDeviceName() override;
  std::string ToIdent(const std::string& S) override;
  // The option section is the display name without surrounding blanks and
  // control characters, blanks inside turned into "_". Each of its keys sets
  // the value of the option of that name (regardless of case), unchecked;
  // keys that name no option, and lines without "=", are ignored; no option
  // is added or removed.
  void LoadOptions(TDebugOptions& Options) override;

  // The option section for a display name ("MPLAB REAL ICE" -> "MPLAB_REAL_ICE").
  static std::string OptionSectionOf(const std::string& DisplayName);

 protected:
  void* InterfaceFor(const TGUID& iid) override;

 private:
  const TIdeIniFile* Ini_;  // borrowed
  std::string Section_;
};

// The settings handed to the tool interface when the IDE connects; the
// object's own IUnknown (AsInterface) is that reference.
class TvykSuiteSettings : public TiUnknownImp {
 public:
  virtual void GetDebugSettings(IDebugSettings*& Settings) = 0;
};

// The IDE's settings file by name. Nothing is read before it is asked for,
// and nothing is ever written.
class TVykSuiteSettingsIni : public TvykSuiteSettings, public ISuiteSettings {
 public:
  TVykSuiteSettingsIni(const std::string& FileName, const std::string& Section);
  // The IDebugSettings of the debug-settings part; EIdeSettingsError
  // "No Support for settings" when it offers none.
  void GetDebugSettings(IDebugSettings*& Settings) override;

 protected:
  void* InterfaceFor(const TGUID& iid) override;

 private:
  std::unique_ptr<TIdeIniFile> Ini_;                  // owned
  std::unique_ptr<TDebugSettingsFile> DebugSettings_;  // owned, works on Ini_: declared after it, freed before it
};

// The target settings of DBG_SET_TARGET_MODE: made empty (all zero), filled
// directly by the export.
class TTargetSettingsMemory : public TiUnknownImp, public ITargetSettings {
 public:
  TChipRecord DeviceRecord{};
  uint8_t TargetMode = 0;

  void GetDeviceRecord(TChipRecord& Rec) override { Rec = DeviceRecord; }
  uint8_t GetTargetMode() override { return TargetMode; }

 protected:
  void* InterfaceFor(const TGUID& iid) override;
};
