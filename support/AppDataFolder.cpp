#include "support/AppDataFolder.h"

#include "platform/ShellFolders.h"

std::string GetAppDataFolder() { return platform::ShellFolderPath(platform::kCsidlAppData).value_or(std::string()); }
