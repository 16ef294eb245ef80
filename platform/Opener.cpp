#include "platform/Opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/PlatformLog.h"

extern char** environ;

namespace vexil {

bool StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) {
    return false;
  }
  std::vector<char*> args;
  for (const auto& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (error != 0) {
    PlatformLog("StartProgram", "Cannot start " + argv.front() + ": " + std::strerror(error));
    return false;
  }
  // The program outlives the call; someone must collect its end.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool OpenWithDesktop(const std::string& target) {
  return !target.empty() && StartProgram({"xdg-open", target});
}

}  // namespace vexil
