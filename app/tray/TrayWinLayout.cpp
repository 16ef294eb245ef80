/*
 * Turns measured sizes and states into positions and looks for the tray window. Each function
 * works from its arguments alone and returns a fresh value, so there is no shared state and no
 * required order of calls. Lengths are whole pixels and divisions drop the remainder; the caller
 * applies the results.
 */
#include "app/tray/TrayWinLayout.h"

namespace vexil::TTrayWinLayout {
namespace {

constexpr int kShareMinTextWidth = 39;
constexpr int kShareTextPadding = 36;
constexpr int kShareNarrowWidth = 75;

// a < 1.5 b, without rounding.
bool BelowOneAndHalf(int a, int b) {
  return 2 * a < 3 * b;
}

}  // namespace

// The narrow width meets the formula at its threshold: a caption of 39 gives 39 + 36 = 75, so the
// button's width does not jump there.
TBounds ShareButton(int rowWidth, int rowHeight, int captionWidth) {
  TBounds b;
  b.Width =
      captionWidth >= kShareMinTextWidth ? captionWidth + kShareTextPadding : kShareNarrowWidth;
  b.Height = kShareHeight;
  b.Top = (rowHeight - b.Height) / 2;
  b.Left = rowWidth - b.Width - b.Top;
  return b;
}

TRowLabels RowLabels(int iconLeft, int iconWidth, int rowHeight, int titleHeight,
                     int descriptionHeight) {
  TRowLabels r;
  r.left = 2 * iconLeft + iconWidth;
  // What the division by 3 leaves over ends up below the description: 56 - 13 - 15 = 28 gives gaps
  // of 9, 9 and 10.
  const int gap = (rowHeight - descriptionHeight - titleHeight) / 3;
  r.titleTop = gap;
  r.descriptionTop = r.titleTop + titleHeight + gap;
  return r;
}

TNiceDay NiceDay(int greetingWidth, int greetingHeight, int nameWidth, bool nameEmpty) {
  const int total = greetingWidth + (nameEmpty ? 0 : nameWidth);
  TNiceDay n;
  n.greetingLeft = (kCenterWidth - total) / 2;
  n.top = (kCenterHeight - greetingHeight) / 2;
  n.nameLeft = n.greetingLeft + greetingWidth;
  return n;
}

TStatusLook StatusLook(const TTrayWinStatus& Status, bool Busy) {
  TStatusLook look;
  look.visible = !Status.Text.empty();
  const auto stillOrBusy = [Busy](TStatusPicture still) {
    return Busy ? TStatusPicture::spAnimated : still;
  };
  // Busy changes the picture only, not the click; paused and OK keep scNone, so a click on them
  // runs nothing.
  switch (Status.Icon) {
    case TTrayWinStatusIcon::siError:
      look.picture = stillOrBusy(TStatusPicture::spError);
      look.click = TStatusClick::scErrors;
      break;
    case TTrayWinStatusIcon::siProcess:
      look.picture = TStatusPicture::spAnimated;
      look.click = TStatusClick::scTransfers;
      break;
    case TTrayWinStatusIcon::siPaused:
      look.picture = stillOrBusy(TStatusPicture::spPaused);
      break;
    case TTrayWinStatusIcon::siOK:
      look.picture = stillOrBusy(TStatusPicture::spOK);
      break;
  }
  return look;
}

TTrayAlign AlignToTray(const TRect& window, TAlign trayPos, const TRect& click, int buttonX,
                       int buttonY, const TRect& workArea) {
  const int x = window.Left, y = window.Top, w = window.Width(), h = window.Height();
  TTrayAlign a;
  switch (trayPos) {
    case alTop:
      a.horizontal = BelowOneAndHalf(x - click.Left, w);
      // Same as click.Top - y < h / 2: the click must lie above the middle of the window.
      a.vertical = BelowOneAndHalf(click.Top + h - y, h);
      break;
    case alLeft:
      a.horizontal = BelowOneAndHalf(click.Left - x + w, w);
      a.vertical = BelowOneAndHalf(y - click.Top, h);
      break;
    case alBottom:
    case alRight:
      a.horizontal = BelowOneAndHalf(x - click.Left, w);
      a.vertical = BelowOneAndHalf(y - click.Top, h);
      break;
    case alNone:
      break;
  }
  // The button's centre goes where the pointer pressed.
  if (a.horizontal) {
    const int left = click.Left - buttonX;
    // Strict on both sides: a window that would touch the work area's edge gets no coordinate,
    // though a.horizontal stays true.
    if (left > workArea.Left && left + w < workArea.Right) a.left = left;
  }
  if (a.vertical) {
    const int top = click.Top - buttonY;
    if (top > workArea.Top && top + h < workArea.Bottom) a.top = top;
  }
  return a;
}

}  // namespace vexil::TTrayWinLayout
