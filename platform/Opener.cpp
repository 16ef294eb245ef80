/*
 * Starts programs directly from an argument vector and searches PATH by hand for an executable's
 * full name. Opening a target with the desktop goes through the same start routine, so it shares
 * its logging and its collection of the ended child. No call waits for the program, so a true
 * result speaks of the start alone.
 */
#include "platform/Opener.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
    // A signal may interrupt the wait; without the retry the ended child would stay a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "";
  std::size_t start = 0;
  // The "<=" lets an empty last entry count: for "/bin:" the second round has start 5, equal to
  // the size, and searches ".".
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry is the working folder, as for the shell.
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string file = folder + "/" + name;
    struct stat info {};
    if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(file.c_str(), X_OK) == 0) {
      return file;
    }
    start = end + 1;
  }
  return "";
}

bool OpenWithDesktop(const std::string& target) {
  return !target.empty() && StartProgram({"xdg-open", target});
}

}  // namespace vexil
