#include "setup/SetupStartup.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/Utf8.h"
#include "setup/ActionBuilders.h"
#include "setup/ClientStart.h"
#include "setup/InstallThreads.h"
#include "setup/PTranslation.h"
#include "setup/SetupCommandLine.h"
#include "setup/SetupFiles.h"
#include "setup/SetupPaths.h"
#include "setup/SetupProcesses.h"
#include "setup/SetupPrograms.h"
#include "setup/SetupRegistry.h"

namespace vexil::setup {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNoRightsInstallation =
    "You have no administrator rights to launch the installation!";
constexpr const char* kNoRightsApplication =
    "You have no administrator rights to launch the application!";
constexpr std::size_t kMaxUserVarFile = 64 * 1024;
// pkexec's own answers: not authorized or dismissed, and failed.
constexpr int kElevationRefused = 126;
constexpr int kElevationFailed = 127;

std::string HomeOf(unsigned uid) {
  const passwd* entry = getpwuid(uid);
  return entry && entry->pw_dir ? entry->pw_dir : std::string();
}

// `path` is `home` or lies below it, compared segment by segment.
bool InsideHome(const std::string& path, const std::string& home) {
  if (home.empty() || home == "/" || path.empty() || path.front() != '/') return false;
  if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos) return false;
  const std::string base = WithDelimiter(home);
  return WithDelimiter(path).compare(0, base.size(), base) == 0;
}

}  // namespace

int RunElevatedAndWait(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    execvp(pointers[0], pointers.data());
    _exit(kElevationFailed);
  }
  if (child < 0) return -1;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) return -1;
    Clock().Sleep(std::chrono::milliseconds(500));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kElevationFailed;
}

namespace {

// The silent update, after PrepareSilentRun allowed it.
int SilentUpdate() {
  bool noRestart = false;
  SetSilentRun(true);
  const bool ok = RunInstallThread(false, nullptr, 0, noRestart, nullptr, false, true);
  if (ok) StartClient(true, noRestart);
  return ok ? 0 : 1;
}

}  // namespace

TSetupRole SetupRole() {
  if (IsUserAdmin()) return SetupSwitches().admin ? TSetupRole::Elevated : TSetupRole::Direct;
  return SetupSwitches().admin ? TSetupRole::NotAdminElevated : TSetupRole::FirstInstance;
}

