/*
 * Moves a control's height one pixel per timer tick between two bounds. Attach sets the control
 * and bounds and has to come first; Hide and Show then start a movement that RunPhase takes
 * through Start, Steps and End. An event handler may destroy the manager, so the code holds a copy
 * of the Alive flag across events and tests it before touching members again.
 */
#include "app/controls/CollapseMan.h"

#include <algorithm>
#include <exception>

#include "foundation/Globals.h"
#include "foundation/Log.h"

namespace vexil {

TCollapseMan::TCollapseMan(std::unique_ptr<IStepTimer> Timer) : Timer(std::move(Timer)) {}

TCollapseMan::~TCollapseMan() {
  *Alive = false;
  if (Timer) Timer->Stop();
}

void TCollapseMan::Attach(ICollapseControl* AControl, bool AControlIsShown, int AMaxHeight,
                          int AMinHeight) {
  Control = AControl;
  ControlHeight = AMaxHeight < 0 ? 200 : AMaxHeight;
  if (AControlIsShown) {
    FLastOp = 1;
    if (AControl) ControlHeight = AControl->Height();
  } else {
    FLastOp = -1;
  }
  // The running movement ends before its fields change. Each phase moves
  // the height one pixel towards a bound, or ends the movement.
  while (FMoving) {
    // False means a handler destroyed the manager, so no member may be written after it.
    if (!RunPhase()) return;
  }
  FMinHeight = std::max(AMinHeight, 0);
  Move.Control = AControl;
  Move.MinHeight = FMinHeight;
  Move.MaxHeight = AMaxHeight < 0 ? ControlHeight : AMaxHeight;
}

void TCollapseMan::Hide() {
  if (FLastOp == -1) return;
  FLastOp = -1;
  Hiding = true;
  StartMovement();
}

void TCollapseMan::Show() {
  if (FLastOp == 1) return;
  FLastOp = 1;
  Hiding = false;
  StartMovement();
}

void TCollapseMan::Switch() {
  // An FLastOp of 0, as before the first Attach, counts as shown and leads to Hide.
  if (FLastOp == -1) {
    Show();
  } else {
    Hide();
  }
}

void TCollapseMan::StartMovement() {
  if (FMoving || !Move.Control || !Timer) return;
  FMoving = true;
  // Copied so that a request made meanwhile, which changes Hiding, cannot turn the running
  // movement round.
  MovingHiding = Hiding;
  Phase = TPhase::Start;
  NextDue = Clock().SteadyNow();
  Timer->Start(kStepPause, [this] { Tick(); });
}

void TCollapseMan::Tick() {
  if (!FMoving || Clock().SteadyNow() < NextDue) return;
  // The order matters: FMoving may be read only once RunPhase has said that the manager still
  // exists.
  if (RunPhase() && FMoving) NextDue = Clock().SteadyNow() + kStepPause;
}

bool TCollapseMan::Fire(const TNotifyEvent& Event) {
  if (!Event) return true;
  const std::shared_ptr<bool> alive = Alive;
  Event(*this);
  return *alive;
}

bool TCollapseMan::RunPhase() {
  const std::shared_ptr<bool> alive = Alive;
  const std::int16_t direction = MovingHiding ? -1 : 1;
  try {
    if (Phase == TPhase::End) {
      // Ended before the event, so that OnHide or OnShow can start the next movement.
      EndMovement();
      return Fire(MovingHiding ? OnHide : OnShow);
    }
    if (Phase == TPhase::Start) {
      Phase = TPhase::Steps;
      if (!Fire(MovingHiding ? OnBeforeHide : OnBeforeShow)) return false;
    }
    ICollapseControl& control = *Move.Control;
    if (MovingHiding) {
      const int height = std::max(control.Height() - 1, 0);
      control.SetHeight(height);
      if (height <= 1 && control.Visible()) control.SetVisible(false);
      Move.CurrHeight = height;
    } else {
      if (!control.Visible()) control.SetVisible(true);
      const int height = control.Height() + 1;
      control.SetHeight(height);
      Move.CurrHeight = height;
    }
    if (OnCollapsing) {
      OnCollapsing(*this, direction);
      if (!*alive) return false;
    }
    // Hiding from 22 with MinHeight 20 steps to 21 and 20; the End phase follows on the next tick.
    const bool done =
        MovingHiding ? Move.MinHeight >= Move.CurrHeight : Move.CurrHeight >= Move.MaxHeight;
    if (done) Phase = TPhase::End;
    return true;
  } catch (const std::exception& e) {
    if (!*alive) return false;
    EndMovement();
    Log().AddException("TCollapseThread.Execute", e, "", true);
    return true;
  }
}

void TCollapseMan::EndMovement() {
  FMoving = false;
  Timer->Stop();
}

}  // namespace vexil
