#include "platform/Clock.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/FakeClock.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;

TEST(ClockTest, RealSleepEndsEarlyOnWakeAll) {
  std::atomic<bool> done{false};
  std::thread waker([&] {
    // Wake repeatedly: the sleeper may not have started its wait yet.
    while (!done) {
      std::this_thread::sleep_for(20ms);
      Clock().WakeAll();
    }
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Clock().Sleep(30s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  done = true;
  waker.join();
}

TEST(ClockTest, FakeClockReplacesTheRealOneWhileAlive) {
  {
    FakeClock fake;
    EXPECT_EQ(&Clock(), &fake);
    const auto before = Clock().SteadyNow();
    EXPECT_TRUE(Clock().Sleep(120ms));
    EXPECT_EQ(Clock().SteadyNow() - before, 120ms);
    EXPECT_EQ(fake.Sleeps(), std::vector<IClock::Duration>{120ms});
  }
  EXPECT_EQ(dynamic_cast<FakeClock*>(&Clock()), nullptr);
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

}  // namespace
}  // namespace vexil
