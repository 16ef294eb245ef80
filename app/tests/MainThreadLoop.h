#pragma once

#include <any>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "platform/MessageBus.h"
#include "platform/Thread.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"

namespace vexil::test {

// The test's thread acts as the main thread: work handed to it runs while
// the test pumps its loop, which also carries the windows a test makes on it.
class MainThreadLoop {
 public:
  MainThreadLoop() {
    window_ = Bus().CreateWindow(loop_, [](Message& m) {
      std::any_cast<std::function<void()>>(m.payload)();
      return LResult{0};
    });
    SetThreadSynchronizer([this](const std::function<void()>& work) {
      if (loop_.OnHandlingThread()) return work();
      Bus().SendMessage(window_, WM_USER, 0, 0, std::function<void()>(work));
    });
    loop_.ProcessPending();  // binds the loop to this thread
  }
  ~MainThreadLoop() {
    SetThreadSynchronizer(nullptr);
    Bus().DestroyWindow(window_);
  }
  MainThreadLoop(const MainThreadLoop&) = delete;
  MainThreadLoop& operator=(const MainThreadLoop&) = delete;

  void Pump() { loop_.ProcessPending(); }
  // Moves the clock once a timer's thread waits on it (a thread that has
  // read the clock but not yet begun its wait would miss the move), then
  // handles what the timers' threads posted until `done` holds.
  ::testing::AssertionResult AdvanceUntil(FakeClock& clock, std::chrono::milliseconds d,
                                          const std::function<bool()>& done) {
    if (!clock.AdvanceOnceAsleep(d)) {
      return ::testing::AssertionFailure() << "no thread waits on the clock";
    }
    return Eventually([&] {
      Pump();
      return done();
    });
  }
  MessageLoop& Loop() { return loop_; }

 private:
  MessageLoop loop_;
  WindowHandle window_ = 0;
};

}  // namespace vexil::test
