#include "app/controls/StepTimer.h"

#include <QTimer>

#include <memory>

namespace vexil {

namespace {

// A precise toolkit timer. A manager destroyed by its own tick's event
// handler lets the timer go later, so that it is not deleted under its
// signal; otherwise it goes at once, since after the program's loop has
// ended (the main window's managers go then) a later deletion never comes.
class TQtStepTimer final : public IStepTimer {
 public:
  TQtStepTimer() : FTimer(new QTimer) { FTimer->setTimerType(Qt::PreciseTimer); }
  ~TQtStepTimer() override {
    FTimer->stop();
    FTimer->disconnect();
    if (*FInTick) {
      FTimer->deleteLater();
    } else {
      delete FTimer;
    }
  }
  TQtStepTimer(const TQtStepTimer&) = delete;
  TQtStepTimer& operator=(const TQtStepTimer&) = delete;

  void Start(std::chrono::milliseconds Interval, std::function<void()> OnTick) override {
    // The manager always hands the same callback: it is connected once, so
    // that a start from inside a tick leaves the running callback alone.
    if (!FConnected) {
      QObject::connect(FTimer, &QTimer::timeout, FTimer,
                       [OnTick = std::move(OnTick), inTick = FInTick] {
                         *inTick = true;
                         OnTick();
                         *inTick = false;
                       });
    }
    FConnected = true;
    FTimer->start(Interval);
  }
  void Stop() override { FTimer->stop(); }

 private:
  QTimer* FTimer;
  bool FConnected = false;
  // Shared with the tick's handler, which may outlive this object by the
  // rest of its own call.
  std::shared_ptr<bool> FInTick = std::make_shared<bool>(false);
};

}  // namespace

std::unique_ptr<IStepTimer> MakeMainThreadStepTimer() {
  return std::make_unique<TQtStepTimer>();
}

}  // namespace vexil
