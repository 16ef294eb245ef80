#include "explorer/KillTask.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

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

// Whether the process still runs its program: a process that ended, or one
// the kernel has begun to tear down, no longer shows its executable.
bool StillRuns(pid_t id) {
  return !ExecutableOf(fs::path("/proc") / std::to_string(id)).empty();
}

// A killed process ends only once the kernel schedules it: wait, in real
// time and boundedly, for the killed ones to be gone, so that a caller who
// looks next does not find them still running.
void AwaitEnded(const std::vector<pid_t>& killed) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (const pid_t id : killed) {
    while (StillRuns(id) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
  }
}

}  // namespace

bool KillTask(const std::string& ExeName) {
  try {
    std::vector<pid_t> killed;
    ForEachTask(ExeName, [&](pid_t id) {
      if (kill(id, SIGKILL) == 0) killed.push_back(id);
      return true;
    });
    AwaitEnded(killed);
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
