#include "setup/SetupProcesses.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/System.h"
#include "platform/WindowEndpoint.h"
#include "setup/SetupPaths.h"

namespace vexil::setup {
namespace {

constexpr int kCloseWaitMs = 2000;
constexpr int kWaitStepMs = 100;

// The runtime folder of the client process `pid`, by its own environment.
std::string RuntimeFolderOfProcess(int pid) {
  return RuntimeFolderFor([pid](const char* name) {
    return ProcessEnvironmentVariable(pid, name).value_or(std::string());
  });
}

// The runtime folders where the user's window endpoints can be: the
// caller's own, or in an elevated run those of the user's running clients.
std::vector<std::string> EndpointFolders(const std::string& exeName) {
  if (!IsElevatedRun()) {
    return {std::string()};
  }
  std::vector<std::string> folders;
  for (int pid : FindSetupUserProcesses(exeName)) {
    const std::string folder = RuntimeFolderOfProcess(pid);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  return folders;
}

// Waits up to 2000 ms, ending early once no process of the name is left.
void WaitForEnd(const std::string& exeName) {
  for (int waited = 0; waited < kCloseWaitMs && ProcessExists(exeName); waited += kWaitStepMs) {
    Clock().Sleep(std::chrono::milliseconds(kWaitStepMs));
  }
}

// Ends every process of the name and waits until the kernel has taken them
// down, at most 2000 ms of real time: no rule of the program's time but the
// kernel's work, which for a large process takes a while after the signal.
// Each is held by a process descriptor from before the signal, so a new
// process given a freed id is neither signalled nor waited for.
void KillAndAwaitEnd(const std::string& exeName) {
  std::vector<int> held;
  for (int pid : FindSetupUserProcesses(exeName)) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) continue;  // already gone
    if (syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0) {
      held.push_back(fd);
    } else {
      close(fd);
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
  for (const int fd : held) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ended{fd, POLLIN, 0};
    if (left.count() > 0) poll(&ended, 1, static_cast<int>(left.count()));
    close(fd);
  }
}

// Once the product's folder is known, only a program run from it (the
// installation folder or the previous one) is the product's; another
// program of the same name is left alone.
std::atomic<bool> gProductFolderOnly{true};

bool RunsFromProductFolder(int pid) {
  if (!gProductFolderOnly) return true;
  const std::string& installDir = Folders().installDir;
  const std::string& previous = Folders().prevInstallDir;
  if (installDir.empty() && previous.empty()) return true;
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::error_code failed;
  const std::string exe = std::filesystem::read_symlink(link, failed).string();
  if (failed) return false;
  const auto inside = [&exe](const std::string& dir) {
    return !dir.empty() && exe.size() > dir.size() &&
           exe.compare(0, dir.size(), WithDelimiter(dir)) == 0 &&
           exe.find('/', WithDelimiter(dir).size()) == std::string::npos;
  };
  if (inside(installDir) || inside(previous)) return true;
  // A process of another mount namespace under another root (a chroot, a
  // container) is shown by its path from that namespace's top, not from
  // ours: the same file is then the one of its name in the folder.
  struct stat running {};
  if (stat(link.c_str(), &running) != 0) return false;
  const std::string name = exe.substr(exe.rfind('/') + 1);
  const auto same = [&](const std::string& dir) {
    struct stat installed {};
    return !dir.empty() && stat((WithDelimiter(dir) + name).c_str(), &installed) == 0 &&
           installed.st_dev == running.st_dev && installed.st_ino == running.st_ino;
  };
  return same(installDir) || same(previous);
}

}  // namespace

bool IsElevatedRun() {
  return geteuid() == 0 && std::getenv("PKEXEC_UID") != nullptr;
}

void SetProductFolderOnly(bool only) {
  gProductFolderOnly = only;
}

unsigned SetupUserUid() {
  if (IsElevatedRun()) {
    char* end = nullptr;
    const char* text = std::getenv("PKEXEC_UID");
    const unsigned long uid = std::strtoul(text, &end, 10);
    if (*text && end && *end == '\0') {
      return static_cast<unsigned>(uid);
    }
  }
  return static_cast<unsigned>(getuid());
}

std::string ProgramNameOf(const std::string& exeName) {
  const std::size_t slash = exeName.rfind('/');
  std::string name = slash == std::string::npos ? exeName : exeName.substr(slash + 1);
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".exe") {
      name.resize(name.size() - 4);
    }
  }
  return name;
}

std::vector<int> FindSetupUserProcesses(const std::string& exeName) {
  const unsigned uid = SetupUserUid();
  const int self = static_cast<int>(getpid());
  std::vector<int> ids;
  for (const TProcessEntry& entry : ProgramProcesses(ProgramNameOf(exeName))) {
    if (entry.uid == uid && entry.pid != self && RunsFromProductFolder(entry.pid)) {
      ids.push_back(entry.pid);
    }
  }
  return ids;
}

bool ProcessExists(const std::string& exeName) {
  return !FindSetupUserProcesses(exeName).empty();
}

bool KillProcessesByName(const std::string& exeName) {
  bool result = true;
  for (int pid : FindSetupUserProcesses(exeName)) {
    result = kill(pid, SIGKILL) == 0 || errno == ESRCH;
  }
  return result;
}

bool CloseRunningApp(const std::string& windowClass, const std::string& exeName) {
  bool asked = false;
  for (const std::string& folder : EndpointFolders(exeName)) {
    if (FindWindowEndpoint(windowClass, {}, folder)) {
      asked = SendCloseRequest(windowClass, folder) || asked;
    }
  }
  if (asked || ProcessExists(exeName)) {
    WaitForEnd(exeName);
  }
  KillAndAwaitEnd(exeName);
  return !ProcessExists(exeName);
}

void WaitWithMessages(int ms) {
  Clock().Sleep(std::chrono::milliseconds(ms));
}

void CollectSetupPids(const std::string& exeName, std::vector<int>& ids) {
  ids.clear();
  for (const TProcessEntry& entry : ProgramProcesses(ProgramNameOf(exeName))) {
    ids.push_back(entry.pid);
  }
}

bool NewSetupProcessRuns(const std::string& exeName, const std::vector<int>& ids) {
  for (const TProcessEntry& entry : ProgramProcesses(ProgramNameOf(exeName))) {
    if (std::find(ids.begin(), ids.end(), entry.pid) == ids.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace vexil::setup
