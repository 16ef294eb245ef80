#include "app/controls/StepTimer.h"

#include <QTimer>

namespace vexil {

namespace {

// A precise toolkit timer; it is let go later, so that a manager destroyed
// by its own tick's event handler does not delete the timer under its signal.
class TQtStepTimer final : public IStepTimer {
 public:
  TQtStepTimer() : FTimer(new QTimer) { FTimer->setTimerType(Qt::PreciseTimer); }
  ~TQtStepTimer() override {
    FTimer->stop();
    FTimer->disconnect();
    FTimer->deleteLater();
  }
  TQtStepTimer(const TQtStepTimer&) = delete;
  TQtStepTimer& operator=(const TQtStepTimer&) = delete;

  void Start(std::chrono::milliseconds Interval, std::function<void()> OnTick) override {
    // The manager always hands the same callback: it is connected once, so
    // that a start from inside a tick leaves the running callback alone.
    if (!FConnected) QObject::connect(FTimer, &QTimer::timeout, FTimer, std::move(OnTick));
    FConnected = true;
    FTimer->start(Interval);
  }
  void Stop() override { FTimer->stop(); }

 private:
  QTimer* FTimer;
  bool FConnected = false;
};

}  // namespace

std::unique_ptr<IStepTimer> MakeMainThreadStepTimer() {
  return std::make_unique<TQtStepTimer>();
}

}  // namespace vexil
