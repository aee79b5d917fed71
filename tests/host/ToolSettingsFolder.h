// The folder of the vendor tool's settings files for the tests that load a
// deliverable: the user's application-data folder of the wine prefix (not
// %APPDATA%) + "microchip". Where it exists, a device keeps the tool settings
// in it; where it does not, they go to a folder at the root of the current
// drive. A test program that makes it runs in a wine prefix of its own
// (tb_own_wine_prefix), so that no other test sees its files.
#pragma once
#include <string>

#include "platform/ShellFolders.h"
#include "tests/host/HostTestSupport.h"

namespace tbhost {

inline std::string ToolSettingsFolder() {
  return WithoutTrailingBackslash(platform::ShellFolderPath(platform::kCsidlAppData).value_or("")) + "\\microchip\\";
}

}  // namespace tbhost
