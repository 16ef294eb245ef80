#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/controls/StepTimer.h"
#include "platform/Clock.h"

namespace vexil {

// What the collapse manager folds: a control's height and visibility.
class ICollapseControl {
 public:
  virtual ~ICollapseControl() = default;
  virtual int Height() const = 0;
  virtual void SetHeight(int Value) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool Value) = 0;
};

class TCollapseMan;
// CurrentOperaion: -1 while folding, +1 while unfolding.
using TCollapseEvent = std::function<void(TCollapseMan& Sender, std::int16_t CurrentOperaion)>;

// Folds a control (a group of the preferences window) up to a small height
// and unfolds it again, one pixel per step with a pause of 1 ms on the
// program's clock between steps, so that it rolls up and down on screen.
// Every step and every event runs on the main thread, from the step timer's
// ticks; there is no worker. One movement runs at a time and completes in its
// own direction: a Hide or Show meanwhile only records the request (LastOp).
// A failure inside a movement (an exception of a step or an event handler)
// is logged under "TCollapseThread.Execute" and ends only that movement; the
// next Hide, Show or Attach works. Attach during a movement first takes the
// movement's remaining steps at once (bounded by its heights), so it never
// waits. Nothing runs after the manager is destroyed, also when an event
// handler destroys it. Main thread only. The control is not owned.
class TCollapseMan {
 public:
  // The manager's own kind of event, as the other controls keep theirs: the
  // account's TNotifyEvent (serverapi/Account.h) is another.
  using TNotifyEvent = std::function<void(TCollapseMan& Sender)>;
  static constexpr std::chrono::milliseconds kStepPause{1};

  explicit TCollapseMan(std::unique_ptr<IStepTimer> Timer = MakeMainThreadStepTimer());
  ~TCollapseMan();
  TCollapseMan(const TCollapseMan&) = delete;
  TCollapseMan& operator=(const TCollapseMan&) = delete;

  // AMaxHeight < 0: the unfolded height is the control's own when it is shown,
  // else 200. A negative AMinHeight counts as 0.
  void Attach(ICollapseControl* AControl, bool AControlIsShown, int AMaxHeight, int AMinHeight);
  void Hide();
  void Show();
  void Switch();

  int MinHeight() const { return FMinHeight; }
  int MaxHeight() const { return ControlHeight; }
  std::int16_t LastOp() const { return FLastOp; }
  bool isHidden() const { return FLastOp < 0; }
  // Whether a movement is under way.
  bool Moving() const { return FMoving; }

  TNotifyEvent OnBeforeShow, OnBeforeHide, OnShow, OnHide;
  TCollapseEvent OnCollapsing;

 private:
  // The movement's own state (the worker's fields of the older design).
  struct TMovement {
    ICollapseControl* Control = nullptr;
    int MinHeight = 0, MaxHeight = 0, CurrHeight = 0;
  };
  enum class TPhase : std::uint8_t { Start, Steps, End };

  void StartMovement();
  void Tick();
  // One phase of the movement; false when the manager was destroyed meanwhile.
  bool RunPhase();
  bool Fire(const TNotifyEvent& Event);
  void EndMovement();

  int FMinHeight = 0;
  std::int16_t FLastOp = 0;
  int ControlHeight = 0;
  ICollapseControl* Control = nullptr;
  std::unique_ptr<IStepTimer> Timer;
  TMovement Move;
  bool Hiding = false;  // the direction of the next movement
  bool FMoving = false;
  bool MovingHiding = false;  // the direction of the running movement
  TPhase Phase = TPhase::Start;
  IClock::SteadyTime NextDue{};
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

}  // namespace vexil
