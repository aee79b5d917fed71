// A stand-in IDE host for the tests: loads the directory lookup as the
// library's start-up does, for its own executable path, and writes what it
// found to the file named by its first argument, one "key=value" a line.
// With "log" as the second argument it also runs the log's start and finish.
#include <string>

#include "platform/Files.h"
#include "platform/Modules.h"
#include "support/DebugLog.h"
#include "support/IdeDirectories.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  ide_dirs::InitializeIdeDirectories();
  InitializeDebugLog();
  std::string out;
  out += "exe=" + platform::HostExecutablePath() + "\n";
  out += "base=" + ide_dirs::GetBaseDir() + "\n";
  out += "dll=" + ide_dirs::GetDllDir() + "\n";
  out += "util=" + ide_dirs::GetUtilDir() + "\n";
  out += "mirror=" + ide_dirs::GetAppDataMirrorDir() + "\n";
  if (argc >= 3 && std::string(argv[2]) == "log") {
    out += "database=" + ide_dirs::GetDeviceDatabasePath() + "\n";
    TDebugLog::Log("Start Log");
    TDebugLog::Instance().SetEnabled(true);
    TDebugLog::Log("End Log");
    try {
      TDebugLog::Instance().SetEnabled(false);
      out += "log=written\n";
    } catch (const EDebugLogError& e) {
      out += "log=" + e.Message() + "\n";
    }
  }
  ide_dirs::FinalizeIdeDirectories();
  return platform::WriteWholeFile(argv[1], out.data(), out.size()) == platform::WriteResult::Ok ? 0 : 3;
}
