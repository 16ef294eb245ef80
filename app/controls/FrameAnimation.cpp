/*
 * Steps through a source's frames with a timer that is stopped and started anew for each one. Tick
 * holds back until the due time, then RunTick paints, advances and decides whether to go on. Stop
 * only changes flags, which RunTick reads at the next tick.
 */
#include "app/controls/FrameAnimation.h"

#include <chrono>

namespace vexil {

TFrameAnimation::TFrameAnimation(IFrameSource& Source, std::unique_ptr<IStepTimer> Timer)
    : Source(Source), Timer(std::move(Timer)) {}

TFrameAnimation::~TFrameAnimation() {
  StopTimer();
}

void TFrameAnimation::Animate() {
  if (FAnimated) return;
  if (Source.FrameCount() >= 1) {
    StartTimer();
    FAnimated = true;
  } else {
    StopTimer();
  }
}

void TFrameAnimation::Animate(std::uint32_t AInterval) {
  SetInterval(AInterval);
  Animate();
}

void TFrameAnimation::Stop(bool AWaitFor) {
  WaitForZero = AWaitFor;
  FAnimated = false;
}

void TFrameAnimation::SetAnimated(bool Value) {
  if (Value == FAnimated) return;
  if (Value) {
    Animate();
  } else {
    Stop(true);
  }
}

void TFrameAnimation::SetCurrFrame(int Value) {
  if (Value == FCurrFrame || Value < 0 || Value >= Source.FrameCount()) return;
  FCurrFrame = Value;
  PaintFrame();
}

void TFrameAnimation::SetInterval(std::uint32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  // The new interval counts in full from now; time already waited is lost.
  if (FTicking) StartTimer();
}

bool TFrameAnimation::PaintFrame() {
  if (FCurrFrame < 0 || FCurrFrame >= Source.FrameCount()) return false;
  return Source.DrawFrame(FCurrFrame);
}

void TFrameAnimation::StartTimer() {
  FTicking = true;
  Due = Clock().SteadyNow() + std::chrono::milliseconds(FInterval);
  Timer->Start(std::chrono::milliseconds(FInterval), [this] { Tick(); });
}

void TFrameAnimation::StopTimer() {
  FTicking = false;
  Timer->Stop();
}

void TFrameAnimation::Tick() {
  if (!FTicking) return;
  const auto now = Clock().SteadyNow();
  if (now < Due) {
    // The toolkit's timer came early: wait for the rest of the interval.
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(Due - now);
    // Rounding up makes a rest of 0.4 ms into 1 ms, where 0 would tick too early again.
    Timer->Start(rest, [this] { Tick(); });
    return;
  }
  RunTick();
}

void TFrameAnimation::RunTick() {
  StopTimer();
  const int painted = FCurrFrame;
  const bool drawn = PaintFrame();
  ++FCurrFrame;
  if (FCurrFrame >= Source.FrameCount()) FCurrFrame = 0;
  // After Stop(true) with frame 2 of 4 next, the ticks paint 2, 3 and 0, and the painted 0 ends
  // the run.
  const bool runOn =
      drawn && (FAnimated || (WaitForZero && Source.FrameCount() >= 2 && painted != 0));
  if (runOn) {
    StartTimer();
    return;
  }
  const bool zeroShown = WaitForZero && drawn;
  WaitForZero = false;
  // Frame 0 is on screen already, so it is not painted twice.
  if (zeroShown) return;
  if (!drawn) FAnimated = false;
  FCurrFrame = 0;
  PaintFrame();
}

}  // namespace vexil
