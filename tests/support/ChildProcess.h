#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vexil::test {

// In a child between fork and exec: closes every descriptor but standard
// input, output and error, so that the program keeps none of the test's
// (or its runner's) open files, locks among them, however long it outlives
// the test. Only async-signal-safe calls.
void CloseInheritedDescriptors();

// A program a test starts as a child process, with the test's environment;
// killed and reaped when the object goes, and killed by the system when the
// test process ends first. Used by the test's thread only (the thread that
// made it must outlive it).
class ChildProcess {
 public:
  // Starts `program` with `args` after it; raises when it cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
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

 private:
  pid_t pid_ = -1;
  int exitStatus_ = -1;
};

}  // namespace vexil::test
