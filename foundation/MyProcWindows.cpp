/*
 * Slides forms and controls step by step, raises windows by kind, computes positions and sizes,
 * and shortens captions to a pixel width. A slide blocks its caller: a percentage table becomes
 * pixel offsets, each offset is a move, a repaint and a sleep, and a last placement covers the
 * distance the table leaves out. The layout functions only return values, which the caller has to
 * apply. The caption functions cut by UTF-8 code points, not bytes, and take widths from the
 * caller's measure.
 */
#include "foundation/MyProcWindows.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/Clock.h"

namespace vexil::TMyProc {
namespace {

// Percent of the distance covered after each step. Neither table reaches 100, so each slide must
// set the final place itself.
constexpr int kSlideTable[] = {44, 64, 82, 92, 97, 99};
constexpr int kControlSlideTable[] = {10, 25, 35, 47, 53, 65, 75, 90};
constexpr const char* kEllipsis = "...";

template <std::size_t N>
std::vector<int> Steps(int distance, const int (&table)[N]) {
  std::vector<int> steps;
  for (const int percent : table) {
    // A distance of 200 with the form table gives 88, 128, 164, 184, 194 and 198.
    steps.push_back(static_cast<int>(std::lround(distance * percent / 100.0)));
  }
  return steps;
}

void Pause(int ms) {
  Clock().Sleep(std::chrono::milliseconds(ms));
}

// One move per offset, each repainted and followed by a pause.
void RunSlide(ISlideForm& f, const std::vector<int>& offsets, int pause,
              const std::function<void(int)>& place) {
  f.Repaint();
  for (const int offset : offsets) {
    place(offset);
    f.Repaint();
    Pause(pause);
  }
}

// Shows a hidden form (raised and focused with ABringToFront).
void ShowForSlide(ISlideForm& f, bool ABringToFront) {
  if (f.Visible()) return;
  f.Show();
  if (ABringToFront) f.BringToFront(true);
}

bool IsContinuation(char c) {
  // In UTF-8 every byte of a character after its first has the bits 10xxxxxx.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t CodePoints(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

// The first n code points.
std::string FirstCodePoints(const std::string& text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Cuts just before the first byte of code point n + 1, so a multi-byte character is never
    // split.
    if (!IsContinuation(text[i]) && seen++ == n) return text.substr(0, i);
  }
  return text;
}

// The text without its last six characters, then "...".
std::string Shortened(const std::string& text) {
  const std::size_t count = CodePoints(text);
  // The "..." of an earlier round counts among the six, so repeated calls lose three code points
  // net: "abcdefghij" becomes "abcd...", then "a...", then "...". From there the text no longer
  // changes, which is why the loops that call this stop at the bare ellipsis.
  return FirstCodePoints(text, count > 6 ? count - 6 : 0) + kEllipsis;
}

}  // namespace

std::vector<int> SlideSteps(int distance) {
  return Steps(distance, kSlideTable);
}

int SlidePause(int ADuration) {
  return ADuration >= 60 ? ADuration / 6 : 10;
}

std::vector<int> ControlSlideSteps(int width) {
  return Steps(width, kControlSlideTable);
}

int ControlSlidePause(int ADuration) {
  return ADuration >= 80 ? ADuration / 8 : 10;
}

namespace {

// The second variant of the slides: in moves the form left (horizontal) or
// down by AShift, out moves it back the other way.
void Slide2(ISlideForm* F, int ADuration, int AShift, bool AClose, bool ABringToFront,
            bool ACloseForm, bool horizontal) {
  if (!F) return;
  if (!AClose) {
    ShowForSlide(*F, ABringToFront);
  } else if (!F->Visible()) {
    // A hidden form has nothing to slide out; it is not released either, even with ACloseForm.
    return;
  }
  // Left in and right out when horizontal, down in and up out when vertical.
  const int sign = (horizontal ? -1 : 1) * (AClose ? -1 : 1);
  // Offsets count from this fixed start and not from the last position, so rounding does not add
  // up.
  const int start = horizontal ? F->Left() : F->Top();
  const auto place = [&](int offset) {
    horizontal ? F->SetLeft(start + sign * offset) : F->SetTop(start + sign * offset);
  };
  RunSlide(*F, SlideSteps(AShift), SlidePause(ADuration), place);
  place(AShift);
  if (AClose && ACloseForm) F->Release();
}

}  // namespace

void AnimateFormHSlide2(ISlideForm* F, int ADuration, int AShift, bool AClose, bool ABringToFront,
                        bool ACloseForm) {
  Slide2(F, ADuration, AShift, AClose, ABringToFront, ACloseForm, true);
}

void AnimateFormVSlide2(ISlideForm* F, int ADuration, int AShift, bool AClose, bool ABringToFront,
                        bool ACloseForm) {
  Slide2(F, ADuration, AShift, AClose, ABringToFront, ACloseForm, false);
}

void AnimateFormHSlide(ISlideForm* F, int ADuration, bool AClose) {
  // Opening needs a hidden form and closing a visible one; any other call does nothing.
  if (!F || F->Visible() != AClose) return;
  const int pause = SlidePause(ADuration);
  const int start = F->Left(), width = F->Width();
  std::vector<int> steps = SlideSteps(width);
  // `step` is how far the form has come in. With Left 100 and Width 200 it starts at 300, passes
  // 212 and 102, and ends at 100.
  const auto place = [&](int step) { F->SetLeft(start + width - step); };
  if (!AClose) {
    // Moved away before Show, or the form would first appear at its final place.
    F->SetLeft(start + width);
    F->Show();
    RunSlide(*F, steps, pause, place);
    F->SetLeft(start);
    return;
  }
  // Closing walks the same offsets from the largest to the smallest, so the form leaves the way it
  // came.
  std::reverse(steps.begin(), steps.end());
  RunSlide(*F, steps, pause, place);
  // The form ends one width to the right of where it was and is not hidden here.
  F->SetLeft(start + width);
}

void AnimateFormVSlide(ISlideForm* F, int ADuration, bool AClose) {
  if (!F || F->Visible() != AClose) return;
  const int pause = SlidePause(ADuration);
  const int start = F->Top(), height = F->Height();
  std::vector<int> steps = SlideSteps(height);
  // Height and top change together to keep the bottom edge at start + height: for a height of 100,
  // step 44 puts the top 56 below `start`.
  const auto place = [&](int step) {
    F->SetHeight(step);
    F->SetTop(start + height - step);
  };
  if (!AClose) {
    F->SetTop(start + height);
    F->SetHeight(0);
    F->Show();
    RunSlide(*F, steps, pause, place);
    F->SetTop(start);
    F->SetHeight(height);
    return;
  }
  std::reverse(steps.begin(), steps.end());
  RunSlide(*F, steps, pause, place);
  F->SetHeight(0);
  F->SetTop(start + height);
  F->Release();
}

void AnimateConrolsHSlide(ISlideControl* AControl1, ISlideControl* AControl2,
                          std::uint32_t ADuration, bool ARight, std::atomic<bool>* AProcessFlag,
                          std::atomic<bool>* ATerminateFlag) {
  if (AProcessFlag) AProcessFlag->store(true);
  // Cleared at the start, so a stop request set before this call has no effect on it.
  if (ATerminateFlag) ATerminateFlag->store(false);
  // Clears the process flag on every way out, including the return for a missing control and an
  // exception.
  struct TProcessEnd {
    std::atomic<bool>* flag;
    ~TProcessEnd() {
      if (flag) flag->store(false);
    }
  } processEnd{AProcessFlag};
  if (!AControl1 || !AControl2) return;
  const int x = AControl1->Left(), width = AControl1->Width();
  const int pause = ControlSlidePause(static_cast<int>(ADuration));
  // AControl2 follows AControl1 with a gap of one pixel.
  const auto follow = [&] {
    // Moving right, AControl2 trails on the left side of AControl1; moving left, on its right
    // side.
    AControl2->SetLeft(ARight ? AControl1->Left() - 1 - AControl2->Width()
                              : AControl1->Left() + AControl1->Width() + 1);
  };
  follow();
  const auto started = Clock().SteadyNow();
  for (const int step : ControlSlideSteps(width)) {
    if (ATerminateFlag && ATerminateFlag->load()) break;
    AControl1->SetLeft(ARight ? x + step : x - step);
    follow();
    AControl1->Repaint();
    AControl2->Repaint();
    const auto now = Clock().SteadyNow();
    // Limits the slide to its planned time when repaints are slow: an ADuration of 400 gives
    // pauses of 50 and a limit of 400 ms. A clock reading before the start ends it too.
    if (now < started || now - started > std::chrono::milliseconds(8 * pause)) break;
    Pause(pause);
  }
  // Reached after a full slide and after a break alike, so both controls land exactly.
  AControl1->SetLeft(ARight ? x + width : x - width);
  AControl2->SetLeft(x);
}

void RearrangeZOrder(const std::vector<IZOrderWindow*>& visibleForms) {
  static std::atomic<bool> running{false};
  // Must come before `reset` is created, or a call that is turned away would clear the flag of the
  // running one.
  if (running.exchange(true)) return;
  struct TReset {
    ~TReset() { running.store(false); }
  } reset;
  std::vector<IZOrderWindow*> list;
  // Sorts by kind, dialogs first, and keeps the given screen order within each group; main and
  // other windows share the last group.
  for (const auto& kinds :
       {std::vector{IZOrderWindow::zkDialog}, std::vector{IZOrderWindow::zkMessage},
        std::vector{IZOrderWindow::zkMain, IZOrderWindow::zkOther}}) {
    for (IZOrderWindow* form : visibleForms) {
      if (std::find(kinds.begin(), kinds.end(), form->Kind()) != kinds.end()) list.push_back(form);
    }
  }
  if (list.empty()) return;
  // The loop below never raises a main window, so a lone one is handled here.
  if (list.size() == 1 && list[0]->Kind() == IZOrderWindow::zkMain) {
    list[0]->Raise();
    return;
  }
  // True when the main window is the rearmost of the last group. Then only dialogs and messages
  // are raised; otherwise the other windows are raised too, and the main window stays where it is.
  const bool mainLast = list.back()->Kind() == IZOrderWindow::zkMain;
  IZOrderWindow* raisedLast = nullptr;
  // Goes from back to front, because each Raise puts its window above the earlier ones. The first
  // in the list ends on top and is the one to get the focus.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const auto kind = (*it)->Kind();
    const bool raise = mainLast
                           ? kind == IZOrderWindow::zkDialog || kind == IZOrderWindow::zkMessage
                           : kind != IZOrderWindow::zkMain;
    if (raise) {
      (*it)->Raise();
      raisedLast = *it;
    }
  }
  if (raisedLast && raisedLast->CanFocus()) raisedLast->Focus();
}

