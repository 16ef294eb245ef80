#include "explorer/KillTask.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string_view>

#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

bool IsProcessId(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// The executable of a process, empty when it is gone or not ours to read.
std::string ExecutableOf(const fs::path& process) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink(process / "exe", ec);
  return ec ? std::string() : exe.string();
}

bool MatchesName(const std::string& executable, const std::string& exeName) {
  return SameText(executable, exeName) ||
         SameText(fs::path(executable).filename().string(), exeName);
}

// Calls `found` with the id of every process of this user that runs
// `exeName` until it answers false.
template <class Found>
void ForEachTask(const std::string& exeName, Found found) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string id = entry.path().filename().string();
    if (!IsProcessId(id)) continue;
    struct stat owner {};
    if (stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != geteuid()) continue;
    const std::string executable = ExecutableOf(entry.path());
    if (!executable.empty() && MatchesName(executable, exeName)) {
      if (!found(static_cast<pid_t>(std::stol(id)))) return;
    }
  }
}

}  // namespace

bool KillTask(const std::string& ExeName) {
  try {
    ForEachTask(ExeName, [](pid_t id) {
      kill(id, SIGKILL);
      return true;
    });
    return true;
  } catch (...) {
    LogCurrentException("KillTask");
    return false;
  }
}

bool TaskRunning(const std::string& ExeName) {
  try {
    bool running = false;
    ForEachTask(ExeName, [&](pid_t) {
      running = true;
      return false;
    });
    return running;
  } catch (...) {
    LogCurrentException("TaskRunning");
    return false;
  }
}

}  // namespace vexil
