#pragma once

#include <QApplication>
#include <QFont>
#include <QGuiApplication>

#include <any>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/forms/QtMessageLoop.h"
#include "app/tests/MainLoopHandOver.h"
#include "platform/MessageBus.h"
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

// While it lives, end handlers and other synchronized work of worker threads
// run on the main thread's Qt event loop, as the program's synchronizer has
// them run: the work is sent through the bus to a window of the main loop,
// which the Qt loop drains (TQtMessageLoop). The work and its end cross
// threads only through the bus's own lock, so the thread checker sees what
// the work wrote happen before the worker reads it; a queued Qt call would
// order the two only inside the (uninstrumented) Qt library. Made on the
// main thread, after the application object.
class TSynchronizedOnQtMainThread {
 private:
  TQtMessageLoop qtLoop_;  // first: the hand-over's window lives on it
  MainLoopHandOver handOver_;
};

// While it lives, the desktop's font (the application's) is `Points` points
// larger: windows made meanwhile are laid out as on a desktop whose font is
// larger. Main thread, made after the application object (and so after the
// test's sandbox).
class TLargerDesktopFont {
 public:
  explicit TLargerDesktopFont(int Points = 1) : was_(QApplication::font()) {
    QFont larger = was_;
    if (larger.pointSizeF() > 0) {
      larger.setPointSizeF(larger.pointSizeF() + Points);
    } else {
      larger.setPixelSize(larger.pixelSize() + (Points * 4 + 2) / 3);
    }
    QApplication::setFont(larger);
  }
  ~TLargerDesktopFont() { QApplication::setFont(was_); }
  const QFont& Was() const { return was_; }
  TLargerDesktopFont(const TLargerDesktopFont&) = delete;
  TLargerDesktopFont& operator=(const TLargerDesktopFont&) = delete;

 private:
  QFont was_;
};

// The state a grab names its file and kept dump with: a grab on a real X
// server (the xcb platform) is kept apart from the offscreen one of the
// same state, as "<state>-x11" (a state named so already keeps its name).
inline std::string GrabState(const std::string& State) {
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  return x11 && !State.ends_with("-x11") ? State + "-x11" : State;
}

class QtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureQtApplication(); }
};

}  // namespace vexil::test
