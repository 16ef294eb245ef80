/*
 * Checks how a thread manager stops the threads listed in it: what TerminateAllThreads returns,
 * which entries stay in Items, and what happens when a thread ignores the stop, frees itself or
 * gives up its address to a later one. The threads are real and poll a flag every millisecond,
 * while a manual fake clock is used where a wait must be ruled out or made to run out. Each
 * manager is declared before the threads it lists, so those owned by a test are destroyed before
 * it.
 */
#include "foundation/ThreadMng.h"

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/FakeClock.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;

// Runs until told to terminate, or (when stubborn) until the test lets it go.
class TLoopThread : public TThread {
 public:
  explicit TLoopThread(bool stubborn = false) : stubborn_(stubborn) {}
  // Release must come first: a stubborn loop looks only at released_, so waiting for it without
  // the release would never end. Waiting in this destructor also keeps both fields alive while
  // Execute still reads them.
  ~TLoopThread() override {
    Release();
    TerminateAndWait();
  }
  void Release() { released_.store(true); }

 protected:
  void Execute() override {
    while (stubborn_ ? !released_.load() : !Terminated()) {
      std::this_thread::sleep_for(1ms);
    }
  }

 private:
  bool stubborn_;
  std::atomic<bool> released_{false};
};

// Polls in real time, so it also works while a test holds the fake clock still.
bool EndsWithin(const TThread& thread, std::chrono::milliseconds bound) {
  const auto stop = std::chrono::steady_clock::now() + bound;
  while (!thread.Finished() && std::chrono::steady_clock::now() < stop) {
    std::this_thread::sleep_for(1ms);
  }
  return thread.Finished();
}

TEST(ThreadMngTest, EmptyOrFinishedManagerAnswersAtOnceWithoutWaiting) {
  test::FakeClock clock(test::FakeClock::Mode::Manual);  // any wait would block the test
  TThreadMng manager;
  EXPECT_EQ(manager.TerminateAllThreads(500), 0);

  TLoopThread ended;
  ended.Start();
  ended.Terminate();
  ASSERT_TRUE(EndsWithin(ended, 10s));
  // Added only after it has ended, so the manager meets a listed thread that needs no waiting.
  manager.Add(&ended);
  EXPECT_EQ(manager.TerminateAllThreads(500), 0);
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST(ThreadMngTest, CooperativeThreadsAreStoppedAndStayListed) {
  TThreadMng manager;
  std::vector<std::unique_ptr<TLoopThread>> threads;
  for (int i = 0; i < 3; ++i) {
    threads.push_back(std::make_unique<TLoopThread>());
    EXPECT_EQ(manager.Add(threads.back().get()), threads.back().get());
    threads.back()->Start();
  }
  EXPECT_EQ(manager.TerminateAllThreads(10000), 0);
  for (const auto& thread : threads) {
    EXPECT_TRUE(thread->Finished());
  }
  EXPECT_EQ(manager.Items().size(), 3u);
}

TEST(ThreadMngTest, ThreadIgnoringTheStopIsAbandonedAndItsSlotEmptied) {
  test::FakeClock clock(test::FakeClock::Mode::Manual);
  TThreadMng manager;
  TLoopThread cooperative;
  TLoopThread stubborn(true);
  manager.Add(&cooperative);
  manager.Add(&stubborn);
  cooperative.Start();
  stubborn.Start();

  // The call needs its own thread, because on the manual clock its wait lasts until this test
  // advances the time.
  auto result = std::async(std::launch::async, [&] { return manager.TerminateAllThreads(500); });
  // The advance must not come before the manager sleeps on the clock. The cooperative thread is
  // also given time to end, so that only the stubborn one is left when the 500 ms run out.
  ASSERT_TRUE(clock.WaitForSleepers(1));
  ASSERT_TRUE(EndsWithin(cooperative, 10s));
  clock.Advance(500ms);
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(result.get(), IThreadMng::kWaitTimeout);
  // The abandoned thread's entry becomes null instead of being erased, so the other keeps its
  // position.
  EXPECT_EQ(manager.Items(), (std::vector<TThread*>{&cooperative, nullptr}));
  EXPECT_FALSE(stubborn.Finished()) << "abandoned, not killed";
}

// Frees itself once told to stop, so the manager must never touch it again.
class TSelfFreeingThread : public TLoopThread {
 public:
  explicit TSelfFreeingThread(std::promise<void>& gone) : gone_(gone) { SetFreeOnTerminate(true); }
  ~TSelfFreeingThread() override { gone_.set_value(); }

 private:
  std::promise<void>& gone_;
};

TEST(ThreadMngTest, SelfFreeingThreadsMayEndWhileListed) {
  TThreadMng manager;
  std::promise<void> gone;
  // No smart pointer here, since the thread deletes itself and a second owner would delete it
  // again.
  auto* thread = new TSelfFreeingThread(gone);
  manager.Add(thread);
  thread->Start();
  EXPECT_EQ(manager.TerminateAllThreads(10000), 0);
  EXPECT_EQ(gone.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(manager.TerminateAllThreads(10000), 0) << "its state is kept, not the freed object";
  // The object is gone by now, so only its address is passed.
  manager.Remove(thread);
  EXPECT_TRUE(manager.Items().empty());
}

TEST(ThreadMngTest, AddListsAThreadOnce) {
  TThreadMng manager;
  TLoopThread first;
  TLoopThread second;
  manager.Add(&first);
  manager.Add(&second);
  manager.Add(&first);
  EXPECT_EQ(manager.Items(), (std::vector<TThread*>{&first, &second}));
  manager.Remove(&first);
  EXPECT_EQ(manager.Items(), (std::vector<TThread*>{&second}));
}

// A self-freeing thread's address comes again for a later thread: the stop
// must reach the later one.
TEST(ThreadMngTest, ANewThreadAtAFinishedOnesAddressIsStoppedToo) {
  TThreadMng manager;
  // An optional builds its value in its own storage, so reset and emplace give a new thread the
  // old address every time, which the heap would not promise.
  std::optional<TLoopThread> place;
  place.emplace();
  TThread* const address = &*place;
  manager.Add(address);
  place->Start();
  ASSERT_EQ(manager.TerminateAllThreads(10000), 0);
  place.reset();
  place.emplace();
  ASSERT_EQ(&*place, address);
  // The address is still listed with the state of the finished thread. If Add took it for a mere
  // duplicate, the new thread would count as ended and never be told to stop.
  manager.Add(address);
  place->Start();
  EXPECT_TRUE(manager.Running());
  EXPECT_EQ(manager.TerminateAllThreads(10000), 0);
  EXPECT_TRUE(EndsWithin(*place, 1s));
  EXPECT_FALSE(manager.Running());
  EXPECT_EQ(manager.Items().size(), 1u);
}

}  // namespace
}  // namespace vexil
