#include "platform/Thread.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;

// A thread whose body runs a test's function and which reports its own end.
class TProbeThread : public TThread {
 public:
  explicit TProbeThread(std::function<void(TThread&)> body, std::promise<void>* destroyed = nullptr)
      : body_(std::move(body)), destroyed_(destroyed) {}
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

TEST(ThreadTest, RunsItsBodyOnceOnAnotherThreadAndFinishes) {
  int runs = 0;
  std::thread::id bodyThread;
  TProbeThread thread([&](TThread&) {
    ++runs;
    bodyThread = std::this_thread::get_id();
  });
  EXPECT_FALSE(thread.Finished());
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
  EXPECT_EQ(runs, 1);
  EXPECT_NE(bodyThread, std::this_thread::get_id());
  EXPECT_THROW(thread.Start(), EThread);
}

TEST(ThreadTest, WaitingIsRefusedWhereItCannotWork) {
  TProbeThread neverStarted([](TThread&) {});
  EXPECT_THROW(neverStarted.WaitFor(), EThread);

  TProbeThread selfFreeing([](TThread&) {});
  selfFreeing.SetFreeOnTerminate(true);
  EXPECT_THROW(selfFreeing.WaitFor(), EThread);
  selfFreeing.SetFreeOnTerminate(false);
}

TEST(ThreadTest, SelfFreeingThreadIsDeletedAfterItsEndHandlerAndItsStateOutlivesIt) {
  std::promise<void> destroyed;
  auto* thread = new TProbeThread([](TThread&) {}, &destroyed);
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
TEST(ThreadTest, AThreadHandedToItselfIsFreedOnceItsBodyEndsWhenEverItIsHandedOver) {
  enum class When { NeverStarted, WhileItsBodyRuns, AfterItsBodyEnded };
  for (const When when : {When::NeverStarted, When::WhileItsBodyRuns, When::AfterItsBodyEnded}) {
    SCOPED_TRACE(static_cast<int>(when));
    std::promise<void> destroyed, letGo;
    std::shared_future<void> goOn = letGo.get_future().share();
    auto thread = std::make_unique<TProbeThread>([goOn](TThread&) { goOn.wait(); }, &destroyed);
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

TEST(ThreadTest, DestroyingARunningThreadTerminatesItAndWaits) {
  std::promise<void> running;
  bool sawTerminate = false;
  {
    TProbeThread thread([&](TThread& self) {
      running.set_value();
      while (!self.Terminated()) {
        std::this_thread::sleep_for(1ms);
      }
      sawTerminate = true;
    });
    thread.Start();
    running.get_future().wait();
  }
  EXPECT_TRUE(sawTerminate);
}

TEST(ThreadTest, AnEscapingExceptionEndsTheBodyAndIsKept) {
  TProbeThread thread([](TThread&) { throw std::runtime_error("body failed"); });
  thread.Start();
  thread.WaitFor();
  ASSERT_TRUE(thread.FatalException());
  EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::runtime_error);
}

TEST(ThreadTest, EndHandlerRunsThroughTheInstalledSynchronizer) {
  std::vector<std::string> calls;
  SetThreadSynchronizer([&](const std::function<void()>& work) {
    calls.push_back("sync");
    work();
  });
  TProbeThread thread([](TThread&) {});
  thread.OnTerminate = [&](TThread& ended) { calls.push_back(ended.ClassName()); };
  thread.Start();
  thread.WaitFor();
  SetThreadSynchronizer(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"sync", "TProbeThread"}));
}

TEST(ThreadTest, ClassNameDropsTheNamespaceButKeepsTemplateArguments) {
  TTemplateProbe<std::string> thread;
  const std::string name = thread.ClassName();
  EXPECT_EQ(name.rfind("TTemplateProbe<", 0), 0u) << name;
}

}  // namespace
}  // namespace vexil
