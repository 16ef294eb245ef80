#pragma once

#include <QApplication>
#include <QMetaObject>

#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Thread.h"

namespace vexil::test {

// One application object for the whole test program (offscreen platform, set
// through CTest); windows tests share it.
inline void EnsureQtApplication() {
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "windows_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    new QApplication(argc, argv);
  }
}

// Has end handlers and other synchronized work of worker threads run on the
// calling (main) thread's Qt event loop; the worker waits for the work's end
// through a promise rather than Qt's own blocking call, so the thread checker
// sees what the work wrote happen before the worker reads it.
inline void RunSynchronizedWorkOnQtMainThread() {
  const std::thread::id mainThread = std::this_thread::get_id();
  SetThreadSynchronizer([mainThread](const std::function<void()>& work) {
    if (std::this_thread::get_id() == mainThread) return work();
    std::promise<void> done;
    QMetaObject::invokeMethod(
        qApp,
        [&work, &done] {
          work();
          done.set_value();
        },
        Qt::QueuedConnection);
    done.get_future().wait();
  });
}

class QtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureQtApplication(); }
};

}  // namespace vexil::test
