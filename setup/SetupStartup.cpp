/*
 * Decides from the user's rights and the switches whether this process installs, refuses or starts
 * an elevated copy of the program, and then plays that role. RunInstaller drives it: the command
 * line is parsed first, then the paths are set, then the role is chosen. Folders travel to the
 * elevated instance in the file named by /uservar, and the client command travels back in run.dat
 * beside it or in two registry values. Folders() is shared by nearly all steps, so ActForSetupUser
 * has to adjust it before the wizard or the silent update runs.
 */
#include "setup/SetupStartup.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Utf8.h"
#include "setup/ActionBuilders.h"
#include "setup/ClientStart.h"
#include "setup/DesktopOpenerCheck.h"
#include "setup/InstallThreads.h"
#include "setup/PTranslation.h"
#include "setup/SetupCommandLine.h"
#include "setup/SetupExit.h"
#include "setup/SetupFiles.h"
#include "setup/SetupLeftovers.h"
#include "setup/SetupLock.h"
#include "setup/SetupPaths.h"
#include "setup/SetupProcesses.h"
#include "setup/SetupPrograms.h"
#include "setup/SetupRegistry.h"
#include "setup/SetupUserFiles.h"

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
// RunElevatedAndWait gives the same code when execvp fails in the child or when a signal ends it,
// so RunInstaller treats these cases as a failed elevation too.
constexpr int kElevationFailed = 127;

// Empty when the uid has no account entry or no home folder; InsideHome then refuses every path,
// and UseUserFolders leaves the folders as they are.
std::string HomeOf(unsigned uid) {
  const passwd* entry = getpwuid(uid);
  return entry && entry->pw_dir ? entry->pw_dir : std::string();
}

// `path` is `home` or lies below it, compared segment by segment.
bool InsideHome(const std::string& path, const std::string& home) {
  // Every absolute path lies below "/", so with such a home the test would mean nothing; it is
  // refused like an empty one.
  if (home.empty() || home == "/" || path.empty() || path.front() != '/') return false;
  if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos) return false;
  // The delimiter on both sides keeps a sibling folder out: with the home /home/u, the path
  // /home/u2 becomes /home/u2/, which does not begin with /home/u/.
  const std::string base = WithDelimiter(home);
  return WithDelimiter(path).compare(0, base.size(), base) == 0;
}

constexpr const char* kRunFile = "run.dat";

// The content of a regular file of `uid` that others may not write, opened
// without following a link and at most 64 KiB; nothing otherwise.
std::optional<std::string> ReadOwnedFile(const std::string& path, unsigned uid) {
  // O_NONBLOCK keeps the open from hanging when a FIFO stands at the path; S_ISREG then turns it
  // down.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string content;
  // fstat asks about the open descriptor, so the checks hold for the very file that is read below.
  // 022 covers the write bits of group and others: mode 0644 passes, 0664 does not.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == uid &&
            (info.st_mode & 022) == 0 && static_cast<std::size_t>(info.st_size) <= kMaxUserVarFile;
  if (ok) {
    content.resize(static_cast<std::size_t>(info.st_size));
    // A short read counts as a failure; otherwise a file that shrank after fstat would come back
    // padded with zero bytes.
    ok = read(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  }
  close(fd);
  if (!ok) return std::nullopt;
  return content;
}

// The "key=value" lines of `content`, in order.
std::vector<std::pair<std::string, std::string>> KeyValues(const std::string& content) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t from = 0;
  while (from < content.size()) {
    // A last line without a line break runs to the end of the content; `from` then lies past the
    // size and ends the loop.
    std::size_t end = content.find('\n', from);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the first "=" splits, so a value may hold more of them: "RunParam=a=b" gives "RunParam"
    // and "a=b". A line without one is dropped.
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos)
      pairs.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return pairs;
}

struct TRunCommand {
  std::string command;
  std::string params;
};

// The command the elevated instance handed over in the working folder.
std::optional<TRunCommand> HandedOverCommand() {
  const std::string& temp = Folders().temp;
  if (temp.empty()) return std::nullopt;
  // The elevated instance writes run.dat with this user's ids, so a file with another owner is not
  // taken.
  const auto content = ReadOwnedFile(temp + kRunFile, static_cast<unsigned>(getuid()));
  if (!content || !IsValidUtf8(*content)) return std::nullopt;
  TRunCommand run;
  for (const auto& [key, value] : KeyValues(*content)) {
    // When a key comes twice, the last one wins. A file without "RunCmd" still gives a result,
    // with an empty command, and StartLeftClient then does not turn to the registry.
    if (key == "RunCmd") run.command = value;
    if (key == "RunParam") run.params = value;
  }
  return run;
}

}  // namespace

