// The free-space guard's watcher on the fake clock, with the disk's free
// space answered by the system-information seam and the main window's
// messages recorded on the bus.
#include "sync/SizeManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "foundation/Desktop.h"
#include "foundation/WindowMessages.h"
#include "foundation/tests/FakeSystem.h"
#include "foundation/tests/LocalFilesTestSupport.h"
#include "sync/SyncEngine.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Eventually.h"
#include "transfer/SyncProcess.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
using AS = TApplicationStatus;

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr auto kShort = 10s;  // the wait below the warning limit
constexpr auto kLong = 30s;   // at or above it

class SizeManagerTest : public LocalFilesTest {
 protected:
  SizeManagerTest() {
    desktop->FLoggedIn = true;
    gInterfaceController.Get()->MainWindow.Set(window);
    desktop->Services.StatusThatApplies.Set(
        [] { return IsAppFreeSpacePaused() ? AS::asLowFreeSpace : AS::asNormal; });
    Sync().Process = std::make_shared<TSyncProcess>();
    Sync().Process->SetActive(true);
    gSizeManager.Set(std::make_unique<TSizeManager>());
  }
  ~SizeManagerTest() override {
    // The program's stop ends the watcher and the folder's sweeper, which
    // sleep on this clock, at their next wait.
    desktop->stopProcess = true;
    EXPECT_TRUE(Eventually([&] {
      clock.WakeAll();
      return !SizeManager().Running() && gThreadCount.IgnoreEventsAutoClean.load() == 0;
    }));
    gSizeManager.Free();
    desktop->Services.StatusThatApplies.Set(nullptr);
    gInterfaceController.Get()->MainWindow.Set(nullptr);
  }

  // Starts the watcher on a disk with `bytes` free and waits for its first
  // reading.
  void StartAt(std::int64_t bytes) {
    system.freeSpace = bytes;
    SizeManager().Start();
    ASSERT_TRUE(Eventually([&] { return system.FreeSpaceReadings() == 1; }));
    ASSERT_TRUE(PassDone());
  }
  // Lets the wait after the last reading pass with `bytes` free: the next
  // reading must come `wait` later (give or take the slices the folder's
  // other sleeper took).
  void NextAt(std::int64_t bytes, std::chrono::milliseconds wait) {
    const int before = system.FreeSpaceReadings();
    system.freeSpace = bytes;
    ASSERT_TRUE(StepUntil([&] { return system.FreeSpaceReadings() > before; }));
    ASSERT_TRUE(PassDone());
    const auto times = system.FreeSpaceReadingTimes();
    ASSERT_EQ(times.size(), static_cast<std::size_t>(before + 1));
    const auto waited = times[before] - times[before - 1];
    EXPECT_GE(waited, wait);
    EXPECT_LT(waited, wait + 3s);
  }
  // The watcher acts on a reading after taking it: its pass is done once it
  // waits again.
  bool PassDone() { return clock.WaitUntilAsleep(system.FreeSpaceReader()); }
  // Moves the clock on one slice at a time, each once a sleeper sat down
  // again, until `done`.
  ::testing::AssertionResult StepUntil(const std::function<bool()>& done) {
    return Eventually([&] {
      if (done()) return true;
      const std::size_t sleeps = clock.Sleeps().size();
      clock.Advance(50ms);
      static_cast<void>(Eventually([&] { return clock.Sleeps().size() > sleeps || done(); }, 1s));
      return done();
    });
  }
  // The main window's messages of that number since the last call.
  int Posted(std::uint32_t msg) {
    window->Pump();
    int count = 0;
    for (const Message& m : window->messages) count += m.msg == msg ? 1 : 0;
    std::erase_if(window->messages, [&](const Message& m) { return m.msg == msg; });
    return count;
  }
  bool Paused() { return SizeManager().IsAppFreeSpacePaused(); }

  FakeClock clock{FakeClock::Mode::Manual};
  FakeSystem system;
  std::shared_ptr<RecordingMainWindow> window = std::make_shared<RecordingMainWindow>();
};

struct FirstReading {
  const char* name;
  std::int64_t bytes;
  bool paused;
  int pauseMessages;  // WM_FREE_SPACE_LOW
  int warnings;       // WM_FREE_SPACE_RUN_OUT
  std::chrono::milliseconds wait;
};

class FirstReadingTest : public SizeManagerTest,
                         public ::testing::WithParamInterface<FirstReading> {};

