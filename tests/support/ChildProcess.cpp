/*
 * Starts a program with fork and execve and tracks it until it is reaped. pid_ is positive only
 * while the child is unreaped; Running and Kill both reap it, set pid_ to -1 and record the exit
 * status. Wait polls Running and falls back on Kill.
 */
#include "tests/support/ChildProcess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace vexil::test {

// Runs between fork and execve, so it may use only async-signal-safe calls. Descriptors 0 to 2
// stay open; the loop serves kernels without close_range.
void PrepareChild(pid_t parent) {
  if (close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < 4096; ++fd) close(fd);
  }
  // Linux ties this to the thread that forked: the child is killed when that thread ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The test may have ended before the request above.
  if (getppid() != parent) _exit(127);
}

namespace {

// The test's environment with `overrides` put in: "NAME=value" sets NAME
// (once), a bare "NAME" leaves it out.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  for (const std::string& o : overrides) {
    if (o.find('=') != std::string::npos) merged.push_back(o);
  }
  const auto overridden = [&](const std::string& entry) {
    // Whole names are compared, so an override of PATH leaves PATHEXT alone.
    const std::string name = entry.substr(0, entry.find('='));
    for (const std::string& o : overrides) {
      if (o.substr(0, o.find('=')) == name) return true;
    }
    return false;
  };
  for (char** entry = environ; *entry; ++entry) {
    if (!overridden(*entry)) merged.emplace_back(*entry);
  }
  return merged;
}

// The pointers refer into `texts`, which must stay alive and unchanged until execve.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(all);
  std::vector<std::string> env = MergedEnvironment(environment);
  std::vector<char*> envp = Pointers(env);
  // Taken before fork, so the child can detect a changed parent.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot start " + program);
  if (pid_ == 0) {
    PrepareChild(parent);
    execve(program.c_str(), argv.data(), envp.data());
    // A failed execve shows up as exit status 127, without running the test's exit handlers.
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  Kill();
}

void ChildProcess::Signal(int signal) {
  // The guard matters: kill with -1 would signal every process it may.
  if (pid_ > 0) kill(pid_, signal);
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  wait4(pid_, nullptr, 0, &usage_);
  pid_ = -1;
  exitStatus_ = -1;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (wait4(pid_, &status, WNOHANG, &usage_) != pid_) return true;
  pid_ = -1;
  // Death by a signal gives -1; exit(3) gives 3.
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

int ChildProcess::Wait(std::chrono::milliseconds bound) {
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
