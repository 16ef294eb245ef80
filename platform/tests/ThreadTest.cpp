// TThread's contract, on a thread of its own and on a kept thread of the
// reused set (the same cases for both), and what the kept threads add: many
// bodies on one thread without one's state reaching the next, end handlers
// on the main thread, and the program's end that waits for the bodies and
// ends every kept thread.
#include "platform/Thread.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ReusedThreads.h"
#include "platform/System.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;

// A thread whose body runs a test's function and which reports its own end.
class TProbeThread : public TThread {
 public:
  explicit TProbeThread(std::function<void(TThread&)> body, std::promise<void>* destroyed = nullptr,
                        bool reused = false)
      : body_(std::move(body)), destroyed_(destroyed) {
    if (reused) RunOnReusedThreads();
  }
  ~TProbeThread() override {
    TerminateAndWait();
    if (destroyed_) {
      destroyed_->set_value();
    }
  }

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(TThread&)> body_;
  std::promise<void>* destroyed_;
};

template <class T>
class TTemplateProbe : public TProbeThread {
 public:
  TTemplateProbe() : TProbeThread([](TThread&) {}) {}
};

enum class TBodyThread { Own, Reused };

class ThreadBodyTest : public ::testing::TestWithParam<TBodyThread> {
 protected:
  // A probe of the case's kind.
  std::unique_ptr<TProbeThread> Probe(std::function<void(TThread&)> body,
                                      std::promise<void>* destroyed = nullptr) {
    return std::make_unique<TProbeThread>(std::move(body), destroyed,
                                          GetParam() == TBodyThread::Reused);
  }
};

INSTANTIATE_TEST_SUITE_P(Threads, ThreadBodyTest,
                         ::testing::Values(TBodyThread::Own, TBodyThread::Reused),
                         [](const ::testing::TestParamInfo<TBodyThread>& info) {
                           return info.param == TBodyThread::Own ? "OwnThread" : "ReusedThread";
                         });

TEST_P(ThreadBodyTest, RunsItsBodyOnceOnAnotherThreadAndFinishes) {
  int runs = 0;
  std::thread::id bodyThread;
  auto thread = Probe([&](TThread&) {
    ++runs;
    bodyThread = std::this_thread::get_id();
  });
  EXPECT_FALSE(thread->Finished());
  thread->Start();
  thread->WaitFor();
  EXPECT_TRUE(thread->Finished());
  EXPECT_EQ(runs, 1);
  EXPECT_NE(bodyThread, std::this_thread::get_id());
  EXPECT_THROW(thread->Start(), EThread);
}

TEST_P(ThreadBodyTest, WaitingIsRefusedWhereItCannotWork) {
  auto neverStarted = Probe([](TThread&) {});
  EXPECT_THROW(neverStarted->WaitFor(), EThread);

  auto selfFreeing = Probe([](TThread&) {});
  selfFreeing->SetFreeOnTerminate(true);
  EXPECT_THROW(selfFreeing->WaitFor(), EThread);
  selfFreeing->SetFreeOnTerminate(false);

  bool refused = false;
  auto waitsForItself = Probe([&](TThread& self) {
    try {
      self.WaitFor();
    } catch (const EThread&) {
      refused = true;
    }
  });
  waitsForItself->Start();
  waitsForItself->WaitFor();
  EXPECT_TRUE(refused);
}

