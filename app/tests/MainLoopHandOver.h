#pragma once

#include <any>
#include <functional>

#include "platform/MessageBus.h"
#include "platform/Thread.h"
#include "tests/support/Eventually.h"

namespace vexil::test {

// The test's thread drives the program's main loop: a worker's hand-over
// to the main thread (the thread synchronizer) waits until the test pumps
// that loop, as it waits for the program's loop.
class MainLoopHandOver {
 public:
  MainLoopHandOver() {
    MainLoop().ProcessPending();  // binds the loop to this thread
    window_ = Bus().CreateWindow(MainLoop(), [](Message& m) {
      std::any_cast<std::function<void()>>(m.payload)();
      return LResult{0};
    });
    SetThreadSynchronizer([this](const std::function<void()>& work) {
      if (MainLoop().OnHandlingThread()) return work();
      Bus().SendMessage(window_, WM_USER, 0, 0, std::function<void()>(work));
    });
  }
  ~MainLoopHandOver() {
    SetThreadSynchronizer(nullptr);
    Bus().DestroyWindow(window_);
  }
  MainLoopHandOver(const MainLoopHandOver&) = delete;
  MainLoopHandOver& operator=(const MainLoopHandOver&) = delete;

  // Handles what waits for the main loop, plus `more` (the toolkit's events),
  // until `done` holds (bounded, real time).
  static ::testing::AssertionResult PumpUntil(const std::function<bool()>& done,
                                              const std::function<void()>& more = nullptr) {
    return Eventually([&] {
      MainLoop().ProcessPending();
      if (more) more();
      return done();
    });
  }

 private:
  WindowHandle window_ = 0;
};

}  // namespace vexil::test
