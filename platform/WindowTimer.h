#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/MessageBus.h"

namespace vexil {

constexpr std::uint32_t WM_TIMER = 0x0113;

// A window's timer: while enabled it posts WM_TIMER (wParam its id) to the
// window each time its interval passed on the program clock, so a test's
// clock drives it. At most one tick waits: until the window reports it
// handled (Handled), no further tick is posted. Any thread may enable,
// disable or re-time it; the destructor ends its thread (also one sleeping
// on a test's clock).
class WindowTimer {
 public:
  WindowTimer(WindowHandle window, WParam id, std::chrono::milliseconds interval,
              bool enabled = false);
  ~WindowTimer();
  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;

  // Enabling starts a full interval from now.
  void SetEnabled(bool value);
  bool Enabled() const { return enabled_.load(); }
  // Takes effect from now, as enabling does.
  void SetInterval(std::chrono::milliseconds interval);
  std::chrono::milliseconds Interval() const;
  // The window handled the waiting tick; the next one may be posted.
  void Handled() { pending_ = false; }

 private:
  void Run();

  const WindowHandle window_;
  const WParam id_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point due_;
  std::atomic<bool> enabled_;
  std::atomic<bool> pending_{false};
  bool stop_ = false;
  bool ended_ = false;  // the thread left its loop
  std::thread thread_;
};

}  // namespace vexil
