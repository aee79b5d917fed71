// Ini files through the Windows profile functions: section and key names
// compare without regard to case.
#pragma once
#include <string>
#include <vector>

namespace platform {

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue);
// The keys of a section in file order, as the profile functions enumerate
// them (GetPrivateProfileString without a key name): lines without "=" are
// left out, and the list ends at a line whose key is empty.
std::vector<std::string> ReadProfileKeys(const std::string& file, const std::string& section);
// True when the section holds the key (whatever its value).
bool ProfileKeyExists(const std::string& file, const std::string& section, const std::string& key);
// (Not called WriteProfileString: <windows.h> turns that name into a macro.)
bool WriteProfileValue(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);
// Writes the profile functions' pending changes of the file to disk.
void FlushProfile(const std::string& file);

}  // namespace platform
