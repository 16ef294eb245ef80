#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vexil {

// Calls back on the main thread about every interval while started (the
// controls' animations keep their times on the program's clock and take a
// tick only when it is due). The program's one is a toolkit timer; tests
// fire by hand. Start while started restarts with the new interval; the
// callback handed is the same on every start of one owner.
class IStepTimer {
 public:
  virtual ~IStepTimer() = default;
  virtual void Start(std::chrono::milliseconds Interval, std::function<void()> OnTick) = 0;
  virtual void Stop() = 0;
};

// The program's step timer: a precise toolkit timer of the main thread.
std::unique_ptr<IStepTimer> MakeMainThreadStepTimer();

}  // namespace vexil
