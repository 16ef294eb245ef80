#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vexil {

// An event threads wait on: manual reset (stays set until reset) or auto
// reset (one waiter takes it).
class TEvent {
 public:
  explicit TEvent(bool manualReset = true, bool initialState = false)
      : manualReset_(manualReset), signalled_(initialState) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    changed_.notify_all();
  }
  void ResetEvent() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
  }
  bool IsSet() const {
    std::lock_guard lock(mutex_);
    return signalled_;
  }
  // True when the event was set within `timeout` (a bound, not a pause: it
  // returns as soon as the event is set).
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return signalled_; })) {
      return false;
    }
    if (!manualReset_) {
      signalled_ = false;
    }
    return true;
  }

 private:
  const bool manualReset_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
};

}  // namespace vexil
