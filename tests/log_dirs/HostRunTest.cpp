// Real runs: a small host program copied into prepared folders and started
// with CreateProcess, so the base directory comes from a real executable path.
#include <map>
#include <sstream>
#include <string>

#include "LogDirsFixture.h"
#include "platform/Files.h"

namespace logdirs {
namespace {

class HostRunTest : public LogDirsTest {
 protected:
  static std::string ProbePath() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string dir(exe);
    return dir.substr(0, dir.find_last_of('\\') + 1) + "ide_dirs_probe.exe";
  }

  // Copies the probe to `hostPath` (its folder must exist).
  void PlaceHost(const std::string& hostPath) {
    ASSERT_TRUE(CopyFileA(ProbePath().c_str(), hostPath.c_str(), FALSE)) << hostPath;
  }

  // Starts the host by `launchPath` and returns its key=value report.
  std::map<std::string, std::string> Run(const std::string& launchPath, const char* mode = "") {
    std::map<std::string, std::string> result;
    const std::string report = root_ + "report.txt";
    DeleteFileA(report.c_str());
    std::string cmd = "\"" + launchPath + "\" \"" + report + "\" " + mode;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(launchPath.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, root_.c_str(), &si,
                        &pi)) {
      ADD_FAILURE() << "cannot start " << launchPath;
      return result;
    }
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);
    std::istringstream in(ReadText(report).value_or(""));
    for (std::string line; std::getline(in, line);) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) result[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return result;
  }
};

TEST_F(HostRunTest, HostBesideDllFolder) {
  const std::string base = InstallIde();
  PlaceHost(base + "ide.exe");
  auto r = Run(base + "ide.exe");
  EXPECT_EQ(r["base"], base) << r["exe"];
  EXPECT_EQ(r["dll"], base + "dll\\");
  EXPECT_EQ(r["util"], base);
  EXPECT_EQ(r["mirror"], appData_ + "\\IDE\\");
}

TEST_F(HostRunTest, HostBelowTheIdeDirectory) {
  const std::string bin = root_ + "Tools\\IDE\\bin\\";
  ASSERT_TRUE(platform::ForceDirectories(bin));
  PlaceHost(bin + "ide.exe");
  auto r = Run(bin + "ide.exe");
  EXPECT_EQ(r["base"], root_ + "Tools\\IDE\\") << r["exe"];
  EXPECT_EQ(r["dll"], root_ + "Tools\\IDE\\dll\\");
  EXPECT_EQ(r["mirror"], appData_ + root_.substr(2) + "Tools\\IDE\\");
}

TEST_F(HostRunTest, HostStartedByItsShortPath) {
  const std::string base = InstallIde();
  PlaceHost(base + "ide.exe");
  const std::string shortPf = ShortPath(programFiles_);
  ASSERT_NE(shortPf, programFiles_);
  const std::string launch = shortPf + "\\IDE\\ide.exe";
  auto r = Run(launch);
  // Whatever form the host reports its path in, a "dll" folder beside it
  // gives the long form.
  EXPECT_EQ(r["base"], base) << r["exe"];
  RemoveDirectoryA((base + "dll").c_str());
  r = Run(launch);
  // Without it: the parent, as written in the path that the platform reports
  // for the host (wine reports the long path even for a host started by its
  // short one; the short-form text itself is covered by ShortFormHostPath).
  const std::string exe = r["exe"];
  ASSERT_NE(exe.find("\\IDE\\ide.exe"), std::string::npos) << exe;
  const std::string folder = exe.substr(0, exe.find_last_of('\\'));
  EXPECT_EQ(r["base"], folder.substr(0, folder.find_last_of('\\') + 1)) << exe;
}

TEST_F(HostRunTest, HostInADriveRoot) {
  ASSERT_FALSE(platform::DirectoryExists("C:\\dll"));
  const std::string host = "C:\\tbld_host_" + std::to_string(GetCurrentProcessId()) + ".exe";
  PlaceHost(host);
  auto r = Run(host);
  DeleteFileA(host.c_str());
  EXPECT_EQ(r["base"], "C:\\") << r["exe"];
  EXPECT_EQ(r["dll"], "C:\\dll\\");
  EXPECT_EQ(r["util"], "C:\\");
}

TEST_F(HostRunTest, LogOfAFreshHostAfterTheDatabaseLookup) {
  // The first database lookup makes the mirror, so the log then has its folder.
  const std::string base = InstallIde();
  WriteText(base + "devices5p.dat", "db");
  PlaceHost(base + "ide.exe");
  auto r = Run(base + "ide.exe", "log");
  EXPECT_EQ(r["database"], base + "devices5p.dat");
  EXPECT_EQ(r["log"], "written");
  EXPECT_EQ(ReadText(appData_ + "\\IDE\\mplabTools.log").value_or("<none>"), "Start Log\r\nEnd Log\r\n");
}

TEST_F(HostRunTest, LogOfAHostWithAnAppDataOverride) {
  const std::string base = InstallIde();
  const std::string shared = root_ + "Shared\\";
  ASSERT_TRUE(platform::ForceDirectories(shared));
  WriteText(shared + "devices5.dat", "db");
  WriteDirectoriesIni(base, {"appdata=" + shared});
  PlaceHost(base + "ide.exe");
  auto r = Run(base + "ide.exe", "log");
  EXPECT_EQ(r["database"], shared + "devices5.dat");
  const std::string logFile = appData_ + "\\IDE\\mplabTools.log";
  EXPECT_EQ(r["log"], "Cannot create file \"" + logFile + "\"");
  EXPECT_FALSE(platform::DirectoryExists(appData_ + "\\IDE"));
}

}  // namespace
}  // namespace logdirs
