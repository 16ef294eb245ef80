#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {

// The client program as a user starts it: a link of the built program in a
// folder of the sandbox (so that its "host.txt" and "params.txt" are the
// test's own), started with the sandbox's environment.
class ProgramRun {
 public:
  // The program's folder in the sandbox, made on first use.
  static std::filesystem::path ProgramDir(const Sandbox& sandbox);
  // "host.txt" (host, port) and "params.txt" (one line each) beside it.
  static void WriteHost(const Sandbox& sandbox, int port);
  static void WriteParams(const Sandbox& sandbox, const std::vector<std::string>& lines);

  // Killed when the object goes if it still runs.
  ProgramRun(const Sandbox& sandbox, const std::vector<std::string>& args = {});

  void Signal(int signal) { process_.Signal(signal); }
  bool Running() { return process_.Running(); }
  // The exit status once it ended (bounded, real time); -1 when it did not
  // end in time (then killed) or died by a signal.
  int Wait(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    return process_.Wait(bound);
  }

 private:
  ChildProcess process_;
};

// The client's log file in the sandbox, "" while there is none.
std::string ClientLog(const Sandbox& sandbox);
std::filesystem::path ClientDataDir(const Sandbox& sandbox);

}  // namespace vexil::test