TBounds CenterParent(TBounds AControl, const TBounds& AParent) {
  // Relative to the parent's own area, so its Left and Top are not added; SetPositionCenter adds
  // them because both controls are placed in the same coordinates.
  AControl.Left = (AParent.Width - AControl.Width) / 2;
  AControl.Top = (AParent.Height - AControl.Height) / 2;
  return AControl;
}

TBounds SetPositionCenter(TBounds AControl, const TBounds& AtOther, bool ACenterX, bool ACenterY) {
  if (ACenterX) AControl.Left = AtOther.Left + (AtOther.Width - AControl.Width) / 2;
  if (ACenterY) AControl.Top = AtOther.Top + (AtOther.Height - AControl.Height) / 2;
  return AControl;
}

TBounds SetPositionX(TBounds AControl, const TBounds& AtRightOf, float ADistance,
                     bool ACenterHeight) {
  const int distance = static_cast<int>(std::lround(ADistance));
  // A negative distance means left of the other control: with its Left at 200, a Width of 50 and a
  // distance of -8 the result is 142.
  AControl.Left = ADistance >= 0 ? AtRightOf.Left + AtRightOf.Width + distance
                                 : AtRightOf.Left - AControl.Width + distance;
  return ACenterHeight ? SetPositionCenter(AControl, AtRightOf, false, true) : AControl;
}

