// The IDE's directories, found from the host program's executable path, the
// process environment, the file system and the IDE's optional
// "directories.ini" (section "dir", keys "appdata", "dll" and "util"); and the
// choice of the IDE's device database file among its generations.
//
// Every directory worked out here ends with a backslash; a directory taken
// from "directories.ini" is returned exactly as written there. No lookup
// raises or reports an error: a missing file or folder shows only in the
// paths that result.
#pragma once
#include <string>

namespace ide_dirs {

// The IDE's base directory: the host executable's folder when it holds a
// "dll" folder, else that folder's parent. Worked out once (at load).
std::string GetBaseDir();
// The base directory re-rooted under %APPDATA% (with %PROGRAMFILES% or the
// drive taken off its front). Worked out at every call; never created here.
std::string GetAppDataMirrorDir();
// The "appdata" override, else the mirror, created when missing (the base
// directory when it cannot be created). Cached after the first call.
std::string GetAppDataDir();
// The "dll" override, else the base directory + "dll\". Cached.
std::string GetDllDir();
// The "util" override, else the base directory. Cached.
std::string GetUtilDir();
// The mirror directory + "error.txt"; the debug log is written beside it.
std::string GetErrorTxtPath();

// The full path of the device database file to use, or empty when none of the
// candidates exists (FindDeviceDatabase does the work).
std::string GetDeviceDatabasePath();
// Candidate A: "devices5.dat" in the application-data directory. Candidate B:
// the file of the greatest version folder under the DLL directory, else the
// utility directory's "devices5p.dat", "devices4p.dat" or "devices5.dat".
// With both present, A wins only when its file age is strictly later than B's.
std::string FindDeviceDatabase();

// Unit start-up: clears the caches and works out the base directory once
// (reading "directories.ini"). Shut-down: clears the caches.
void InitializeIdeDirectories();
void FinalizeIdeDirectories();

namespace testing {
// For tests only: forget every cached directory and work the base directory
// out anew as the unit start-up does, but for the given executable path
// instead of the host process's own.
void ResetForHost(const std::string& executablePath);
// For tests only: the base directory for an executable path, by the same
// rules as GetBaseDir, without touching the caches or "directories.ini".
std::string BaseDirForHost(const std::string& executablePath);
}  // namespace testing

}  // namespace ide_dirs
