#pragma once

// Waits until a shown window stands as the X server has it before it is
// measured. On a real X server (the xcb platform) a window's size and place
// come back as the server's events: a window resized twice before they
// arrive takes the first size again for a while, and its layout follows,
// so a grab taken meanwhile measures controls placed for one size in a
// window of another. The wait is one round trip to the server after
// another (QGuiApplication::sync, which also handles what arrived), until
// the window is exposed and two rounds in a row leave the geometry of the
// window and of every control in it as it was; bounded by Eventually, so a
// window that never settles fails with its last geometry. Meanwhile the
// program's own work waits (what its threads hand the main thread through
// a descriptor, TQtMessageLoop): the wait lets the window catch up with the
// server, never a busy window go on to its next state. Offscreen, and for
// a window that is not shown, there is nothing to wait for. Main thread.

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"

namespace vexil::test {

namespace settle_detail {

// The geometry of the widget and of each widget in it, in one line each.
inline void Geometries(const QWidget& W, std::ostringstream& Out) {
  const QRect place = W.isWindow() ? QRect(W.mapToGlobal(QPoint(0, 0)), W.size()) : W.geometry();
  Out << W.metaObject()->className() << " " << W.objectName().toStdString() << " " << place.x()
      << "," << place.y() << " " << place.width() << "x" << place.height()
      << (W.isVisible() ? "" : " hidden") << "\n";
  for (const QObject* object : W.children()) {
    if (const auto* child = qobject_cast<const QWidget*>(object)) Geometries(*child, Out);
  }
}

// While it lives, no descriptor the main thread watches is handled: the
// activations wait (a descriptor that is still ready is reported again
// once it is gone), while the window system's events, Qt's posted events
// and its timers go on.
class THeldDescriptors : public QObject {
 public:
  THeldDescriptors() { QCoreApplication::instance()->installEventFilter(this); }
  ~THeldDescriptors() override { QCoreApplication::instance()->removeEventFilter(this); }
  THeldDescriptors(const THeldDescriptors&) = delete;
  THeldDescriptors& operator=(const THeldDescriptors&) = delete;

 protected:
  bool eventFilter(QObject* /*Watched*/, QEvent* Event) override {
    return Event->type() == QEvent::SockAct;
  }
};

}  // namespace settle_detail

inline ::testing::AssertionResult SettledOnXServer(QWidget& Widget) {
  QWidget& window = *Widget.window();
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.isVisible())
    return ::testing::AssertionSuccess();
  const settle_detail::THeldDescriptors held;
  std::string last;
  int steady = 0;
  const ::testing::AssertionResult settled = Eventually(
      [&] {
        QGuiApplication::sync();
        QApplication::processEvents();
        std::ostringstream now;
        settle_detail::Geometries(window, now);
        const QWindow* handle = window.windowHandle();
        const bool exposed = handle != nullptr && handle->isExposed();
        steady = now.str() == last && exposed ? steady + 1 : 0;
        last = now.str();
        return steady >= 2;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(5));
  if (settled) return settled;
  return ::testing::AssertionFailure()
         << window.metaObject()->className() << " did not settle on the X server ("
         << settled.message() << "); its last geometry:\n"
         << last;
}

}  // namespace vexil::test