TBounds SetPositionY(TBounds AControl, const TBounds& AtBottomOf, float ADistance, bool ACenterX) {
  AControl.Top = AtBottomOf.Top + AtBottomOf.Height + static_cast<int>(std::lround(ADistance));
  return ACenterX ? SetPositionCenter(AControl, AtBottomOf, true, false) : AControl;
}

bool CanResizeFormByListView(const std::vector<int>& ColumnWidths, int FirstColumnMinWidth,
                             int ListLeft, int ListTop, int NewWidth, int NewHeight,
                             int PlusHeight) {
  int minimum = 0;
  for (std::size_t i = 0; i < ColumnWidths.size(); ++i) {
    // The first column counts with its minimum instead of its present width, as the one that may
    // shrink.
    minimum += i == 0 ? FirstColumnMinWidth : ColumnWidths[i];
  }
  return NewWidth >= minimum + 2 * ListLeft + 32 && NewHeight >= PlusHeight + ListTop;
}

std::vector<int> ChangeHeightSteps(int current, int AChangeTo) {
  if (current == AChangeTo) return {};
  // Whole-number division: 100 to 110 passes 102, 104, 106 and 108, and the final entry makes up
  // the rest.
  const int step = (AChangeTo - current) / 4;
  std::vector<int> heights;
  for (int k = 1; k <= 4; ++k) heights.push_back(current + k * step);
  heights.push_back(AChangeTo);
  return heights;
}

