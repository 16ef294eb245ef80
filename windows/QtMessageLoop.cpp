#include "windows/QtMessageLoop.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/MessageBus.h"

namespace vexil {
namespace {

void Drain() {
  MainLoop().ProcessPending();
}

}  // namespace

TQtMessageLoop::TQtMessageLoop() {
  // Called on the posting thread: a queued call moves the work to the main thread.
  MainLoop().SetWakeHook([] {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, &Drain, Qt::QueuedConnection);
    }
  });
  Drain();  // what was queued before the hook
}

TQtMessageLoop::~TQtMessageLoop() {
  MainLoop().SetWakeHook(nullptr);
}

}  // namespace vexil
