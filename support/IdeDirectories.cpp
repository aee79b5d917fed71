#include "support/IdeDirectories.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/PathText.h"
#include "platform/Profile.h"

namespace ide_dirs {

namespace {

// The unit's caches: empty means "not worked out yet"; once set, a value is
// kept until the unit is finalised.
struct Caches {
  std::string baseDir;
  std::string appDataDir;
  std::string dllDir;
  std::string utilDir;
};
Caches g;

void ClearCaches() { g = Caches{}; }

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The base directory for a host executable, with its trailing backslash.
std::string BaseDirOf(const std::string& executablePath) {
  const size_t lastSlash = executablePath.find_last_of('\\');
  if (lastSlash == std::string::npos) return std::string();
  const std::string exeDir = executablePath.substr(0, lastSlash + 1);

  std::string base = platform::LongPathName(exeDir);
  if (!platform::DirectoryExists(exeDir + "dll")) {
    // No "dll" folder beside the host: the IDE's directory is the parent,
    // taken from the executable path as written (no long-form conversion).
    const std::string withoutSlash = exeDir.substr(0, exeDir.size() - 1);
    const size_t parentSlash = withoutSlash.find_last_of('\\');
    // A host in a drive root has no parent to step up to: the root itself
    // stays the base directory.
    base = parentSlash == std::string::npos ? exeDir : withoutSlash.substr(0, parentSlash + 1);
  }
  return platform::IncludeTrailingBackslash(base);
}

// Works the base directory out for the executable and takes the overrides of
// "directories.ini" beside it. Only a non-empty value overrides: a key that
// is present but empty counts as absent.
void LoadBaseDir(const std::string& executablePath) {
  g.baseDir = BaseDirOf(executablePath);
  if (g.baseDir.empty()) return;
  const std::string ini = g.baseDir + "directories.ini";
  if (!platform::FileExists(ini)) return;
  auto take = [&ini](const char* key, std::string& into) {
    std::string value = platform::ReadProfileString(ini, "dir", key, "");
    if (!value.empty()) into = std::move(value);
  };
  take("appdata", g.appDataDir);
  take("dll", g.dllDir);
  take("util", g.utilDir);
}

// Expands one environment reference and takes the long form of the result.
// A variable the process does not define comes back as its own name; that
// counts as a failed expansion, so no folder is ever built from "%APPDATA%"
// taken literally (relative to whatever the current folder happens to be).
std::optional<std::string> ExpandedFolder(const char* reference) {
  std::optional<std::string> value = platform::ExpandEnvironment(reference, 255);
  if (!value || value->find(reference) != std::string::npos) return std::nullopt;
  return platform::LongPathName(*value);
}

std::string FileIn(const std::string& dir, const char* name) {
  const std::string path = dir + name;
  return platform::FileExists(path) ? path : std::string();
}

// The database file of the greatest version folder below the DLL directory.
// Names compare byte by byte (so "9.5" beats "10.0"); "0.000" is the floor,
// and a name equal to the best so far does not replace it.
std::string VersionFolderDatabase() {
  const std::string dllDir = GetDllDir();
  std::string best = "0.000";
  std::string found;
  for (const platform::DirEntry& entry : platform::ListDirectory(dllDir + "*.*")) {
    if (!entry.isDirectory || entry.name.empty()) continue;
    const char digit = entry.name[0];
    if (digit < '0' || digit > '9') continue;
    std::string candidate = dllDir + entry.name + "\\devices";
    if (digit >= '4') candidate += digit;
    candidate += ".dat";
    if (entry.name.compare(best) > 0 && platform::FileExists(candidate)) {
      best = entry.name;
      found = std::move(candidate);
    }
  }
  return found;
}

}  // namespace

std::string GetBaseDir() {
  if (g.baseDir.empty()) LoadBaseDir(platform::HostExecutablePath());
  return g.baseDir;
}

std::string GetAppDataMirrorDir() {
  std::string programFiles;
  if (std::optional<std::string> pf = ExpandedFolder("%PROGRAMFILES%")) programFiles = *pf + "\\";

  std::string rel = GetBaseDir();
  if (!programFiles.empty() && rel.size() >= programFiles.size() &&
      UpperAscii(rel.substr(0, programFiles.size())) == UpperAscii(programFiles)) {
    rel.erase(0, programFiles.size());
  } else {
    // A drive letter and its colon, or the two backslashes of a network path.
    rel.erase(0, std::min<size_t>(2, rel.size()));
  }

  if (std::optional<std::string> appData = ExpandedFolder("%APPDATA%"))
    rel = *appData + "\\" + rel;
  else
    rel = GetBaseDir();
  rel = platform::IncludeTrailingBackslash(rel);

  // The join above doubles a backslash when rel began with one (a dropped
  // drive). Only the first pair counts, and not at the very start, where it
  // is a network path's.
  const size_t twin = rel.find("\\\\");
  if (twin != std::string::npos && twin >= 2) rel.erase(twin, 1);
  return rel;
}

std::string GetAppDataDir() {
  if (g.appDataDir.empty()) {
    const std::string mirror = GetAppDataMirrorDir();
    if (!platform::DirectoryExists(mirror)) platform::ForceDirectories(mirror);
    g.appDataDir = platform::DirectoryExists(mirror) ? mirror : GetBaseDir();
  }
  return g.appDataDir;
}

std::string GetDllDir() {
  if (g.dllDir.empty()) g.dllDir = GetBaseDir() + "dll\\";
  return g.dllDir;
}

std::string GetUtilDir() {
  if (g.utilDir.empty()) g.utilDir = GetBaseDir();
  return g.utilDir;
}

std::string GetErrorTxtPath() { return platform::IncludeTrailingBackslash(GetAppDataMirrorDir()) + "error.txt"; }

std::string GetDeviceDatabasePath() { return FindDeviceDatabase(); }

std::string FindDeviceDatabase() {
  const std::string a = FileIn(GetAppDataDir(), "devices5.dat");

  std::string b = VersionFolderDatabase();
  if (b.empty()) {
    const std::string utilDir = GetUtilDir();
    b = FileIn(utilDir, "devices5p.dat");
    if (b.empty()) b = FileIn(utilDir, "devices4p.dat");
    if (b.empty()) b = FileIn(utilDir, "devices5.dat");
  }

  if (a.empty()) return b;
  if (b.empty()) return a;
  // File ages are packed DOS local times (date high, time low, 2-second
  // steps); compared unsigned so that the order holds for every year. A tie
  // goes to B. Should B's file vanish between the two looks, A stands.
  const std::optional<int32_t> ageA = platform::FileAge(a);
  const std::optional<int32_t> ageB = platform::FileAge(b);
  if (ageA && !ageB) return a;
  if (ageA && ageB && static_cast<uint32_t>(*ageA) > static_cast<uint32_t>(*ageB)) return a;
  return b;
}

void InitializeIdeDirectories() {
  ClearCaches();
  GetBaseDir();
}

void FinalizeIdeDirectories() { ClearCaches(); }

namespace testing {

void ResetForHost(const std::string& executablePath) {
  ClearCaches();
  LoadBaseDir(executablePath);
}

std::string BaseDirForHost(const std::string& executablePath) { return BaseDirOf(executablePath); }

}  // namespace testing

}  // namespace ide_dirs
