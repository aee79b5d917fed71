// The tool's settings file: the vendor tool's own ini file, reached only
// through short-lived settings objects. Each device operation that touches
// the file makes one through the device's settings class, queries it for
// IDeviceSettings, uses it once and frees it (also when the use raises).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "support/Exception.h"
#include "support/InterfaceBase.h"

class TIniFile;

// A registry value of the wrong type: "Invalid data type for '<name>'".
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

class IDeviceSettings : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGuid("{CFDC20C1-8DE9-47DE-B766-275F9AAD47FE}");
  // Writes the integer "ComPort" := Port.
  virtual void SetComPort(int32_t Port) = 0;
  // Reads the integer "COMPORT", default 0.
  virtual int32_t GetComPort() = 0;
  // Writes the Boolean "UseICDPower".
  virtual void SetUseICDPower(bool Value) = 0;
  // Writes the integer "AutoDownload" := 1 for true, 0 for false.
  virtual void SetAutoDownload(bool Value) = 0;
};

// The abstract settings class; its one virtual operation is the constructor
// (ChipName, ToolName), which each settings class supplies as its factory.
class TdeviceSettings : public TiUnknownImp {
 public:
  ~TdeviceSettings() override = default;
};

// A settings class reference: makes one settings object for the part and tool.
using TdeviceSettingsClass = std::unique_ptr<TdeviceSettings> (*)(const std::string& ChipName,
                                                                  const std::string& ToolName);

// The one implementation: picks the file (application-data form with its
// working copy "zylSettings.ini", or the registry's "CommonDir" form), works
// on it through the profile functions and copies the working copy back over
// the tool's own file when freed. In the application-data form the working
// copy starts as a copy of the tool's own file when that exists, so the keys
// that the vendor's software keeps there survive the copy-back.
class TGenericDeviceSettings : public TdeviceSettings, public IDeviceSettings {
 public:
  // The factory that TgenericMpDevice.SettingsClass holds.
  static std::unique_ptr<TdeviceSettings> Create(const std::string& ChipName, const std::string& ToolName);

  TGenericDeviceSettings(const std::string& ChipName, const std::string& ToolName);
  ~TGenericDeviceSettings() override;

  void SetComPort(int32_t Port) override;
  int32_t GetComPort() override;
  void SetUseICDPower(bool Value) override;
  void SetAutoDownload(bool Value) override;

  const std::string& IniFileName() const;
  const std::string& GetSection() const { return Section; }
  const std::string& GetCopyBackPath() const { return CopyBackPath; }

 protected:
  void* InterfaceFor(const TGUID& iid) override;

 private:
  std::string GetIniPath();

  std::unique_ptr<TIniFile> Ini;  // the file that GetIniPath chose
  std::string Section;
  std::string ToolName;
  std::string CopyBackPath;  // the tool's own file; empty in the registry form
};
