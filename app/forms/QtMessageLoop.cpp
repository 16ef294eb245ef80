#include "app/forms/QtMessageLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <cstdint>

#include "platform/MessageBus.h"

namespace vexil {
namespace {

void Drain() {
  MainLoop().ProcessPending();
}

}  // namespace

// The counter the posting threads bump. Held by the hook as well, so a
// poster that took the hook just before the adapter went still writes to an
// open descriptor.
class TQtMessageLoop::TWake {
 public:
  TWake() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~TWake() {
    if (fd_ >= 0) close(fd_);
  }
  TWake(const TWake&) = delete;
  TWake& operator=(const TWake&) = delete;

  int Fd() const { return fd_; }
  void Signal() const {
    const std::uint64_t one = 1;
    // A full counter (never reached) only means a wake is pending already.
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
  }
  void Clear() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(fd_, &count, sizeof count);
  }

 private:
  const int fd_;
};

TQtMessageLoop::TQtMessageLoop() : wake_(std::make_shared<TWake>()) {
  if (wake_->Fd() >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(wake_->Fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [wake = wake_] {
      wake->Clear();
      Drain();
    });
    MainLoop().SetWakeHook([wake = wake_] { wake->Signal(); });
  } else {
    // Without an eventfd (descriptors used up) a queued call per message
    // still moves the work to the main thread.
    MainLoop().SetWakeHook([] {
      if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, &Drain, Qt::QueuedConnection);
      }
    });
  }
  Drain();  // what was queued before the hook
}

TQtMessageLoop::~TQtMessageLoop() {
  MainLoop().SetWakeHook(nullptr);
}

}  // namespace vexil
