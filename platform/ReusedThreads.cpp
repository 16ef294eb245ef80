#include "platform/ReusedThreads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace vexil {
namespace {

constexpr IClock::Duration kIdleEnd{1000};
// A job wakes a waiting thread at once; the slices only let it look at the
// program's clock, on which its second without a job is counted.
constexpr IClock::Duration kIdleSlice{200};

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
      FThreads.emplace_back([this] { Work(); });
    }
    return done;
  }

  void Stop() {
    std::unique_lock lock(FLock);
    FStopping = true;
    FWork.notify_all();
    while (!FThreads.empty() || !FEnded.empty()) {
      std::vector<std::thread> ended;
      ended.swap(FEnded);
      lock.unlock();
      for (std::thread& thread : ended) thread.join();
      lock.lock();
      FEnd.wait(lock, [&] { return FThreads.empty() || !FEnded.empty(); });
    }
    FStopping = false;
  }

  TReusedThreadCounts Counts() {
    const std::lock_guard lock(FLock);
    return {FWaiting, FStarted, static_cast<int>(FThreads.size() + FEnded.size())};
  }

 private:
  void Work() {
    std::unique_lock lock(FLock);
    while (WaitForJob(lock)) {
      std::packaged_task<void()> task = std::move(FJobs.front());
      FJobs.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
    // The stop waits for this end; a thread that ended for want of work is
    // waited for by no one.
    const auto self = std::ranges::find(FThreads, std::this_thread::get_id(), &std::thread::get_id);
    if (FStopping) {
      FEnded.push_back(std::move(*self));
    } else {
      self->detach();
    }
    FThreads.erase(self);
    FEnd.notify_all();
  }

  // False once the thread has waited a second of the program's clock
  // without a job, or at once without a job while the set stops.
  bool WaitForJob(std::unique_lock<std::mutex>& lock) {
    ++FWaiting;
    IClock::Duration idle{0};
    IClock::SteadyTime last = Clock().SteadyNow();
    while (FJobs.empty() && idle < kIdleEnd && !FStopping) {
      FWork.wait_for(lock, kIdleSlice);
      const IClock::SteadyTime now = Clock().SteadyNow();
      // A clock put in or taken out meanwhile reads on another scale.
      idle +=
          std::max(IClock::Duration(0), std::chrono::duration_cast<IClock::Duration>(now - last));
      last = now;
    }
    --FWaiting;
    return !FJobs.empty();
  }

  std::mutex FLock;
  std::condition_variable FWork;
  std::condition_variable FEnd;
  std::deque<std::packaged_task<void()>> FJobs;
  std::list<std::thread> FThreads;
  std::vector<std::thread> FEnded;
  int FWaiting = 0;
  int FStarted = 0;
  bool FStopping = false;
};

TReusedThreads& Threads() {
  // Never freed: without a Stop its threads may still wait on it as the
  // process ends.
  static TReusedThreads* const threads = new TReusedThreads;
  return *threads;
}

}  // namespace

std::future<void> RunOnReusedThread(std::function<void()> job) {
  return Threads().Run(std::move(job));
}

void StopReusedThreads() {
  Threads().Stop();
}

TReusedThreadCounts ReusedThreadCounts() {
  return Threads().Counts();
}

}  // namespace vexil