TEST_P(ThreadBodyTest, SelfFreeingThreadIsDeletedAfterItsEndHandlerAndItsStateOutlivesIt) {
  std::promise<void> destroyed;
  TProbeThread* thread = Probe([](TThread&) {}, &destroyed).release();
  bool handlerRan = false;
  thread->OnTerminate = [&](TThread&) { handlerRan = true; };
  thread->SetFreeOnTerminate(true);
  const std::shared_ptr<TThreadState> state = thread->State();
  thread->Start();
  ASSERT_EQ(destroyed.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(handlerRan);
  EXPECT_TRUE(state->Finished());
}

// An owner that gives up waiting hands its thread over at any moment of the
// thread's life; the object goes exactly once, and not before its body ends.
TEST_P(ThreadBodyTest, AThreadHandedToItselfIsFreedOnceItsBodyEndsWhenEverItIsHandedOver) {
  enum class When { NeverStarted, WhileItsBodyRuns, AfterItsBodyEnded };
  for (const When when : {When::NeverStarted, When::WhileItsBodyRuns, When::AfterItsBodyEnded}) {
    SCOPED_TRACE(static_cast<int>(when));
    std::promise<void> destroyed, letGo;
    std::shared_future<void> goOn = letGo.get_future().share();
    std::unique_ptr<TThread> thread = Probe([goOn](TThread&) { goOn.wait(); }, &destroyed);
    const std::shared_ptr<TThreadState> state = thread->State();
    if (when != When::NeverStarted) thread->Start();
    if (when == When::AfterItsBodyEnded) {
      letGo.set_value();
      ASSERT_TRUE(test::Eventually([&] { return state->Finished(); }));
    }
    TThread::FreeWhenEnded(std::move(thread));
    auto gone = destroyed.get_future();
    if (when == When::WhileItsBodyRuns) {
      EXPECT_EQ(gone.wait_for(0s), std::future_status::timeout) << "freed while its body runs";
      letGo.set_value();
    }
    EXPECT_TRUE(test::Eventually([&] { return gone.wait_for(0s) == std::future_status::ready; }));
    if (when == When::NeverStarted) letGo.set_value();
  }
}

TEST_P(ThreadBodyTest, DestroyingARunningThreadTerminatesItAndWaits) {
  std::promise<void> running;
  bool sawTerminate = false;
  {
    auto thread = Probe([&](TThread& self) {
      running.set_value();
      while (!self.Terminated()) {
        std::this_thread::sleep_for(1ms);
      }
      sawTerminate = true;
    });
    thread->Start();
    running.get_future().wait();
  }
  EXPECT_TRUE(sawTerminate);
}

TEST_P(ThreadBodyTest, AnEscapingExceptionEndsTheBodyAndIsKept) {
  auto thread = Probe([](TThread&) { throw std::runtime_error("body failed"); });
  thread->Start();
  thread->WaitFor();
  ASSERT_TRUE(thread->FatalException());
  EXPECT_THROW(std::rethrow_exception(thread->FatalException()), std::runtime_error);
}

TEST_P(ThreadBodyTest, EndHandlerRunsThroughTheInstalledSynchronizer) {
  std::vector<std::string> calls;
  SetThreadSynchronizer([&](const std::function<void()>& work) {
    calls.push_back("sync");
    work();
  });
  auto thread = Probe([](TThread&) {});
  thread->OnTerminate = [&](TThread& ended) { calls.push_back(ended.ClassName()); };
  thread->Start();
  thread->WaitFor();
  SetThreadSynchronizer(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"sync", "TProbeThread"}));
}

TEST(ThreadTest, ClassNameDropsTheNamespaceButKeepsTemplateArguments) {
  TTemplateProbe<std::string> thread;
  const std::string name = thread.ClassName();
  EXPECT_EQ(name.rfind("TTemplateProbe<", 0), 0u) << name;
}

// A mark a body leaves in its thread's own state; the reset clears it.
thread_local int tBodyMark = 0;
[[maybe_unused]] const bool kBodyMarkReset = (AddThreadStateReset([] { tBodyMark = 0; }), true);

// The thread `id` (CurrentThreadId) is still one of the process's.
bool ThreadAlive(std::uint32_t id) {
  return access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) == 0;
}

// A set of kept threads for the case alone, whose time stands still: no
// kept thread ends for want of a job while the case runs.
class ReusedThreadTest : public ::testing::Test {
 protected:
  ReusedThreadTest() { StopReusedThreads(); }
  ~ReusedThreadTest() override { StopReusedThreads(); }

  test::FakeClock clock_{test::FakeClock::Mode::Manual};
};

TEST_F(ReusedThreadTest, ManyBodiesRunOneAfterAnotherOnOneKeptThreadEachWithAFreshState) {
  constexpr int kBodies = 20;
  std::set<std::thread::id> bodyThreads;
  std::vector<int> marksFound;
  const int startedBefore = ReusedThreadCounts().started;
  for (int i = 1; i <= kBodies; ++i) {
    // The kept thread is back, waiting for the next body.
    if (i > 1) {
      ASSERT_TRUE(test::Eventually([] { return ReusedThreadCounts().waiting == 1; }));
    }
    TProbeThread thread(
        [&, i](TThread&) {
          bodyThreads.insert(std::this_thread::get_id());
          marksFound.push_back(tBodyMark);
          tBodyMark = i;
          if (i % 4 == 0) throw std::runtime_error("body failed");
        },
        nullptr, true);
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(static_cast<bool>(thread.FatalException()), i % 4 == 0) << i;
  }
  EXPECT_EQ(ReusedThreadCounts().started - startedBefore, 1);
  ASSERT_EQ(bodyThreads.size(), 1u);
  EXPECT_NE(*bodyThreads.begin(), std::this_thread::get_id());
  EXPECT_EQ(marksFound, std::vector<int>(kBodies, 0));
}

