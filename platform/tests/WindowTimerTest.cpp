#include "platform/WindowTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

class WindowTimerTest : public ::testing::Test {
 protected:
  WindowTimerTest() {
    window = Bus().CreateWindow(loop, [this](Message& m) {
      if (m.msg == WM_TIMER && m.wParam == 7) ++ticks;
      return LResult{0};
    });
  }
  ~WindowTimerTest() override { Bus().DestroyWindow(window); }
  // Advances the clock once the timer's thread sits in its sleep.
  void Advance(std::chrono::milliseconds d) { ASSERT_TRUE(clock.AdvanceOnceAsleep(d)); }
  int Ticks() {
    loop.ProcessPending();
    return ticks;
  }

  FakeClock clock{FakeClock::Mode::Manual};
  MessageLoop loop;
  WindowHandle window = 0;
  int ticks = 0;
};

TEST_F(WindowTimerTest, TicksAtThePaceOfTheClockWithAtMostOneWaiting) {
  WindowTimer timer(window, 7, 500ms, true);
  Advance(499ms);
  Advance(0ms);
  EXPECT_EQ(Ticks(), 0);
  Advance(1ms);
  EXPECT_TRUE(Eventually([&] { return Ticks() == 1; }));
  // Not handled yet: later intervals post nothing more.
  for (int i = 0; i < 4; ++i) Advance(500ms);
  Advance(0ms);
  EXPECT_EQ(Ticks(), 1);
  timer.Handled();
  Advance(500ms);
  EXPECT_TRUE(Eventually([&] { return Ticks() == 2; }));
}

TEST_F(WindowTimerTest, ADisabledTimerPostsNothingAndEnablingStartsAFullInterval) {
  WindowTimer timer(window, 7, 1000ms);
  clock.Advance(5000ms);
  EXPECT_EQ(Ticks(), 0);
  timer.SetEnabled(true);
  Advance(999ms);
  Advance(0ms);
  EXPECT_EQ(Ticks(), 0);
  Advance(1ms);
  EXPECT_TRUE(Eventually([&] { return Ticks() == 1; }));
  timer.Handled();
  timer.SetEnabled(false);
  clock.Advance(5000ms);
  EXPECT_EQ(Ticks(), 1);
  timer.SetInterval(200ms);
  EXPECT_EQ(timer.Interval(), 200ms);
}

// A timer's thread reads the clock, lets its lock go and only then sleeps:
// an end that comes in between must still reach it, although a sleep on a
// test's clock only ends when woken or when time moves. Timers ended one
// after the other, as a window's are, meet that: the end of each wakes the
// others, which go back to sleep just as the next end comes.
TEST_F(WindowTimerTest, EndingTimersOneAfterTheOtherReachesEachThreadOnItsWayIntoASleep) {
  constexpr int kTimers = 4;
  for (int round = 0; round < 100; ++round) {
    std::vector<std::unique_ptr<WindowTimer>> timers;
    for (int i = 0; i < kTimers; ++i) {
      timers.push_back(std::make_unique<WindowTimer>(window, 7, 1000ms, true));
    }
    ASSERT_TRUE(clock.WaitForSleepers(kTimers));
    std::atomic<bool> ended{false};
    std::thread end([&] {
      timers.clear();
      ended = true;
    });
    const bool endedInTime = Eventually([&] { return ended.load(); });
    if (!endedInTime) clock.Advance(1h);  // lets a stuck thread out, so the round can end
    end.join();
    ASSERT_TRUE(endedInTime) << "round " << round;
  }
}

}  // namespace
}  // namespace vexil::test
