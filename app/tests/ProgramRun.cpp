#include "app/tests/ProgramRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace vexil::test {
namespace fs = std::filesystem;

fs::path ProgramRun::ProgramDir(const Sandbox& sandbox) {
  const fs::path dir = sandbox.Dir("program");
  const fs::path program = dir / "Vexil";
  if (!fs::exists(program)) {
    std::error_code failed;
    fs::create_hard_link(VEXIL_PROGRAM, program, failed);
    if (failed) fs::copy_file(VEXIL_PROGRAM, program);
  }
  return dir;
}

void ProgramRun::WriteHost(const Sandbox& sandbox, int port) {
  std::ofstream(ProgramDir(sandbox) / "host.txt") << "127.0.0.1\n" << port << "\n";
}

void ProgramRun::WriteParams(const Sandbox& sandbox, const std::vector<std::string>& lines) {
  std::ofstream out(ProgramDir(sandbox) / "params.txt");
  for (const std::string& line : lines) out << line << "\n";
}

ProgramRun::ProgramRun(const Sandbox& sandbox, const std::vector<std::string>& args) {
  const std::string program = (ProgramDir(sandbox) / "Vexil").string();
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot start " + program);
  if (pid_ == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
}

ProgramRun::~ProgramRun() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

void ProgramRun::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

bool ProgramRun::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  pid_ = -1;
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

int ProgramRun::Wait(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exitStatus_;
}

fs::path ClientDataDir(const Sandbox& sandbox) {
  const char* data = std::getenv("XDG_DATA_HOME");
  return fs::path(data ? data : (sandbox.Home() / ".local/share").string()) / "Vexil";
}

std::string ClientLog(const Sandbox& sandbox) {
  const fs::path log = ClientDataDir(sandbox) / "errors.log";
  return fs::exists(log) ? Sandbox::ReadFile(log) : std::string();
}

}  // namespace vexil::test
