/*
 * Polls the clock until the due time and stops before calling OnTimer, so the handler may call
 * Start again; without a step timer the due time goes unnoticed.
 */
#include "app/controls/OneShotTimer.h"

namespace vexil {

TOneShotTimer::TOneShotTimer(std::chrono::milliseconds Interval, std::unique_ptr<IStepTimer> Timer)
    : FInterval(Interval), FTimer(std::move(Timer)) {}

TOneShotTimer::~TOneShotTimer() {
  if (FTimer) FTimer->Stop();
}

void TOneShotTimer::Start() {
  FDue = Clock().SteadyNow() + FInterval;
  FEnabled = true;
  if (FTimer) FTimer->Start(kPoll, [this] { Tick(); });
}

void TOneShotTimer::Stop() {
  FEnabled = false;
  if (FTimer) FTimer->Stop();
}

void TOneShotTimer::Tick() {
  if (!FEnabled || Clock().SteadyNow() < FDue) return;
  Stop();
  if (OnTimer) OnTimer();
}

}  // namespace vexil
