#include "tooldriver/DeviceOptions.h"

#include <memory>

#include "support/IntegerText.h"

namespace device_options {

namespace {
const char kPortType[] = "Port Type";
const char kPortNumber[] = "Port Number";
const char kUsb[] = "USB";
const char kSerial[] = "Serial";

TdebugOption PortTypeRecord() {
  TdebugOption o;
  o.Name = kPortType;
  o.Kind = dokList;
  o.Choices = "USB,Serial";
  o.Value = kUsb;
  return o;
}

TdebugOption PortNumberRecord() {
  TdebugOption o;
  o.Name = kPortNumber;
  o.Kind = dokInteger;
  return o;
}

std::string WithoutTrailingNuls(std::string s) {
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}
}  // namespace

void GetOptions(TdeviceSettingsClass SettingsClass, const std::string& PartName, const std::string& ToolName,
                TDebugOptions& Options, const TFillPortOptions& Fill) {
  Options.Clear();
  TdebugOption processor;
  TdebugOption::Parse(
      ToShortString("Processor;SR;;" + WithoutTrailingNuls(PartName) + ";The target microcontroller part number"),
      processor);
  Options.Add(processor);
  Options.Add(PortTypeRecord());
  Options.Add(PortNumberRecord());

  // Freed on every way out, so the working copy is copied back also when the read raises.
  std::unique_ptr<TdeviceSettings> settings = SettingsClass ? SettingsClass(PartName, ToolName) : nullptr;
  if (settings) Fill(settings->AsInterface(), Options);
}

void SetOptions(TdeviceSettingsClass SettingsClass, const std::string& PartName, const std::string& ToolName,
                const TDebugOptions& Options, const TStorePortOptions& Store) {
  std::unique_ptr<TdeviceSettings> settings = SettingsClass ? SettingsClass(PartName, ToolName) : nullptr;
  if (settings) Store(settings->AsInterface(), Options);
}

void FillPortOptions(IInterface* Settings, TDebugOptions& Options) {
  IDeviceSettings* file = Supports<IDeviceSettings>(Settings);
  if (!file) return;
  const int32_t port = file->GetComPort();
  Options.SetValue(Options.IndexOf(kPortType), port == 0 ? kUsb : kSerial);
  Options.SetValue(Options.IndexOf(kPortNumber), std::to_string(port));
}

void StorePortOptions(IInterface* Settings, const TDebugOptions& Options) {
  IDeviceSettings* file = Supports<IDeviceSettings>(Settings);
  if (!file) return;
  // Exactly "USB": any other spelling counts as a serial port. The number is
  // converted before anything is written, so a bad one changes nothing.
  if (Options.GetValue(Options.IndexOf(kPortType)) == kUsb)
    file->SetComPort(0);
  else
    file->SetComPort(StrToInt(Options.GetValue(Options.IndexOf(kPortNumber))));
  file->SetUseICDPower(false);
}

}  // namespace device_options
