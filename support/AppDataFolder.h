// The user's roaming application-data folder.
#pragma once
#include <string>

// The folder without a trailing backslash; empty when the platform cannot tell it.
std::string GetAppDataFolder();