// The argument pointers are built before the fork, so the child has nothing left to do but execvp.
// If that fails it leaves through _exit, which runs none of the exit handlers and flushes none of
// the buffers copied from the parent.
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
    // WNOHANG returns at once while the child runs, which leaves the waiting to Clock() in steps
    // of 500 ms.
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
  return ok ? kSetupDone : kSetupFailed;
}

// A run that cannot go on: said in a box unless the run is silent (which
// never waits for anyone), and its exit code.
int Refuse(const char* text, int code) {
  if (!SetupSwitches().silent) ShowInfoMessage("Error", text);
  return code;
}

}  // namespace

TSetupRole SetupRole() {
  if (IsUserAdmin()) return SetupSwitches().admin ? TSetupRole::Elevated : TSetupRole::Direct;
  // Without rights, "/admin" marks a process that was already meant to be elevated. It refuses
  // instead of calling pkexec again, which could otherwise repeat without end.
  return SetupSwitches().admin ? TSetupRole::NotAdminElevated : TSetupRole::FirstInstance;
}

bool ReadTrustedUserVarFile(const std::string& path, unsigned uid) {
  try {
    const std::string home = HomeOf(uid);
    if (path.empty() || path.front() != '/') return false;
    struct stat folder {};
    const std::string parent = fs::path(path).parent_path().string();
    // lstat does not follow a link in the last segment, so a link to a folder is refused. 077
    // allows group and others no access at all: 0700 passes, 0750 does not.
    if (lstat(parent.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != uid ||
        (folder.st_mode & 077) != 0) {
      return false;
    }
    const auto content = ReadOwnedFile(path, uid);
    if (!content || !IsValidUtf8(*content)) return false;
    // The values go into a copy that is stored only after the last line was checked, so a refused
    // value leaves Folders() as it was even when good ones came before it.
    TSetupFolders taken = Folders();
    for (const auto& [name, value] : KeyValues(*content)) {
      // An empty value is no error: that folder keeps what it had, which in ActForSetupUser is the
      // value from UseUserFolders.
      if (value.empty()) continue;
      for (const auto& [key, field] : UserVars()) {
        if (name != key) continue;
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
  // The paths below are built by appending, so they rely on this trailing slash: /home/u gives
  // /home/u/.local/share/applications/ for smPrograms.
  f.profile = WithDelimiter(home);
  f.appData = f.profile + ".local/share/";
  f.smPrograms = f.appData + "applications/";
  f.desktop = f.profile + "Desktop/";
  f.desktopAll = f.desktop;
  f.favorites = f.profile + "Favorites/";
  f.config = f.profile + ".config/";
}

bool PrepareSilentRun() {
  if (!SetupSwitches().silent) return true;
  // The recorded folder is tested first, so a running client is not closed when there is no
  // installation to update.
  if (Folders().prevInstallDir.empty() || !CloseRunningApp("TfMain", "Vexil.exe")) return false;
  SetTranslation(CreateTranslation(GetLangByKey("En")));
  return true;
}

bool ActForSetupUser(const std::string& userVarFile) {
  const unsigned uid = SetupUserUid();
  UseUserFolders(uid);  // what the file does not name
  const bool trusted = !userVarFile.empty() && ReadTrustedUserVarFile(userVarFile, uid);
  const std::string& config = Folders().config;
  // Done after both sources have written the folders. The trailing slash is cut, /home/u/.config/
  // becoming /home/u/.config, but a single character stays, since cutting it would leave nothing.
  SetConfigFolderOverride(config.size() > 1 ? config.substr(0, config.size() - 1) : config);
  return trusted;
}

void DeleteRunCmdValues() {
  RegDeleteValue(kHkeyLocalMachine, "Software\\Vexil", "RunCmd");
  RegDeleteValue(kHkeyLocalMachine, "Software\\Vexil", "RunParam");
}

void HandOverRunCommand(const std::string& handOverFolder) {
  const std::string command = RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd");
  const std::string params = RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunParam");
  // run.dat holds one pair per line, so a value with a line break would come back cut off, or its
  // rest would be read as another pair.
  if (command.empty() || (command + params).find_first_of("\r\n") != std::string::npos) return;
  // The inner block ends asUser before the values are deleted, so the machine hive is written with
  // the elevated instance's own rights. The early returns inside it keep the values, and
  // StartLeftClient can still find them in the registry.
  bool written = false;
  {
    const TSetupUserFiles asUser;  // the user's file in the user's folder
    if (!asUser.Active()) return;
    const std::string path = WithDelimiter(handOverFolder) + kRunFile;
    // O_EXCL fails on an existing name, so an earlier run.dat has to go first. The mode 0600 meets
    // the test for write bits in ReadOwnedFile.
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string content = "RunCmd=" + command + "\nRunParam=" + params + "\n";
    written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    written = close(fd) == 0 && written;
  }
  if (written) DeleteRunCmdValues();
}

void StartLeftClient() {
  const auto handedOver = HandedOverCommand();
  // Command and parameters come from the same source: once run.dat was read, the registry is not
  // asked for either, so an old value cannot mix with a new one.
  const std::string command = handedOver
                                  ? handedOver->command
                                  : RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd");
  const std::string params = handedOver
                                 ? handedOver->params
                                 : RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunParam");
  std::error_code ignored;
  if (command.empty() || !fs::is_regular_file(command, ignored)) {
    RemoveWorkingFolder();
    return;
  }
  // Split at blanks into arguments; never through a shell.
  std::vector<std::string> argv{command};
  std::size_t from = 0;
  // Quotes have no meaning here. "/a  /b c" gives "/a", "/b" and "c"; the empty piece between the
  // two blanks is dropped.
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
  RemoveWorkingFolder();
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
        const bool known = InitPaths(TPathsMode::Own);
        // pkexec sets PKEXEC_UID. An administrator's run without it has no invoking user to act
        // for and keeps its own folders.
        const bool forUser = known && std::getenv("PKEXEC_UID");
        // The call also switches the folders to that user's. Its result is true only when the
        // hand-over file was taken, so run.dat is later written only beside a file that passed the
        // checks.
        const bool handOver = forUser && ActForSetupUser(switches.userVar);
        if (!known) return Refuse(kNoRightsApplication, kSetupNoRights);
        // The lock comes before the deletion below, so a second setup that is turned away does not
        // wipe the command left by the one at work.
        if (!TakeSetupLock()) return Refuse(kAnotherSetupRunning, kSetupAnotherRunning);
        // Values of an earlier run go first; otherwise HandOverRunCommand could pass on a command
        // that this run did not leave.
        if (switches.stealth) DeleteRunCmdValues();
        int exit = kSetupFailed;
        if (!switches.silent) {
          exit = program.runWizard && program.runWizard() ? kSetupDone : kSetupFailed;
        } else if (Folders().prevInstallDir.empty()) {
          // PrepareSilentRun gives false for a missing installation as well. Testing that here
          // gives it its own exit code and leaves the next branch to a client that could not be
          // closed.
          exit = kSetupNothingToUpdate;
        } else if (!PrepareSilentRun()) {
          exit = kSetupClientRunning;
        } else {
          CheckDesktopOpener(kProgName);  // a warning on the output, the update goes on
          if (program.showProcessing) program.showProcessing();
          exit = SilentUpdate();
        }
        if (handOver && switches.stealth)
          HandOverRunCommand(fs::path(switches.userVar).parent_path().string());
        return exit;
      }
      case TSetupRole::NotAdminElevated:
        return Refuse(kNoRightsInstallation, kSetupNoRights);
      case TSetupRole::FirstInstance: {
        if (!InitPaths(TPathsMode::WriteUserVars))
          return Refuse(kNoRightsApplication, kSetupNoRights);
        std::vector<std::string> argv{"pkexec", ownExecutable, "/admin"};
        if (switches.silent) argv.push_back("/silent");
        argv.push_back("/stealth");
        argv.push_back("/uservar=" + Folders().temp + "var.dat");
        const int exit = program.runElevated ? program.runElevated(argv) : RunElevatedAndWait(argv);
        if (exit < 0 || exit == kElevationRefused || exit == kElevationFailed)
          return Refuse(kNoRightsInstallation, kSetupNoRights);
        // Reached after a failed installation too: with no command left, the call still removes
        // the working folder.
        StartLeftClient();
        return exit;
      }
    }
    return kSetupFailed;
  } catch (...) {
    return kSetupFailed;
  }
}

}  // namespace vexil::setup
