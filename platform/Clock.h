#pragma once

#include <chrono>

namespace vexil {

// Every wait and every age in the program goes through this clock so that
// tests can run time-dependent rules without real sleeps.
class IClock {
 public:
  using Duration = std::chrono::milliseconds;
  using SteadyTime = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;

  virtual ~IClock() = default;
  virtual SteadyTime SteadyNow() const = 0;
  virtual WallTime WallNow() const = 0;
  // Waits for `d` unless woken by WakeAll; true when the whole time passed.
  virtual bool Sleep(Duration d) = 0;
  // Ends every current Sleep early (used when the program stops).
  virtual void WakeAll() = 0;
};

// The clock in use: the real one unless a test installed another. Each call
// made through it goes to the clock installed when the call starts.
IClock& Clock();
// Installs `clock` (not owned); nullptr puts the real clock back. Returns
// once no call under way still uses the clock taken out (waiting at most
// 5 s), so that clock may then be destroyed.
void SetClock(IClock* clock);

}  // namespace vexil
