#include "platform/Clock.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Slowdown.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;

// A wake that reached the sleeper only when its time had come would still
// answer "woken"; the sleep is therefore far longer than the bounded wait
// for its end, on any build's speed.
TEST(ClockTest, RealSleepEndsEarlyOnWakeAll) {
  std::atomic<bool> done{false};
  std::thread waker([&] {
    // Wake repeatedly: the sleeper may not have started its wait yet.
    while (!done) {
      std::this_thread::sleep_for(20ms);
      Clock().WakeAll();
    }
  });
  std::atomic<bool> slept{true};
  std::atomic<bool> ended{false};
  std::thread sleeper([&] {
    slept = Clock().Sleep(test::Stretched(60s));
    ended = true;
  });
  EXPECT_TRUE(test::Eventually([&] { return ended.load(); }));
  sleeper.join();
  EXPECT_FALSE(slept) << "the sleep ran its whole length";
  done = true;
  waker.join();
}

TEST(ClockTest, FakeClockReplacesTheRealOneWhileAlive) {
  {
    FakeClock fake;
    const auto before = Clock().SteadyNow();
    EXPECT_TRUE(Clock().Sleep(120ms));
    EXPECT_EQ(Clock().SteadyNow() - before, 120ms);
    EXPECT_EQ(fake.Sleeps(), std::vector<IClock::Duration>{120ms});
  }
  const auto real = std::chrono::steady_clock::now();
  EXPECT_LT(std::chrono::abs(Clock().SteadyNow() - real), 10s);
}

// Threads that ask the time and sleep while tests' clocks come and go never
// reach a clock that has gone (the sanitizer sees a freed one).
TEST(ClockTest, AClockTakenOutIsNoLongerReachedOnceItHasGone) {
  std::atomic<bool> done{false};
  std::vector<std::thread> askers;
  for (int i = 0; i < 4; ++i) {
    askers.emplace_back([&] {
      while (!done) {
        Clock().SteadyNow();
        Clock().Sleep(1ms);
      }
    });
  }
  for (int round = 0; round < 500; ++round) {
    auto fake =
        std::make_unique<FakeClock>(round % 2 ? FakeClock::Mode::Manual : FakeClock::Mode::Auto);
    std::this_thread::yield();
    fake.reset();
  }
  done = true;
  for (auto& asker : askers) asker.join();
}

TEST(ClockTest, ManualFakeClockBlocksUntilAdvanced) {
  FakeClock fake(FakeClock::Mode::Manual);
  bool finished = false;
  std::thread sleeper([&] { finished = Clock().Sleep(1000ms); });
  ASSERT_TRUE(fake.WaitForSleepers(1));
  fake.Advance(999ms);
  fake.Advance(1ms);
  sleeper.join();
  EXPECT_TRUE(finished);
}

TEST(ClockTest, ManualFakeClockWakeAllEndsSleepEarly) {
  FakeClock fake(FakeClock::Mode::Manual);
  bool finished = true;
  std::thread sleeper([&] { finished = Clock().Sleep(10s); });
  ASSERT_TRUE(fake.WaitForSleepers(1));
  fake.WakeAll();
  sleeper.join();
  EXPECT_FALSE(finished);
}

// A sleep whose time has come, or that was woken, no longer counts as a
// wait: its thread will read the clock again before its next sleep, and a
// move of the clock made in between would be lost to it.
TEST(ClockTest, ManualFakeClockCountsOnlySleepsThatHaveNotEnded) {
  FakeClock fake(FakeClock::Mode::Manual);
  std::atomic<bool> release{false};
  const auto sleepThenHold = [&](IClock::Duration d) {
    return std::thread([&, d] {
      Clock().Sleep(d);
      while (!release) std::this_thread::yield();
    });
  };
  std::thread due = sleepThenHold(50ms);
  std::thread woken = sleepThenHold(10s);
  ASSERT_TRUE(fake.WaitForSleepers(2));
  fake.Advance(50ms);
  EXPECT_TRUE(fake.WaitForSleepers(1, 0ms)) << "the long sleep still waits";
  EXPECT_FALSE(fake.WaitForSleepers(2, 0ms)) << "the sleep that came to its end";
  fake.WakeAll();
  EXPECT_FALSE(fake.WaitForSleepers(1, 0ms)) << "the woken sleep";
  EXPECT_FALSE(fake.AdvanceOnceAsleep(1ms, 1, 10ms)) << "nobody waits";
  release = true;
  due.join();
  woken.join();
}

// A test grants a thread that waits in slices its time one slice after
// another: each slice goes to a sleep that still waits, never to one whose
// time has come while its thread is still on its way out of it (that slice
// would be lost, and the thread would lag one slice behind the test).
TEST(ClockTest, ManualFakeClockGrantsEachSliceToASleepThatStillWaits) {
  FakeClock fake(FakeClock::Mode::Manual);
  constexpr int kSlices = 40;
  std::atomic<int> slept{0};
  std::thread sleeper([&] {
    for (int i = 0; i < kSlices && Clock().Sleep(50ms); ++i) ++slept;
  });
  for (int i = 0; i < kSlices; ++i) ASSERT_TRUE(fake.AdvanceSleeper(50ms)) << i;
  EXPECT_TRUE(test::Eventually([&] { return slept == kSlices; })) << slept;
  fake.WakeAll();  // a thread left behind ends
  sleeper.join();
}

// A timer's thread reads the clock, lets its lock go and sleeps for what was
// left: a test that moves the clock in between must not strand it (its sleep
// ends at the time it computed). A sleep without a reading before it lasts
// its whole length from when it begins.
TEST(ClockTest, ManualFakeClockMeasuresASleepFromTheSleepersLastReading) {
  FakeClock fake(FakeClock::Mode::Manual);
  std::atomic<int> step{0};
  std::atomic<bool> finished{false};
  std::thread timer([&] {
    const auto now = Clock().SteadyNow();
    const auto due = now + 3000ms;
    step = 1;
    step.notify_all();
    step.wait(1);  // the test moves the clock here
    Clock().Sleep(std::chrono::duration_cast<IClock::Duration>(due - now));
    Clock().Sleep(1000ms);
    finished = true;
  });
  step.wait(0);
  fake.Advance(2999ms);
  step = 2;
  step.notify_all();
  ASSERT_TRUE(fake.WaitForSleepers(1));
  fake.Advance(1ms);  // the first sleep's time: 3000 ms after the reading
  ASSERT_TRUE(fake.WaitForSleepers(1)) << "the second sleep";
  fake.Advance(999ms);
  EXPECT_TRUE(fake.WaitForSleepers(1, 0ms)) << "a sleep without a reading lasts its length";
  fake.Advance(1ms);
  EXPECT_TRUE(test::Eventually([&] { return finished.load(); }));
  fake.SetMode(FakeClock::Mode::Auto);  // lets a stranded thread through, so it can be joined
  timer.join();
}

}  // namespace
}  // namespace vexil
