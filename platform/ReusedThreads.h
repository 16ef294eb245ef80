#pragma once

#include <functional>
#include <future>

namespace vexil {

// Runs `job` on a thread of a process-wide set that stay a while between
// jobs: on one that waits for work, or on a new one when none waits, so a
// job never waits for another job and no thread is started and ended per
// job when jobs come often (the MD5 of each uploaded file, the bodies of the
// transfer threads). A thread with no job for a second of the program's
// clock ends. The future gives what the job raised. Safe from any thread;
// the set lives as long as the process, so a job may run while the process
// ends (its caller waits for the future before what the job reaches goes).
std::future<void> RunOnReusedThread(std::function<void()> job);

// The program's end: waits for the jobs queued and running, then ends every
// thread of the set and waits until each has ended. A job that comes
// meanwhile still runs; the set starts threads again after it. Not from a
// job (it would wait for itself).
void StopReusedThreads();

// The set's threads that wait for a job now, those it started so far, and
// those not yet ended.
struct TReusedThreadCounts {
  int waiting = 0;
  int started = 0;
  int alive = 0;
};
TReusedThreadCounts ReusedThreadCounts();

}  // namespace vexil
