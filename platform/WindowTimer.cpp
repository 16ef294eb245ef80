#include "platform/WindowTimer.h"

#include <algorithm>

#include "platform/Clock.h"

namespace vexil {
namespace {

// The longest single sleep, so that a change of the timer is seen soon.
constexpr std::chrono::milliseconds kSlice{50};

}  // namespace

WindowTimer::WindowTimer(WindowHandle window, WParam id, std::chrono::milliseconds interval,
                         bool enabled)
    : window_(window), id_(id), interval_(interval), enabled_(enabled) {
  due_ = Clock().SteadyNow() + interval_;
  thread_ = std::thread([this] { Run(); });
}

WindowTimer::~WindowTimer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // A sleep on a test's clock only ends when woken, and one wake misses a
  // thread on its way into a sleep (its lock let go, the sleep not begun):
  // it is woken again until it has left.
  std::unique_lock lock(mutex_);
  do {
    lock.unlock();
    Clock().WakeAll();
    lock.lock();
  } while (!changed_.wait_for(lock, std::chrono::milliseconds(1), [&] { return ended_; }));
  lock.unlock();
  thread_.join();
}

void WindowTimer::SetEnabled(bool value) {
  {
    std::lock_guard lock(mutex_);
    if (value && !enabled_) due_ = Clock().SteadyNow() + interval_;
    enabled_ = value;
  }
  changed_.notify_all();
}

void WindowTimer::SetInterval(std::chrono::milliseconds interval) {
  {
    std::lock_guard lock(mutex_);
    interval_ = interval;
    due_ = Clock().SteadyNow() + interval_;
  }
  changed_.notify_all();
}

std::chrono::milliseconds WindowTimer::Interval() const {
  std::lock_guard lock(mutex_);
  return interval_;
}

void WindowTimer::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (!enabled_) {
      changed_.wait(lock, [&] { return stop_ || enabled_; });
      continue;
    }
    const auto now = Clock().SteadyNow();
    if (now >= due_) {
      due_ = now + interval_;
      if (!pending_.exchange(true) && !Bus().PostMessage(window_, WM_TIMER, id_, 0)) {
        pending_ = false;
      }
      continue;
    }
    const auto wait =
        std::min(kSlice, std::chrono::duration_cast<std::chrono::milliseconds>(due_ - now));
    lock.unlock();
    Clock().Sleep(std::max(wait, std::chrono::milliseconds(1)));
    lock.lock();
  }
  ended_ = true;
  changed_.notify_all();
}

}  // namespace vexil
