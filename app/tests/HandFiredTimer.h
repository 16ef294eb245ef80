#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "app/controls/StepTimer.h"

namespace vexil::test {

// What a control asked of its step timer, kept by the test beyond the
// control's life.
struct StepTimerState {
  bool running = false;
  std::chrono::milliseconds interval{0};
  std::function<void()> onTick;
  // One tick, as the toolkit's timer would give it.
  void Fire() {
    if (running) onTick();
  }
};

// A step timer that the test fires by hand.
class HandFiredTimer final : public IStepTimer {
 public:
  explicit HandFiredTimer(std::shared_ptr<StepTimerState> State) : state(std::move(State)) {}
  void Start(std::chrono::milliseconds Interval, std::function<void()> OnTick) override {
    state->running = true;
    state->interval = Interval;
    state->onTick = std::move(OnTick);
  }
  void Stop() override { state->running = false; }

 private:
  std::shared_ptr<StepTimerState> state;
};

}  // namespace vexil::test
