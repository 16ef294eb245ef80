#include "platform/ReusedThreads.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace vexil {
namespace {

constexpr std::chrono::seconds kIdleEnd{1};

class TReusedThreads {
 public:
  std::future<void> Run(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    const std::lock_guard lock(FLock);
    FJobs.push_back(std::move(task));
    // Each waiting thread takes one job; a job beyond them gets a new thread.
    if (static_cast<std::size_t>(FWaiting) >= FJobs.size()) {
      FWork.notify_one();
    } else {
      ++FStarted;
      std::thread([this] { Work(); }).detach();
    }
    return done;
  }

  TReusedThreadCounts Counts() {
    const std::lock_guard lock(FLock);
    return {FWaiting, FStarted};
  }

 private:
  void Work() {
    std::unique_lock lock(FLock);
    for (;;) {
      ++FWaiting;
      const bool given = FWork.wait_for(lock, kIdleEnd, [&] { return !FJobs.empty(); });
      --FWaiting;
      if (!given) return;
      std::packaged_task<void()> task = std::move(FJobs.front());
      FJobs.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex FLock;
  std::condition_variable FWork;
  std::deque<std::packaged_task<void()>> FJobs;
  int FWaiting = 0;
  int FStarted = 0;
};

TReusedThreads& Threads() {
  // Never freed: its detached threads may still wait on it as the process ends.
  static TReusedThreads* const threads = new TReusedThreads;
  return *threads;
}

}  // namespace

std::future<void> RunOnReusedThread(std::function<void()> job) {
  return Threads().Run(std::move(job));
}

TReusedThreadCounts ReusedThreadCounts() {
  return Threads().Counts();
}

}  // namespace vexil
