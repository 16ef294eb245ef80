/*
 * Checks the waits that worker threads use and the count of running threads by kind. MySleep,
 * MyWait and WaitOn look at the desktop's stopProcess flag and leave by TExitException once it is
 * set, so a long wait can't hold up the end of the program. The fixture supplies that desktop, and
 * FakeClock records the slices slept where a test has to see them. Worker threads report through a
 * promise whether they left by the exception.
 */
#include "foundation/MyProcThreads.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "platform/BusyCount.h"
#include "tests/support/FakeClock.h"

namespace vexil {
namespace {

using std::chrono::milliseconds;
using Sleeps = std::vector<IClock::Duration>;

class MySleepTest : public ::testing::Test {
 protected:
  MySleepTest() {
    auto state = std::make_unique<TDesktop>();
    // Taken before the move hands the desktop to gDesktop; the pointer is good until the
    // destructor frees it.
    desktop = state.get();
    gDesktop.Set(std::move(state));
  }
  ~MySleepTest() override { gDesktop.Free(); }

  TDesktop* desktop = nullptr;
};

// 120 ms in steps of 50 are slept as 50, 50 and 20. A step longer than the wait is cut down to it,
// zero or negative waits sleep not at all, and a step of 0 is taken as 1 ms, since it would
// otherwise make no headway.
TEST_F(MySleepTest, WaitIsCutIntoStepsWithTheRestLast) {
  struct Case {
    int msec;
    unsigned step;
    Sleeps sleeps;
  };
  const Case cases[] = {
      {120, 50, {milliseconds(50), milliseconds(50), milliseconds(20)}},
      {100, 50, {milliseconds(50), milliseconds(50)}},
      {30, 50, {milliseconds(30)}},
      {200, 200, {milliseconds(200)}},
      {0, 50, {}},
      {-10, 50, {}},
      {3, 0, {milliseconds(1), milliseconds(1), milliseconds(1)}},  // a step of 0 still ends
  };
  for (const auto& c : cases) {
    // A new clock for each case, so that the recorded slices start empty.
    test::FakeClock clock;
    TMyProc::MySleep(c.msec, c.step);
    EXPECT_EQ(clock.Sleeps(), c.sleeps) << c.msec << "/" << c.step;
  }
}

TEST_F(MySleepTest, StoppingRaisesTheSilentExitBeforeTheNextSlice) {
  // In manual mode the worker stays in its slice until Advance lets it go, which fixes the moment
  // at which the flag is set.
  test::FakeClock clock(test::FakeClock::Mode::Manual);
  std::promise<bool> exited;
  std::thread worker([&] {
    // The exception has to be caught on the worker itself; leaving the thread function with it
    // would end the whole test program.
    try {
      TMyProc::MySleep(120, 50);
      exited.set_value(false);
    } catch (const TExitException&) {
      exited.set_value(true);
    }
  });
  // The flag may be set only once the worker sleeps in its first slice. Set earlier, it would stop
  // the worker before any sleep, and the single 50 ms slice expected below would be missing.
  ASSERT_TRUE(clock.WaitForSleepers(1));
  desktop->stopProcess = true;
  clock.Advance(milliseconds(50));
  EXPECT_TRUE(exited.get_future().get());
  worker.join();
  EXPECT_EQ(clock.Sleeps(), Sleeps{milliseconds(50)});

  clock.ClearSleeps();
  // The flag is still set, so the check before the first slice throws and no sleep is recorded,
  // even for a wait shorter than one step.
  EXPECT_THROW(TMyProc::MySleep(10, 50), TExitException);
  EXPECT_NO_THROW(TMyProc::MySleep(0, 50));  // no check for no wait
  EXPECT_TRUE(clock.Sleeps().empty());
}

// A wait for another thread's work: the slices of MySleep, over at the
// first slice in which the work came, and the same stop checks.
TEST_F(MySleepTest, AWaitForWorkEndsWhenItCameAndStopsAsASleepDoes) {
  struct Case {
    int msec;
    int cameInSlice;  // 0: never
    Sleeps slices;
    bool came;
  };
  const Case cases[] = {
      {120, 0, {milliseconds(50), milliseconds(50), milliseconds(20)}, false},
      {500, 2, {milliseconds(50), milliseconds(50)}, true},
      {30, 1, {milliseconds(30)}, true},
      {0, 1, {}, false},
  };
  for (const auto& c : cases) {
    Sleeps slices;
    // The callback does the waiting for one slice and tells whether the work came. With no step
    // given, slices are 50 ms: 500 ms with work in the second slice ends after two calls.
    const bool came = TMyProc::MyWait(c.msec, [&](milliseconds slice) {
      slices.push_back(slice);
      return static_cast<int>(slices.size()) == c.cameInSlice;
    });
    EXPECT_EQ(came, c.came) << c.msec;
    EXPECT_EQ(slices, c.slices) << c.msec;
  }
  // A stop is told apart from a timeout: it throws, where a wait that merely ran out returns
  // false.
  desktop->stopProcess = true;
  EXPECT_THROW(TMyProc::MyWait(500, [](milliseconds) { return false; }), TExitException);
}

TEST_F(MySleepTest, AWorkerWaitsForItsHelpersUntilTheyCountOutOrTheProgramStops) {
  TBusyCount busy;
  // Both counts are entered before the thread starts, so WaitOn can't find zero before the helpers
  // have run.
  busy.Enter();
  busy.Enter();
  std::thread helpers([&] {
    busy.Leave();
    busy.Leave();
  });
  // A wait this long would be over long after the test's bound.
  TMyProc::WaitOn(
      busy, [&] { return busy.Load() == 0; }, 3600000);
  helpers.join();

  busy.Enter();
  std::promise<bool> exited;
  std::thread worker([&] {
    try {
      // The one count left in is not taken out until after the join, so only the stop flag can end
      // this wait. It makes no difference whether the flag is set before or after the worker
      // starts waiting.
      TMyProc::WaitOn(busy, [&] { return busy.Load() == 0; });
      exited.set_value(false);
    } catch (const TExitException&) {
      exited.set_value(true);
    }
  });
  desktop->stopProcess = true;
  EXPECT_TRUE(exited.get_future().get()) << "the helper still runs";
  worker.join();
  busy.Leave();
}

// The counters count while they live. The limit is exclusive: with 2, the two SyncQueue threads
// drop out and only the three UploadFile ones remain. The order is that of the TThreadCount
// members, not of creation, so MoveSFolder comes before the SyncQueue counters made earlier.
TEST(GetThreadStat, KindsAboveTheLimitInDeclarationOrder) {
  TThreadCounter sync1{&TThreadCount::SyncQueue};
  TThreadCounter sync2{&TThreadCount::SyncQueue};
  TThreadCounter move{&TThreadCount::MoveSFolder};
  TThreadCounter upload{&TThreadCount::UploadFile};
  TThreadCounter upload2{&TThreadCount::UploadFile};
  TThreadCounter upload3{&TThreadCount::UploadFile};

  const auto all = TMyProc::GetThreadStat(0);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].ThreadName, "MoveSFolder");
  EXPECT_EQ(all[1].ThreadName, "SyncQueue");
  EXPECT_EQ(all[1].Count, 2);
  EXPECT_EQ(all[2].ThreadName, "UploadFile");
  EXPECT_EQ(all[2].Count, 3);

  const auto crowded = TMyProc::GetThreadStat(2);
  ASSERT_EQ(crowded.size(), 1u);
  EXPECT_EQ(crowded[0].ThreadName, "UploadFile");
}

}  // namespace
}  // namespace vexil
