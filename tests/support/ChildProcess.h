#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vexil::test {

// In a child between fork and exec, `parent` being the test's process:
// closes every descriptor but standard input, output and error, so that the
// program keeps none of the test's (or its runner's) open files, locks among
// them; and has the system kill the program when the thread that forked it
// ends, so that a test killed at its time-out leaves nothing running. Only
// async-signal-safe calls.
void PrepareChild(pid_t parent);

// A program a test starts as a child process, with the test's environment;
// killed and reaped when the object goes (see PrepareChild for a test that
// ends first). Used by the test's thread only, which must outlive it.
class ChildProcess {
 public:
  // Starts `program` with `args` after it; raises when it cannot be started.
  // `environment` changes the test's own for the child: "NAME=value" sets
  // a variable, a bare "NAME" leaves it out.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {});
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal);
  // Ends the child at once (SIGKILL) and reaps it.
  void Kill();
  bool Running();
  // Waits (real time, bounded) for the child to end: its exit status, or -1
  // when it did not end in time (it is then killed), died by a signal or was
  // killed.
  int Wait(std::chrono::milliseconds bound);
  // What the child used over its life (CPU times, peak resident size in
  // KiB), filled when it has been reaped; zeros before.
  const rusage& Usage() const { return usage_; }

 private:
  pid_t pid_ = -1;
  int exitStatus_ = -1;
  rusage usage_{};
};

}  // namespace vexil::test
