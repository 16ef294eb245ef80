#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/controls/StepTimer.h"
#include "platform/Clock.h"

namespace vexil {

// A timer that fires once, Interval after its last start on the program's
// clock (a window's delayed reactions, such as a group that folds when the
// pointer stayed away). Its step timer looks every Poll whether the time is
// due. Start while running starts the interval anew; Stop forgets it. The
// timer is off again when OnTimer runs. Main thread.
class TOneShotTimer {
 public:
  static constexpr std::chrono::milliseconds kPoll{10};

  TOneShotTimer(std::chrono::milliseconds Interval, std::unique_ptr<IStepTimer> Timer);
  ~TOneShotTimer();
  TOneShotTimer(const TOneShotTimer&) = delete;
  TOneShotTimer& operator=(const TOneShotTimer&) = delete;

  void Start();
  void Stop();
  bool Enabled() const { return FEnabled; }
  std::chrono::milliseconds Interval() const { return FInterval; }

  std::function<void()> OnTimer;

 private:
  void Tick();

  std::chrono::milliseconds FInterval;
  std::unique_ptr<IStepTimer> FTimer;
  IClock::SteadyTime FDue{};
  bool FEnabled = false;
};

}  // namespace vexil
