/*
 * Computes the progress window's control positions, width and corner placement from sizes alone,
 * keeping no state.
 */
#include "app/update/ProcessingForm.h"

namespace vexil::TProcessingLayout {
namespace {

constexpr int kLabelGap = 5;
constexpr int kBarRightGap = 10;
constexpr int kBarLabelTop = 10;

}  // namespace

int HalfToEven(int value) {
  const int half = value / 2;
  // An odd value lies exactly between half and half + 1 (or half - 1).
  if (value % 2 == 0 || half % 2 == 0) return half;
  // 15 halves to 7, which is odd, and becomes 8; -3 halves to -1 and becomes -2.
  return value > 0 ? half + 1 : half - 1;
}

TControls Arrange(int labelWidth, int labelHeight, bool showProgress) {
  TControls c;
  c.clientWidth = kClientWidth;
  c.animation = {kAnimationLeft, kAnimationTop, kAnimationSize, kAnimationSize};
  c.label.Left = c.animation.Left + c.animation.Width + kLabelGap;
  c.label.Width = labelWidth;
  c.label.Height = labelHeight;
  c.group.Width = c.clientWidth;
  c.group.Height = c.animation.Height + 2 * c.animation.Top;
  c.clientHeight = c.group.Height;
  c.barVisible = showProgress;
  if (showProgress) {
    c.label.Top = kBarLabelTop;
    c.bar.Left = c.label.Left;
    c.bar.Top = c.label.Top + c.label.Height + kLabelGap;
    // With the label at 2 + 50 + 5 = 57, the bar is 200 - 57 - 10 = 133 wide.
    c.bar.Width = c.group.Width - c.bar.Left - kBarRightGap;
  } else {
    // A label 13 high goes to 2 + 25 - 6 = 21.
    c.label.Top = c.animation.Top + HalfToEven(c.animation.Height) - HalfToEven(labelHeight);
  }
  return c;
}

int StatusClientWidth(int labelLeft, int labelWidth) {
  // A left of 57 and a label 100 wide give 114 + 100 + 5 = 219.
  return 2 * labelLeft + labelWidth + kLabelGap;
}

// In a 1920 x 1040 work area at the origin, a 200 x 54 window goes to 1700, 966.
TBounds PlacedNearCorner(const TRect& workArea, int width, int height) {
  return {workArea.Left + workArea.Width() - width - kCornerGap,
          workArea.Top + workArea.Height() - height - kCornerGap, width, height};
}

TBounds PlacedInCorner(const TRect& workArea, int width, int height) {
  return {workArea.Right - width, workArea.Bottom - height, width, height};
}

}  // namespace vexil::TProcessingLayout
