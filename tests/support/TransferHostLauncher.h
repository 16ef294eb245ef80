#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/ChildProcess.h"

namespace vexil::test {

// Starts the test host (tests/support/host) on a user folder: it signs in to
// the service at `api`, runs the sync transfers of the folder's sync.db and
// exits once nothing is left to start (or, in its sync mode, the engine). The host inherits the
// caller's environment, so it runs in the test's sandbox. A folder whose tests use it adds
// `add_dependencies(<folder>_tests transfer_host)` to its CMakeLists.txt. The host's sync mode: the
// whole engine on the sync folder rooted at `root`, in a sandbox of its own (HOME, the XDG folders,
// TMPDIR below `sandbox`) and with its own computer name; it exits once nothing is left to do.
struct TSyncHostArgs {
  std::string api, login, password;
  std::filesystem::path sandbox, userDir, root;
  std::string computerName;
  int boundSeconds = 240;
  // The serve mode: the host keeps running (until killed or boundSeconds)
  // and reports its state in userDir/status, answers its dialogs from
  // userDir/answers and records them in userDir/dialogs.
  bool serve = false;
  // When set, the sync mode writes the heap in use at its end into this
  // file (bytes, one line).
  std::filesystem::path heapReport;
};

class TransferHostLauncher {
 public:
  TransferHostLauncher(const std::string& api, const std::string& login,
                       const std::string& password, const std::filesystem::path& userDir);
  explicit TransferHostLauncher(const TSyncHostArgs& args);
  // A host still running is killed when the object goes.

  pid_t Pid() const { return process_.Pid(); }
  // Ends the host at once (SIGKILL) and reaps it.
  void Kill() { process_.Kill(); }
  // Sends `signal` to the host (SIGSTOP holds all its threads, SIGCONT
  // lets them go on).
  void Signal(int signal) { process_.Signal(signal); }
  // Waits (real time, bounded) for the host to end; its exit status, or -1
  // when it did not end in time (it is then killed), died by a signal or
  // was killed.
  int Wait(std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    return process_.Wait(bound);
  }
  bool Running() { return process_.Running(); }
  // The host's CPU times and peak resident size, once it has ended.
  const rusage& Usage() const { return process_.Usage(); }

 private:
  ChildProcess process_;
};

}  // namespace vexil::test
