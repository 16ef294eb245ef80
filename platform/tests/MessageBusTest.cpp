/*
 * Exercises the shared message bus and its loops, on one thread and across threads. A window is a
 * handler tied to a MessageLoop: posting queues a message, sending also waits for the handler's
 * result. Handlers run on the thread that drives the loop, so a worker's send depends on that
 * thread running or stopping it. In the fixture WM_CLOSE quits the loop, which lets Run return.
 */
#include "platform/MessageBus.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "tests/support/PlatformLogCapture.h"

namespace vexil {
namespace {

// A window on its own loop that records what it handled.
class BusTest : public ::testing::Test {
 protected:
  ~BusTest() override {
    // A stopped loop answers waiting senders with zero, so quitting comes before the window goes.
    loop.Quit();
    Bus().DestroyWindow(window);
  }

  MessageLoop loop;
  std::vector<Message> handled;
  std::thread::id handlerThread;
  // Has to stay below the members above: its initialiser hands out a handler that uses them, and
  // members are built in order of declaration.
  WindowHandle window = Bus().CreateWindow(loop, [this](Message& m) -> LResult {
    handlerThread = std::this_thread::get_id();
    handled.push_back(m);
    if (m.msg == WM_CLOSE) {
      loop.Quit();
    }
    // Makes the answer depend on the message: 21 sent comes back as 42.
    return static_cast<LResult>(m.wParam) * 2;
  });
};

TEST_F(BusTest, PostFromWorkerArrivesOnLoopWithParametersAndPayload) {
  std::thread worker([&] {
    EXPECT_TRUE(Bus().PostMessage(window, WM_USER + 27, 7, -9, std::string("folder")));
    // Queued behind the first message, so Run handles both before it returns.
    EXPECT_TRUE(Bus().PostMessage(window, WM_CLOSE, 0, 0));
  });
  loop.Run();
  worker.join();
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[0].msg, WM_USER + 27);
  EXPECT_EQ(handled[0].wParam, 7u);
  EXPECT_EQ(handled[0].lParam, -9);
  EXPECT_EQ(std::any_cast<std::string>(handled[0].payload), "folder");
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST_F(BusTest, SendFromWorkerBlocksUntilHandledAndReturnsAnswer) {
  std::promise<LResult> answer;
  std::thread worker([&] {
    // The send returns before WM_CLOSE is posted, so the loop is still running when the answer is
    // due.
    answer.set_value(Bus().SendMessage(window, WM_USER + 3, 21, 0));
    Bus().PostMessage(window, WM_CLOSE, 0, 0);
  });
  loop.Run();
  worker.join();
  EXPECT_EQ(answer.get_future().get(), 42);
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST_F(BusTest, SendOnHandlingThreadRunsDirectly) {
  loop.ProcessPending();  // binds the loop to this thread
  // Nothing else drives the loop here, so waiting on the queue would block forever; the handler
  // has to be called in place.
  EXPECT_EQ(Bus().SendMessage(window, WM_USER, 5, 0), 10);
  EXPECT_EQ(handled.size(), 1u);
}

TEST_F(BusTest, InvalidTargetsAreRefused) {
  const WindowHandle gone = Bus().CreateWindow(loop, [](Message&) -> LResult { return 1; });
  Bus().DestroyWindow(gone);
  test::PlatformLogCapture log;
  // Zero, the handle of a destroyed window and a made-up number are refused alike, and without a
  // log line.
  for (const WindowHandle target : {WindowHandle{0}, gone, WindowHandle{0xFFFFFFF}}) {
    EXPECT_FALSE(Bus().PostMessage(target, WM_USER, 1, 1)) << target;
    EXPECT_EQ(Bus().SendMessage(target, WM_USER, 1, 1), 0) << target;
    EXPECT_FALSE(Bus().IsWindow(target));
  }
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(BusTest, StoppedLoopAnswersWaitingAndLaterSendersWithZero) {
  std::promise<void> queued;
  // Tells when the worker's message is in the queue, with no need to sleep. A promise takes one
  // value, so a second wake would throw.
  loop.SetWakeHook([&] { queued.set_value(); });
  std::promise<LResult> waiting;
  std::thread worker([&] { waiting.set_value(Bus().SendMessage(window, WM_USER, 1, 0)); });
  // The loop never runs: the sender waits until it is stopped.
  queued.get_future().wait();
  loop.Quit();
  worker.join();
  EXPECT_EQ(waiting.get_future().get(), 0);
  // After Quit nothing is queued any more: both calls come back at once with their failure values.
  EXPECT_EQ(Bus().SendMessage(window, WM_USER, 1, 0), 0);
  EXPECT_FALSE(Bus().PostMessage(window, WM_USER, 1, 0));
  EXPECT_TRUE(handled.empty());
}

TEST_F(BusTest, SenderToldToStopGetsZeroAndTheMessageIsStillHandledLater) {
  std::promise<void> queued;
  loop.SetWakeHook([&] { queued.set_value(); });
  std::stop_source stop;
  std::promise<LResult> waiting;
  std::thread worker(
      [&] { waiting.set_value(Bus().SendMessage(window, WM_USER, 4, 0, {}, stop.get_token())); });
  queued.get_future().wait();
  // Frees the sender while the loop stands idle; without it the join below would never end.
  stop.request_stop();
  worker.join();
  EXPECT_EQ(waiting.get_future().get(), 0);
  loop.ProcessPending();  // the answer goes nowhere
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0].wParam, 4u);
}

TEST_F(BusTest, FailingHandlerIsLoggedAndLoopGoesOn) {
  const WindowHandle failing = Bus().CreateWindow(
      loop, [](Message&) -> LResult { throw std::runtime_error("handler broke"); });
  test::PlatformLogCapture log;
  Bus().PostMessage(failing, WM_USER, 0, 0);
  // Goes to the other window, behind the failing one. Run can return through it only if the
  // exception did not end the loop's work.
  Bus().PostMessage(window, WM_CLOSE, 0, 0);
  loop.Run();
  Bus().DestroyWindow(failing);
  EXPECT_EQ(handled.size(), 1u);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("handler broke"), std::string::npos);
}

TEST(MessageBus, BroadcastReachesEveryWindow) {
  MessageLoop first, second;
  int seen = 0;
  const auto count = [&](Message& m) -> LResult {
    seen += m.msg == WM_USER + 201 ? 1 : 0;
    return 0;
  };
  const WindowHandle a = Bus().CreateWindow(first, count);
  const WindowHandle b = Bus().CreateWindow(second, count);
  // At least two, because the bus is shared and may hold windows from elsewhere. The handlers run
  // later, when their loops are driven.
  EXPECT_GE(Bus().BroadcastMessage(WM_USER + 201, 0, 0), 2);
  first.ProcessPending();
  second.ProcessPending();
  Bus().DestroyWindow(a);
  Bus().DestroyWindow(b);
  EXPECT_EQ(seen, 2);
}

TEST(MessageBus, RegisteredNamesKeepTheirIds) {
  const std::uint32_t taskbar = Bus().RegisterWindowMessage("TaskbarCreated");
  const std::uint32_t other = Bus().RegisterWindowMessage("VexilShowWindow");
  EXPECT_GE(taskbar, kFirstRegisteredMessage);
  EXPECT_GE(other, kFirstRegisteredMessage);
  EXPECT_NE(taskbar, other);
  // Names match without regard to case, so this spelling gets the first id again; an empty name
  // gets 0 instead of an id.
  EXPECT_EQ(Bus().RegisterWindowMessage("taskbarcreated"), taskbar);
  EXPECT_EQ(Bus().RegisterWindowMessage(""), 0u);
}

}  // namespace
}  // namespace vexil