std::string CutLongText(const std::string& AText, const TTextMeasure& AMeasure, int AMaxSize,
                        int AMaxLength) {
  // A negative AMaxLength counts as 0 and gives an empty text. This cut adds no "...".
  std::string text = FirstCodePoints(AText, static_cast<std::size_t>(std::max(AMaxLength, 0)));
  if (!AMeasure) return text;
  const int maxSize = std::max(AMaxSize, AMeasure("QQ..."));
  while (AMeasure(text) > maxSize && text != kEllipsis) {
    text = Shortened(text);
  }
  return text;
}

int GetTextLength(const std::string& AText, const TTextMeasure& AMeasure) {
  return AText.empty() || !AMeasure ? 0 : AMeasure(AText);
}

std::string SetLongMenuCaption(const std::string& name, int maxWidth,
                               const TTextMeasure& AMeasure) {
  std::string text = name;
  // A text exactly maxWidth wide is still shortened, unlike in CutLongText. AMeasure must be set,
  // as it is called without a test.
  while (AMeasure(text) >= maxWidth && text != kEllipsis) {
    text = Shortened(text);
  }
  return text;
}

TFittedLabel FitLabelCaption(const std::string& oldCaption, const std::string& Caption, int left,
                             int maxRight, const TTextMeasure& AMeasure) {
  TFittedLabel label{Caption, false};
  int before = AMeasure(oldCaption);
  while (left + AMeasure(label.caption) >= maxRight && label.caption != kEllipsis) {
    label.caption = Shortened(label.caption);
    label.showHint = true;
    const int width = AMeasure(label.caption);
    // Also ends when a round leaves the width as it was; the first round compares with the width
    // of the old caption.
    if (width == before) break;
    before = width;
  }
  return label;
}

TButtonCaptionLayout ButtonCaptionLayout(int captionWidth, int buttonWidth, int ImgRight) {
  // With a button of 100 and an ImgRight of 20 the room is 60: a caption of 60 is centred, one of
  // 61 goes left.
  return captionWidth > buttonWidth - 2 * ImgRight ? TButtonCaptionLayout{true, ImgRight}
                                                   : TButtonCaptionLayout{false, 0};
}

bool ShowsPlaceholder(const std::string& text, const std::string& ACompareText) {
  return text == ACompareText;
}

bool NeedsPlaceholder(const std::string& text) {
  // An empty text counts as blank too.
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string ListItemsText(const std::vector<std::string>& captions) {
  std::string text;
  for (const auto& caption : captions) text += caption + "\r\n";
  return text;
}

}  // namespace vexil::TMyProc
