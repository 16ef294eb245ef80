#pragma once

#include <cstdint>
#include <memory>

#include "app/controls/StepTimer.h"
#include "platform/Clock.h"

namespace vexil {

// Where the animation's frames come from: how many there are (0 without a
// list) and the drawing of one of them (false when it failed).
class IFrameSource {
 public:
  virtual ~IFrameSource() = default;
  virtual int FrameCount() const = 0;
  virtual bool DrawFrame(int Index) = 0;
};

// The toolkit-free rules of the animated image: which frame each tick of
// its timer draws and when the timer stops. A tick is due `Interval` ms
// after the timer was (re)started, on the program's clock. Stop(true) lets
// the running cycle end on frame 0; Stop(false) draws one more frame at
// the next tick and then frame 0. When a frame cannot be drawn (the list was
// emptied or shortened meanwhile) the timer stops, frame 0 is drawn when it
// can be, and Animated turns False, so that a later Animate starts again.
// Main thread; the source is not owned.
class TFrameAnimation {
 public:
  static constexpr std::uint32_t kDefaultInterval = 100;

  TFrameAnimation(IFrameSource& Source, std::unique_ptr<IStepTimer> Timer);
  ~TFrameAnimation();
  TFrameAnimation(const TFrameAnimation&) = delete;
  TFrameAnimation& operator=(const TFrameAnimation&) = delete;

  // Nothing when animated already; without a frame the timer stops and
  // Animated stays False.
  void Animate();
  void Animate(std::uint32_t AInterval);
  void Stop(bool AWaitFor);

  bool Animated() const { return FAnimated; }
  void SetAnimated(bool Value);
  int CurrFrame() const { return FCurrFrame; }
  // Ignored when unchanged or outside the frames; else drawn at once.
  void SetCurrFrame(int Value);
  std::uint32_t Interval() const { return FInterval; }
  void SetInterval(std::uint32_t Value);
  // Whether the timer runs (a tick is awaited).
  bool Ticking() const { return FTicking; }

  // Draws the current frame; false without it or when drawing failed.
  bool PaintFrame();

 private:
  void StartTimer();
  void StopTimer();
  void Tick();
  void RunTick();

  IFrameSource& Source;
  std::unique_ptr<IStepTimer> Timer;
  bool WaitForZero = false;
  bool FAnimated = false;
  int FCurrFrame = 0;
  std::uint32_t FInterval = kDefaultInterval;
  bool FTicking = false;
  IClock::SteadyTime Due{};
};

}  // namespace vexil
