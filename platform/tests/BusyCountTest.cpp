#include "platform/BusyCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vexil {
namespace {

using namespace std::chrono_literals;

// The owner waits with a bound far beyond the test's run: only the helpers'
// counting out can end its wait in time.
TEST(BusyCount, TheLastHelperToCountOutReleasesTheOwnerAtOnce) {
  TBusyCount busy;
  constexpr int kHelpers = 8;
  std::vector<std::thread> helpers;
  std::atomic<bool> go{false};
  for (int i = 0; i < kHelpers; ++i) {
    busy.Enter();
    helpers.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      busy.Leave();
    });
  }
  EXPECT_EQ(busy.Load(), kHelpers);
  EXPECT_FALSE(busy.WaitFor(1ms, [&] { return busy.Load() < kHelpers; }));
  go = true;
  EXPECT_TRUE(busy.WaitFor(60s, [&] { return busy.Load() < kHelpers; }));
  busy.WaitForNone();
  EXPECT_EQ(busy.Load(), 0);
  for (auto& helper : helpers) helper.join();
}

TEST(BusyCount, AWaitOnWhatNoHelperChangesEndsAtItsBound) {
  TBusyCount busy;
  bool other = false;
  EXPECT_FALSE(busy.WaitFor(1ms, [&] { return other; }));
  other = true;
  EXPECT_TRUE(busy.WaitFor(1ms, [&] { return other; }));
  busy.Store(3);
  EXPECT_EQ(busy.Load(), 3);
}

}  // namespace
}  // namespace vexil
