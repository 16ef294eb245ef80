#include "platform/WindowTimer.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vexil::test