// The main thread runs the work the synchronizer queues, as the main loop
// does; each self-freeing body's handler runs there while its object lives.
TEST_F(ReusedThreadTest, EndHandlersRunOnTheMainThreadBeforeSelfFreeingBodiesGo) {
  std::mutex lock;
  std::deque<std::packaged_task<void()>> mainWork;
  SetThreadSynchronizer([&](const std::function<void()>& work) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    {
      const std::lock_guard guard(lock);
      mainWork.push_back(std::move(task));
    }
    done.get();
  });
  constexpr int kThreads = 5;
  std::vector<std::promise<void>> destroyed(kThreads);
  std::vector<std::future<void>> gone;
  for (std::promise<void>& each : destroyed) gone.push_back(each.get_future());
  std::vector<std::thread::id> handlerThreads;
  int handlersWhileAlive = 0;
  for (int i = 0; i < kThreads; ++i) {
    auto* thread = new TProbeThread([](TThread&) {}, &destroyed[i], true);
    thread->SetFreeOnTerminate(true);
    thread->OnTerminate = [&, i](TThread&) {
      handlerThreads.push_back(std::this_thread::get_id());
      if (gone[i].wait_for(0s) == std::future_status::timeout) ++handlersWhileAlive;
    };
    thread->Start();
  }
  const bool allGone = test::Eventually([&] {
    std::deque<std::packaged_task<void()>> work;
    {
      const std::lock_guard guard(lock);
      work.swap(mainWork);
    }
    for (std::packaged_task<void()>& task : work) task();
    for (std::future<void>& each : gone) {
      if (each.wait_for(0s) != std::future_status::ready) return false;
    }
    return true;
  });
  SetThreadSynchronizer(nullptr);
  EXPECT_TRUE(allGone);
  EXPECT_EQ(handlerThreads, std::vector<std::thread::id>(kThreads, std::this_thread::get_id()));
  EXPECT_EQ(handlersWhileAlive, kThreads);
}

TEST_F(ReusedThreadTest, AThreadNotOptedInStillGetsAThreadOfItsOwn) {
  std::thread::id kept, own;
  const int startedBefore = ReusedThreadCounts().started;
  TProbeThread reused([&](TThread&) { kept = std::this_thread::get_id(); }, nullptr, true);
  reused.Start();
  reused.WaitFor();
  ASSERT_TRUE(test::Eventually([] { return ReusedThreadCounts().waiting == 1; }));
  TProbeThread plain([&](TThread&) { own = std::this_thread::get_id(); });
  plain.Start();
  plain.WaitFor();
  EXPECT_NE(own, kept);
  EXPECT_NE(own, std::this_thread::get_id());
  EXPECT_EQ(ReusedThreadCounts().started - startedBefore, 1);
  EXPECT_EQ(ReusedThreadCounts().waiting, 1);
}

// The program's end comes while bodies still run: it waits for them, and
// then no kept thread is left in the process.
TEST_F(ReusedThreadTest, TheProgramsEndWaitsForTheRunningBodiesAndLeavesNoKeptThread) {
  constexpr int kBodies = 4;
  std::vector<std::uint32_t> bodyThreads(kBodies);
  std::promise<void> letGo;
  const std::shared_future<void> goOn = letGo.get_future().share();
  std::atomic<int> ended{0};
  std::vector<std::unique_ptr<TProbeThread>> threads;
  for (int i = 0; i < kBodies; ++i) {
    threads.push_back(std::make_unique<TProbeThread>(
        [goOn, &ended, &bodyThreads, i](TThread&) {
          bodyThreads[i] = CurrentThreadId();
          goOn.wait();
          ++ended;
        },
        nullptr, true));
    threads.back()->Start();
  }
  ASSERT_TRUE(test::Eventually([] { return ReusedThreadCounts().alive == kBodies; }));
  std::thread end([] { StopReusedThreads(); });
  letGo.set_value();
  end.join();
  EXPECT_EQ(ended, kBodies);
  EXPECT_EQ(ReusedThreadCounts().alive, 0);
  for (const auto& thread : threads) EXPECT_TRUE(thread->Finished());
  // A joined thread leaves the process's list a moment after its join.
  for (const std::uint32_t id : bodyThreads) {
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(test::Eventually([id] { return !ThreadAlive(id); })) << id;
  }
}

}  // namespace
}  // namespace vexil
