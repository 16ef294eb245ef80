#pragma once

#include "app/forms/SyncFormController.h"
#include "app/forms/WindowKey.h"
#include "foundation/LocalProcPlacement.h"
#include "foundation/MyObjects.h"
#include "foundation/MyProcWindows.h"

namespace vexil {

// The window class of the progress window and the factory name of its
// controller.
inline constexpr const char* kProcessingForm = "TfProcessing";
inline constexpr const char* kProcessingController = "TProcessingController";

// The progress window as its controller reaches it: a small borderless
// window in the corner of the screen with the busy animation, one status
// line and, on request, a progress bar. Main thread.
class IProcessingForm : public virtual ISyncForm {
 public:
  // Lays the controls out for the controller's showProgress and places the
  // window 20 px from the bottom-right corner of the work area.
  virtual void ArrangeProcessingWindow() = 0;
  // The busy animation's frames.
  virtual void DoFormCreate() = 0;
  // The layout once the controller knows what to show.
  virtual void AfterFormCreate() = 0;
  // The status line shows the status's text; the animation runs while
  // AShow, else stops on its first frame. The window then takes the width
  // its text needs and sits flush in the corner of the work area.
  using ISyncForm::Processing;
  virtual void Processing(bool AShow, TProcessingFormStatus AStatus) = 0;
  // The bar's position, 0 to 100.
  virtual void SetProcessPosition(int AValue) = 0;
  // Raised above the other windows.
  virtual void BringToFront() = 0;
};

// The progress window's geometry, without a toolkit: where the controls go
// for a status line of a given size, and where the window sits.
namespace TProcessingLayout {

inline constexpr int kClientWidth = 200;
inline constexpr int kAnimationLeft = 2;
inline constexpr int kAnimationTop = 2;
inline constexpr int kAnimationSize = 50;
inline constexpr int kCornerGap = 20;

struct TControls {
  int clientWidth = 0;
  int clientHeight = 0;
  TBounds group, animation, label, bar;
  bool barVisible = false;
};

// The controls for a label of that height; with the bar the label sits at
// the top and the bar under it, without it the label is centred on the
// animation (each half rounded to the nearest integer, halves to even).
TControls Arrange(int labelWidth, int labelHeight, bool showProgress);
// Half of the value, an exact half to the even neighbour.
int HalfToEven(int value);
// The client width once a status shows: the label's left margin on both
// sides and 5 px more.
int StatusClientWidth(int labelLeft, int labelWidth);
// 20 px from the bottom-right corner of the work area (the window's first
// place), and flush in that corner (once a status shows).
TBounds PlacedNearCorner(const TRect& workArea, int width, int height);
TBounds PlacedInCorner(const TRect& workArea, int width, int height);

}  // namespace TProcessingLayout
// The progress window's key; its controller makes the window itself.
class TProcessingController;
inline constexpr TWindowKey<IProcessingForm, TProcessingController> kProcessingWindow{
    kProcessingForm, kProcessingController};

}  // namespace vexil
