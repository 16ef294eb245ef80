#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vexil {

// A count of helper threads that their owner waits on without polling: a
// helper counts itself in when it starts and out as the very last thing it
// does, and the owner's wait returns as soon as a helper counts out (or
// after its bound, so that the owner can look at its stop flag). The count
// out wakes the owner under the lock, so the owner may free the count as
// soon as its wait has seen it drop. Any thread may call any member.
class TBusyCount {
 public:
  TBusyCount() = default;
  TBusyCount(const TBusyCount&) = delete;
  TBusyCount& operator=(const TBusyCount&) = delete;

  void Enter() {
    const std::lock_guard lock(mutex_);
    count_.fetch_add(1);
  }
  void Leave() {
    const std::lock_guard lock(mutex_);
    count_.fetch_sub(1);
    changed_.notify_all();
  }
  void Store(int value) {
    const std::lock_guard lock(mutex_);
    count_.store(value);
    changed_.notify_all();
  }
  int Load() const { return count_.load(); }

  // Waits until `done` holds or `bound` passed (real time: it waits for
  // other threads, not for a rule of the program's clock); answers `done`.
  // `done` is asked under the lock and may read other counters too, whose
  // changes wake no one: the bound is their poll.
  bool WaitFor(std::chrono::milliseconds bound, const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, done);
  }
  // Waits, without bound, until no helper is counted in.
  void WaitForNone() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_.load() <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> count_{0};
};

}  // namespace vexil
