/*
 * Checks how TEvent waits end: a manual-reset event stays set from wait to wait until it is reset,
 * an automatic one is used up by a single wait, and setting an event frees a blocked thread.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <thread>

namespace vexil {
namespace {

using namespace std::chrono_literals;

TEST(Event, ManualResetStaysSetAutoResetReleasesOneWaiter) {
  TEvent manual(true, true);
  EXPECT_TRUE(manual.WaitFor(0ms));
  EXPECT_TRUE(manual.WaitFor(0ms));
  manual.ResetEvent();
  EXPECT_FALSE(manual.WaitFor(1ms));

  TEvent automatic(false, true);
  EXPECT_TRUE(automatic.WaitFor(0ms));
  EXPECT_FALSE(automatic.WaitFor(1ms));
}

TEST(Event, SetReleasesAWaitingThreadAtOnce) {
  TEvent event(true, false);
  bool released = false;
  // The thread may begin its wait before or after the set; as the event is manual-reset, both
  // orders give true, and the ten seconds are only a ceiling.
  std::thread waiter([&] { released = event.WaitFor(10s); });
  event.SetEvent();
  waiter.join();
  EXPECT_TRUE(released);
  EXPECT_TRUE(event.IsSet());
}

}  // namespace
}  // namespace vexil
