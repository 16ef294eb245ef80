#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexil {

// What the slides need of a window; the window layer gives it for its forms.
class ISlideForm {
 public:
  virtual ~ISlideForm() = default;
  virtual bool Visible() const = 0;
  virtual void Show() = 0;
  // Raised above the other programs' windows, and focused with ASetFocus.
  virtual void BringToFront(bool ASetFocus) = 0;
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetLeft(int left) = 0;
  virtual void SetTop(int top) = 0;
  virtual void SetHeight(int height) = 0;
  virtual void Repaint() = 0;
  // Frees the form once its pending events are handled.
  virtual void Release() = 0;
};

// A control that slides inside its parent.
class ISlideControl {
 public:
  virtual ~ISlideControl() = default;
  virtual int Left() const = 0;
  virtual int Width() const = 0;
  virtual void SetLeft(int left) = 0;
  virtual void Repaint() = 0;
};

// A visible top-level window as the z-order rule sees it.
class IZOrderWindow {
 public:
  enum TKind { zkDialog, zkMessage, zkMain, zkOther };
  virtual ~IZOrderWindow() = default;
  virtual TKind Kind() const = 0;
  // Raised above every other window, without focus.
  virtual void Raise() = 0;
  virtual bool CanFocus() const = 0;  // visible and enabled
  virtual void Focus() = 0;
};

// A control's place in its parent.
struct TBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TBounds&) const = default;
};

// Width in pixels of a text in some font.
using TTextMeasure = std::function<int(const std::string&)>;

namespace TMyProc {

// ---- Slides ----

// The offsets of the six steps of a form slide over `distance` pixels.
std::vector<int> SlideSteps(int distance);
// The pause after each step: ADuration div 6, or 10 ms below 60 ms.
int SlidePause(int ADuration);
// The offsets of the eight steps of a control slide over `width` pixels.
std::vector<int> ControlSlideSteps(int width);
// ADuration div 8, or 10 ms below 80 ms.
int ControlSlidePause(int ADuration);

// The notification windows' slide: in (opening) moves the form left by
// AShift, out moves it right and releases it with ACloseForm.
void AnimateFormHSlide2(ISlideForm* F, int ADuration, int AShift, bool AClose, bool ABringToFront,
                        bool ACloseForm);
// The same downward in, upward out.
void AnimateFormVSlide2(ISlideForm* F, int ADuration, int AShift, bool AClose, bool ABringToFront,
                        bool ACloseForm);
// In from one width to the right of its place (only a hidden form), out the
// same way (only a visible one); the form is not released.
void AnimateFormHSlide(ISlideForm* F, int ADuration, bool AClose);
// Grows upward from its bottom edge to full height (only a hidden form);
// shrinks the same way and is released (only a visible one).
void AnimateFormVSlide(ISlideForm* F, int ADuration, bool AClose);
// AControl1 slides out of its place and AControl2 into it, rightward with
// ARight. AProcessFlag is true while the slide runs; a set ATerminateFlag
// ends it after the current step, both controls then at their final places.
void AnimateConrolsHSlide(ISlideControl* AControl1, ISlideControl* AControl2,
                          std::uint32_t ADuration, bool ARight, std::atomic<bool>* AProcessFlag,
                          std::atomic<bool>* ATerminateFlag);

// ---- Window order ----

// Puts the visible message dialogs on top of the other visible windows,
// given in screen order (front first). Calls made while it runs return at once.
void RearrangeZOrder(const std::vector<IZOrderWindow*>& visibleForms);

// ---- Layout ----

TBounds CenterParent(TBounds AControl, const TBounds& AParent);
TBounds SetPositionCenter(TBounds AControl, const TBounds& AtOther, bool ACenterX, bool ACenterY);
TBounds SetPositionX(TBounds AControl, const TBounds& AtRightOf, float ADistance,
                     bool ACenterHeight);
TBounds SetPositionY(TBounds AControl, const TBounds& AtBottomOf, float ADistance, bool ACenterX);
// The resize guard of windows holding a list view.
bool CanResizeFormByListView(const std::vector<int>& ColumnWidths, int FirstColumnMinWidth,
                             int ListLeft, int ListTop, int NewWidth, int NewHeight,
                             int PlusHeight);
// The heights a form or control passes on its way to AChangeTo: four equal
// steps, then AChangeTo; none when it has that height already.
std::vector<int> ChangeHeightSteps(int current, int AChangeTo);

// ---- Captions ----

// The text cut to AMaxLength characters, then, with a measure, shortened by
// six characters plus "..." until it fits AMaxSize (at least "QQ...").
std::string CutLongText(const std::string& AText, const TTextMeasure& AMeasure, int AMaxSize,
                        int AMaxLength);
int GetTextLength(const std::string& AText, const TTextMeasure& AMeasure);
// A menu caption shortened until it is narrower than maxWidth.
std::string SetLongMenuCaption(const std::string& name, int maxWidth, const TTextMeasure& AMeasure);

// A label fitted into maxRight: its caption, and whether its hint (the full
// text) shows.
struct TFittedLabel {
  std::string caption;
  bool showHint = false;
};
TFittedLabel FitLabelCaption(const std::string& oldCaption, const std::string& Caption, int left,
                             int maxRight, const TTextMeasure& AMeasure);
// A picture button's caption: left-aligned with indent ImgRight when wider
// than the room beside the pictures, else centred without indent.
struct TButtonCaptionLayout {
  bool leftAligned = false;
  int indent = 0;
};
TButtonCaptionLayout ButtonCaptionLayout(int captionWidth, int buttonWidth, int ImgRight);

// ---- Edit fields and lists ----

// Entering a field that shows its placeholder empties it.
bool ShowsPlaceholder(const std::string& text, const std::string& ACompareText);
// Leaving a field whose text is only blanks puts the placeholder in.
bool NeedsPlaceholder(const std::string& text);
// The captions as one clipboard text, each followed by CR LF.
std::string ListItemsText(const std::vector<std::string>& captions);

}  // namespace TMyProc
}  // namespace vexil
