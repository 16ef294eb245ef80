// Jobs on the reused threads: each runs off the caller's thread and tells
// what it raised; a job that comes after another has ended runs on the same
// thread; a job never waits for a busy thread, so jobs that wait for each
// other all run; a thread without a job for a second ends.
#include "platform/ReusedThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

TEST(ReusedThreadsTest, AJobRunsOffTheCallersThreadAndTellsWhatItRaised) {
  std::thread::id ranOn;
  RunOnReusedThread([&] { ranOn = std::this_thread::get_id(); }).get();
  EXPECT_NE(ranOn, std::this_thread::get_id());
  std::future<void> failing = RunOnReusedThread([] { throw std::runtime_error("no file"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(ReusedThreadsTest, AJobAfterAnEndedOneStartsNoThread) {
  RunOnReusedThread([] {}).get();
  // The job's thread waits for the next once its job has told its end.
  ASSERT_TRUE(Eventually([] { return ReusedThreadCounts().waiting >= 1; }));
  const int started = ReusedThreadCounts().started;
  std::thread::id ranOn;
  RunOnReusedThread([&] { ranOn = std::this_thread::get_id(); }).get();
  EXPECT_EQ(ReusedThreadCounts().started, started);
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

// Each job waits until every job has started: with fewer threads than jobs
// they would wait for ever.
TEST(ReusedThreadsTest, JobsThatWaitForEachOtherAllRun) {
  constexpr int kJobs = 12;
  std::atomic<int> started{0};
  std::vector<std::future<void>> jobs;
  for (int i = 0; i < kJobs; ++i) {
    jobs.push_back(RunOnReusedThread([&] {
      ++started;
      const auto bound = std::chrono::steady_clock::now() + 10s;
      while (started < kJobs && std::chrono::steady_clock::now() < bound) {
        std::this_thread::yield();
      }
    }));
  }
  for (std::future<void>& job : jobs) job.get();
  EXPECT_EQ(started, kJobs);
}

TEST(ReusedThreadsTest, AThreadWithoutAJobForASecondEnds) {
  FakeClock clock(FakeClock::Mode::Manual);
  RunOnReusedThread([] {}).get();
  ASSERT_TRUE(Eventually([] { return ReusedThreadCounts().waiting >= 1; }));
  // Time moves on until every waiting thread, also one an earlier case left,
  // has seen a second of it.
  EXPECT_TRUE(Eventually([&] {
    clock.Advance(std::chrono::milliseconds(100));
    return ReusedThreadCounts().waiting == 0;
  }));
  // The next job has a thread again.
  const int started = ReusedThreadCounts().started;
  RunOnReusedThread([] {}).get();
  EXPECT_EQ(ReusedThreadCounts().started, started + 1);
}

}  // namespace
}  // namespace vexil::test