bool ReadTrustedUserVarFile(const std::string& path, unsigned uid) {
  try {
    const std::string home = HomeOf(uid);
    if (path.empty() || path.front() != '/') return false;
    struct stat folder {};
    const std::string parent = fs::path(path).parent_path().string();
    if (lstat(parent.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != uid ||
        (folder.st_mode & 077) != 0) {
      return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    std::string content;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == uid &&
              (info.st_mode & 022) == 0 &&
              static_cast<std::size_t>(info.st_size) <= kMaxUserVarFile;
    if (ok) {
      content.resize(static_cast<std::size_t>(info.st_size));
      ok = read(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    }
    close(fd);
    if (!ok || !IsValidUtf8(content)) return false;
    static const std::pair<const char*, std::string TSetupFolders::*> kKeys[] = {
        {"APPDATA_DIR", &TSetupFolders::appData},
        {"SMPROGRAMS_DIR", &TSetupFolders::smPrograms},
        {"DESKTOP_DIR", &TSetupFolders::desktop},
        {"FAVORITES_DIR", &TSetupFolders::favorites},
        {"PROFILE_DIR", &TSetupFolders::profile}};
    TSetupFolders taken = Folders();
    std::size_t from = 0;
    while (from < content.size()) {
      std::size_t end = content.find('\n', from);
      if (end == std::string::npos) end = content.size();
      std::string line = content.substr(from, end - from);
      from = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos || equals + 1 == line.size()) continue;
      const std::string value = line.substr(equals + 1);
      for (const auto& [key, field] : kKeys) {
        if (line.compare(0, equals, key) != 0 || equals != std::string(key).size()) continue;
        if (!InsideHome(value, home)) return false;  // one bad value spoils the file
        taken.*field = WithDelimiter(value);
      }
    }
    Folders() = taken;
    return true;
  } catch (...) {
    return false;
  }
}

void UseUserFolders(unsigned uid) {
  const std::string home = HomeOf(uid);
  if (home.empty() || home == "/") return;
  TSetupFolders& f = Folders();
  f.profile = WithDelimiter(home);
  f.appData = f.profile + ".local/share/";
  f.smPrograms = f.appData + "applications/";
  f.desktop = f.profile + "Desktop/";
  f.desktopAll = f.desktop;
  f.favorites = f.profile + "Favorites/";
}

bool PrepareSilentRun() {
  if (!SetupSwitches().silent) return true;
  if (Folders().prevInstallDir.empty() || !CloseRunningApp("TfMain", "Vexil.exe")) return false;
  SetTranslation(CreateTranslation(GetLangByKey("En")));
  return true;
}

void DeleteRunCmdValues() {
  RegDeleteValue(kHkeyLocalMachine, "Software\\Vexil", "RunCmd");
  RegDeleteValue(kHkeyLocalMachine, "Software\\Vexil", "RunParam");
}

void StartLeftClient() {
  const std::string command = RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd");
  const std::string params = RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunParam");
  std::error_code ignored;
  if (command.empty() || !fs::is_regular_file(command, ignored)) return;
  // Split at blanks into arguments; never through a shell.
  std::vector<std::string> argv{command};
  std::size_t from = 0;
  while (from < params.size()) {
    const std::size_t blank = params.find(' ', from);
    const std::string arg =
        params.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
    if (!arg.empty()) argv.push_back(arg);
    if (blank == std::string::npos) break;
    from = blank + 1;
  }
  StartDetached(argv);
  DeleteRunCmdValues();
  DeleteDirTreeOrDelay(GetTempInstDir(), true);
}

int RunInstaller(const std::vector<std::string>& args, const std::string& ownExecutable,
                 const TSetupProgram& program) {
  try {
    ParseCommandLine(args);
    const TSetupSwitches& switches = SetupSwitches();
    InitPaths(TPathsMode::Own);
    switch (SetupRole()) {
      case TSetupRole::Direct:
      case TSetupRole::Elevated: {
        bool known = InitPaths(TPathsMode::Own);
        if (known && std::getenv("PKEXEC_UID")) {
          const unsigned uid = SetupUserUid();
          if (switches.userVar.empty() || !ReadTrustedUserVarFile(switches.userVar, uid))
            UseUserFolders(uid);
        }
        if (!known) {
          ShowInfoMessage("Error", kNoRightsApplication);
          return 1;
        }
        if (switches.stealth) DeleteRunCmdValues();
        if (!switches.silent) return program.runWizard && program.runWizard() ? 0 : 1;
        if (!PrepareSilentRun()) return 1;
        if (program.showProcessing) program.showProcessing();
        return SilentUpdate();
      }
      case TSetupRole::NotAdminElevated:
        ShowInfoMessage("Error", kNoRightsInstallation);
        return 1;
      case TSetupRole::FirstInstance: {
        if (!InitPaths(TPathsMode::WriteUserVars)) {
          ShowInfoMessage("Error", kNoRightsApplication);
          return 1;
        }
        std::vector<std::string> argv{"pkexec", ownExecutable, "/admin"};
        if (switches.silent) argv.push_back("/silent");
        argv.push_back("/stealth");
        argv.push_back("/uservar=" + Folders().temp + "var.dat");
        const int exit = program.runElevated ? program.runElevated(argv) : RunElevatedAndWait(argv);
        if (exit < 0 || exit == kElevationRefused || exit == kElevationFailed) {
          ShowInfoMessage("Error", kNoRightsInstallation);
          return 1;
        }
        StartLeftClient();
        return exit;
      }
    }
    return 1;
  } catch (...) {
    return 1;
  }
}

}  // namespace vexil::setup