// Each message comes once while the reading stays; a held pause sets the
// low-free-space state again on every pass.
TEST_P(FirstReadingTest, DecidesByTheLimitsOnceAndPicksThePeriod) {
  const FirstReading c = GetParam();
  StartAt(c.bytes);
  EXPECT_EQ(Paused(), c.paused);
  EXPECT_EQ(desktop->AppStatus(), c.paused ? AS::asLowFreeSpace : AS::asNormal);
  EXPECT_EQ(Posted(WM_FREE_SPACE_LOW), c.pauseMessages);
  EXPECT_EQ(Posted(WM_FREE_SPACE_RUN_OUT), c.warnings);
  EXPECT_EQ(system.FreeSpacePath(), root) << "the active sync folder's disk";

  desktop->SetAppStatus(AS::asPaused);
  NextAt(c.bytes, c.wait);
  EXPECT_EQ(desktop->AppStatus(), c.paused ? AS::asLowFreeSpace : AS::asPaused);
  EXPECT_EQ(Posted(WM_FREE_SPACE_LOW), 0);
  EXPECT_EQ(Posted(WM_FREE_SPACE_RUN_OUT), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FirstReadingTest,
    ::testing::Values(
        FirstReading{"AtThePauseLimit", kFreeSpacePauseLimit, false, 0, 1, kShort},
        FirstReading{"BelowThePauseLimit", kFreeSpacePauseLimit - 1, true, 1, 0, kShort},
        FirstReading{"AtTheWarningLimit", kFreeSpaceWarnLimit, false, 0, 0, kLong},
        FirstReading{"BelowTheWarningLimit", kFreeSpaceWarnLimit - 1, false, 0, 1, kShort},
        FirstReading{"Unreadable", FakeSystem::kUnreadable, false, 0, 0, kShort}),
    CaseNamed());

TEST_F(SizeManagerTest, OnlyAReadingAboveTheWarningLimitRearmsBothMessages) {
  StartAt(600 * kMiB);
  NextAt(50 * kMiB, kLong);
  EXPECT_TRUE(Paused());
  EXPECT_EQ(Posted(WM_FREE_SPACE_LOW), 1);
  EXPECT_EQ(Posted(WM_FREE_SPACE_RUN_OUT), 0);

  NextAt(300 * kMiB, kShort);
  EXPECT_FALSE(Paused()) << "the pause ends with the first reading above 100 MiB";
  EXPECT_EQ(desktop->AppStatus(), AS::asNormal);
  EXPECT_EQ(Posted(WM_FREE_SPACE_RUN_OUT), 0) << "this episode was told already";

  NextAt(50 * kMiB, kShort);
  EXPECT_EQ(Posted(WM_FREE_SPACE_LOW), 1) << "a new pause is told";
  NextAt(600 * kMiB, kShort);
  EXPECT_FALSE(Paused());
  NextAt(300 * kMiB, kLong);
  EXPECT_EQ(Posted(WM_FREE_SPACE_RUN_OUT), 1);
  EXPECT_EQ(Posted(WM_FREE_SPACE_LOW), 0);
}

TEST_F(SizeManagerTest, AFailedReadingLiftsTheHeldPauseAndRearmsBothMessages) {
  StartAt(50 * kMiB);
  EXPECT_EQ(Posted(WM_FREE_SPACE_LOW), 1);
  NextAt(FakeSystem::kUnreadable, kShort);
  EXPECT_FALSE(Paused());
  EXPECT_EQ(desktop->AppStatus(), AS::asNormal);
  NextAt(FakeSystem::kUnreadable, kShort);
  EXPECT_FALSE(Paused());
  NextAt(300 * kMiB, kShort);
  EXPECT_EQ(Posted(WM_FREE_SPACE_RUN_OUT), 1);
  NextAt(50 * kMiB, kShort);
  EXPECT_TRUE(Paused());
  EXPECT_EQ(Posted(WM_FREE_SPACE_LOW), 1);
}

TEST_F(SizeManagerTest, AnIdleSyncProcessIsNotMeasuredAndKeepsTheHeldPause) {
  StartAt(50 * kMiB);
  Sync().Process->SetActive(false);
  system.freeSpace = 600 * kMiB;
  clock.Advance(kShort);
  ASSERT_TRUE(clock.AdvanceSleeper(2 * kLong));
  EXPECT_EQ(system.FreeSpaceReadings(), 1);
  EXPECT_TRUE(Paused());
  EXPECT_EQ(desktop->AppStatus(), AS::asLowFreeSpace);

  Sync().Process->SetActive(true);
  const auto activated = clock.SteadyNow();
  ASSERT_TRUE(StepUntil([&] { return system.FreeSpaceReadings() == 2; }));
  EXPECT_LE(system.FreeSpaceReadingTimes()[1] - activated, kLong + 3s)
      << "the idle wait looks every 30 s";
  EXPECT_TRUE(Eventually([&] { return !Paused(); }));
}

TEST_F(SizeManagerTest, ASecondStartKeepsTheRunningWatcher) {
  StartAt(50 * kMiB);
  SizeManager().Start();
  EXPECT_TRUE(Paused()) << "a new watcher would hold no pause";
  NextAt(50 * kMiB, kShort);
  EXPECT_EQ(Posted(WM_FREE_SPACE_LOW), 1) << "one watcher told it once";
}

TEST_F(SizeManagerTest, SigningOutEndsTheWatcherAndALaterStartMakesANewOne) {
  StartAt(50 * kMiB);
  desktop->FLoggedIn = false;
  ASSERT_TRUE(StepUntil([&] { return !SizeManager().Running(); }));
  EXPECT_FALSE(Paused());

  desktop->FLoggedIn = true;
  const int before = system.FreeSpaceReadings();
  SizeManager().Start();
  ASSERT_TRUE(Eventually([&] { return system.FreeSpaceReadings() == before + 1; }));
  ASSERT_TRUE(PassDone());
  EXPECT_TRUE(Paused());
  EXPECT_EQ(Posted(WM_FREE_SPACE_LOW), 2) << "the new watcher tells its own pause";
}

TEST_F(SizeManagerTest, WithoutAGuardTheApplicationIsNeverLowOnSpace) {
  gSizeManager.Free();
  EXPECT_FALSE(IsAppFreeSpacePaused());
  gSizeManager.Set(std::make_unique<TSizeManager>());
}

}  // namespace
}  // namespace vexil::test
