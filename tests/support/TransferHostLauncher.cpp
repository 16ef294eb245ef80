#include "tests/support/TransferHostLauncher.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vexil::test {
namespace {

std::filesystem::path ProgramPath() {
  const char* binaryDir = std::getenv("VEXIL_BINARY_DIR");
  return std::filesystem::path(binaryDir ? binaryDir : VEXIL_DEFAULT_BINARY_DIR) / "tests" /
         "support" / "host" / "transfer_host";
}

}  // namespace

TransferHostLauncher::TransferHostLauncher(const std::string& api, const std::string& login,
                                           const std::string& password,
                                           const std::filesystem::path& userDir) {
  const std::string program = ProgramPath().string();
  std::vector<std::string> args = {program,      "--api",  api,          "--login",       login,
                                   "--password", password, "--user-dir", userDir.string()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot start " + program);
  if (pid_ == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
}

TransferHostLauncher::~TransferHostLauncher() {
  Kill();
}

void TransferHostLauncher::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  exitStatus_ = -1;
}

bool TransferHostLauncher::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  pid_ = -1;
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

int TransferHostLauncher::Wait(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      Kill();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exitStatus_;
}

}  // namespace vexil::test
