/*
 * Checks that messages posted and sent by a worker thread reach a window of the main loop while a
 * Qt event loop runs there. The handler counts them, notes the thread it runs on and quits the
 * loop at the second, so exec returns early.
 */
#include "app/forms/QtMessageLoop.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <future>
#include <thread>

#include "platform/MessageBus.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil {
namespace {

using QtMessageLoopTest = test::QtTest;

TEST_F(QtMessageLoopTest, PostsAndSendsFromWorkersAreHandledByTheQtLoop) {
  TQtMessageLoop adapter;
  const auto mainThread = std::this_thread::get_id();
  std::atomic<int> handled{0};
  bool onMainThread = true;
  QEventLoop loop;
  const WindowHandle window = Bus().CreateWindow(MainLoop(), [&](Message& m) -> LResult {
    onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
    ++handled;
    if (m.msg == WM_USER + 2) loop.quit();
    return static_cast<LResult>(m.wParam) * 2;
  });
  std::promise<LResult> sent;
  std::thread worker([&] {
    Bus().PostMessage(window, WM_USER + 1, 0, 0);
    sent.set_value(Bus().SendMessage(window, WM_USER + 2, 21, 0));
  });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a bound, not a wait
  loop.exec();
  worker.join();
  // The handler doubles wParam, so 21 coming back as 42 shows that the sender got the handler's
  // own result.
  EXPECT_EQ(sent.get_future().get(), 42);
  EXPECT_EQ(handled.load(), 2);
  EXPECT_TRUE(onMainThread);
  Bus().DestroyWindow(window);
}

}  // namespace
}  // namespace vexil
