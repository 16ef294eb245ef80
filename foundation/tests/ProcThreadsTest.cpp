/*
 * Runs real threads of each kind and follows a counter that goes up when a thread object is made
 * and down when it is destroyed. The tests hold a body on a promise, or wait for its end, to read
 * the counter at a known moment. Log lines show what became of an exception. Self-freeing threads
 * are polled for, since nothing can join them, while threads owned by the test are waited for
 * directly.
 */
#include "foundation/ProcThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/Globals.h"
#include "foundation/InterfacedThread.h"
#include "foundation/tests/ControllerTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;

using test::Eventually;

class ProcThreadsTest : public test::ControllerTest {};

TEST_F(ProcThreadsTest, AnonymousThreadCountsItselfUntilItHasFreedItself) {
  std::atomic<int> count{0};
  std::promise<void> release;
  // The closure takes its own copy of the shared future, so the body stays blocked until `release`
  // is set and the count can be read while it runs.
  auto released = release.get_future().share();
  std::promise<std::thread::id> ranOn;
  TThreadAnonymouse::Run(count, [&, released] {
    ranOn.set_value(std::this_thread::get_id());
    released.wait();
  });
  EXPECT_EQ(count.load(), 1);
  EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
  EXPECT_EQ(count.load(), 1) << "still running";
  release.set_value();
  // The object goes some time after its body returns, so the count is polled. The wait also keeps
  // `count` alive until the thread has let go of it.
  EXPECT_TRUE(Eventually([&] { return count.load() == 0; })) << "freed after its closure";
  EXPECT_EQ(CountContaining(LoggedLines(), ".Execute"), 0);
}

TEST_F(ProcThreadsTest, RaisingBodiesGiveOneEntryUnderTheirBaseClassAndSilentStopsNone) {
  std::atomic<int> count{0};
  TThreadAnonymouse::Run(count, [] { throw std::runtime_error("anonymous failure"); });
  TThreadAnonymouse::Run(count, [] { throw TExitException(); });
  TThreadSimple simple(count);
  simple.SetProc([] { throw std::runtime_error("simple failure"); });
  simple.Start();
  simple.WaitFor();
  TThreadSimple stopped(count);
  stopped.SetProc([] { throw TUnjoinException(); });
  stopped.Start();
  stopped.WaitFor();
  // Four threads were counted. The two anonymous ones leave by themselves, while `simple` and
  // `stopped` have ended but are still in scope, so the count settles at 2, not 0.
  ASSERT_TRUE(Eventually([&] { return count.load() == 2; }))
      << "the anonymous ones freed themselves";

  const auto lines = LoggedLines();
  EXPECT_EQ(CountContaining(lines, "TThreadAnonymouseBase.Execute"), 1);
  EXPECT_EQ(CountContaining(lines, "anonymous failure"), 1);
  EXPECT_EQ(CountContaining(lines, "TThreadSimpleBase.Execute"), 1);
  EXPECT_EQ(CountContaining(lines, "simple failure"), 1);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_FALSE(simple.FatalException()) << "nothing escapes the body";
}

TEST_F(ProcThreadsTest, SimpleThreadIsFreedByItsCreatorAndCountedUntilThen) {
  std::atomic<int> count{0};
  int runs = 0;
  {
    TThreadSimple thread(count);
    thread.SetProc([&] { ++runs; });
    EXPECT_EQ(count.load(), 1);
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(count.load(), 1) << "ended, but not freed yet";
  }
  EXPECT_EQ(count.load(), 0);
  EXPECT_EQ(runs, 1);

  TThreadSimple empty(count);  // without a method the body does nothing
  empty.Start();
  empty.WaitFor();
  EXPECT_EQ(CountContaining(LoggedLines(), ".Execute"), 0);
}

TEST_F(ProcThreadsTest, AddOnThreadHandsItsValueToTheClosure) {
  std::atomic<int> count{0};
  std::promise<std::string> got;
  auto* thread = new TThreadAnonymouseWithAddOn<std::string>(count);
  thread->SetProcWithAddOn([&](const std::string& value) { got.set_value(value); }, "folder 7");
  thread->Start();
  EXPECT_EQ(got.get_future().get(), "folder 7");
  EXPECT_TRUE(Eventually([&] { return count.load() == 0; }));
}

// Counted as a folder monitor, and runs until told to stop.
class TMonitorLikeThread : public TInterfacedThread {
 public:
  explicit TMonitorLikeThread(std::promise<void>& gone) : gone_(gone) {}
  ~TMonitorLikeThread() override {
    // Waiting here, before any member is destroyed, keeps Execute from running on a half-destroyed
    // object.
    TerminateAndWait();
    gone_.set_value();
  }

 protected:
  void Execute() override {
    while (!Terminated()) std::this_thread::sleep_for(1ms);
  }

 private:
  TThreadCounter counter_{&TThreadCount::FolderMonitor};
  std::promise<void>& gone_;
};

TEST_F(ProcThreadsTest, LastReleaseOfAnInterfacedThreadStopsAndDestroysIt) {
  // The counter is global, so the test compares with its starting value instead of zero.
  const int before = gThreadCount.FolderMonitor.load();
  std::promise<void> gone;
  auto destroyed = gone.get_future();
  auto* thread = new TMonitorLikeThread(gone);
  EXPECT_EQ(thread->RefCount(), 0);
  EXPECT_EQ(gThreadCount.FolderMonitor.load(), before + 1);
  {
    TInterfacedRef<TMonitorLikeThread> first(thread);
    thread->Start();
    TInterfacedRef<TMonitorLikeThread> second = first;
    EXPECT_EQ(thread->RefCount(), 2);
    EXPECT_EQ(thread->QueryInterface<TInterfacedThread>(), thread);
    EXPECT_EQ(thread->QueryInterface<TThreadSimpleBase>(), nullptr);
    first.reset();
    EXPECT_EQ(destroyed.wait_for(0s), std::future_status::timeout) << "one reference is left";
  }
  // The last reference ends on this thread and its destructor waits for the body, so both the
  // promise and the counter are settled here without polling.
  EXPECT_EQ(destroyed.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(gThreadCount.FolderMonitor.load(), before);
}

}  // namespace
}  // namespace vexil
