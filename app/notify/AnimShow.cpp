/*
 * Slides a window into or out of its place by moving it in equal steps and clipping it to the
 * rectangle it finally occupies. The steps are first computed as plain data, then played on the
 * form with a sleep after each, so the calling thread is held for the whole animation.
 */
#include "app/notify/AnimShow.h"

#include <algorithm>
#include <chrono>

#include "platform/Clock.h"

namespace vexil {
namespace {

// The part of `inner` that lies inside `outer`, both in screen coordinates,
// relative to `inner`'s corner; empty when they do not meet.
TBounds Inside(const TBounds& inner, const TBounds& outer) {
  const int left = std::max(inner.Left, outer.Left);
  const int top = std::max(inner.Top, outer.Top);
  const int right = std::min(inner.Left + inner.Width, outer.Left + outer.Width);
  const int bottom = std::min(inner.Top + inner.Height, outer.Top + outer.Height);
  // Rectangles that merely touch at an edge count as not meeting.
  if (right <= left || bottom <= top) return {0, 0, 0, 0};
  return {left - inner.Left, top - inner.Top, right - left, bottom - top};
}

}  // namespace

std::vector<TAnimStep> AnimShowSteps(const TBounds& place, int Duration, std::uint32_t Flags) {
  // Both divisions round down: 200 ms gives 13 steps, and a width of 300 moves 23 per step, 299 in
  // all. The final Place in AnimShowForm makes up the missing pixel.
  const int n = std::max(1, Duration / kAnimStepMs);
  const int dx = place.Width / n, dy = place.Height / n;
  // The motion's direction on each axis.
  int sx = 0, sy = 0;
  // When both flags of an axis are set, the negative one wins, as it is tested last.
  if ((Flags & AW_HOR_POSITIVE) != 0) sx = 1;
  if ((Flags & AW_HOR_NEGATIVE) != 0) sx = -1;
  if ((Flags & AW_VER_POSITIVE) != 0) sy = 1;
  if ((Flags & AW_VER_NEGATIVE) != 0) sy = -1;
  const bool hide = (Flags & AW_HIDE) != 0;
  TBounds window = place;
  if (!hide) {
    window.Left -= sx * place.Width;
    window.Top -= sy * place.Height;
  }
  std::vector<TAnimStep> steps;
  steps.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    window.Left += sx * dx;
    window.Top += sy * dy;
    steps.push_back({window, Inside(window, place)});
  }
  return steps;
}

void AnimShowForm(IAnimForm* Form, int Duration, std::uint32_t Flags) {
  if (Form == nullptr) return;
  const TBounds place = Form->Bounds();
  const bool hide = (Flags & AW_HIDE) != 0;
  const std::vector<TAnimStep> steps = AnimShowSteps(place, Duration, Flags);
  if (!hide) {
    // The empty region comes before SetShown, so the window does not flash up whole before the
    // first step.
    Form->SetRegion(TBounds{0, 0, 0, 0});
    if (!steps.empty()) Form->Place(steps.front().window);
    Form->SetShown(true);
  }
  for (const TAnimStep& step : steps) {
    Form->Place(step.window);
    Form->SetRegion(step.visible);
    Form->Redraw();
    Clock().Sleep(std::chrono::milliseconds(kAnimStepMs));
  }
  if (hide) {
    // Hidden before it is moved back, so the return to its place is not seen.
    Form->SetShown(false);
    Form->Place(place);
    Form->SetRegion(std::nullopt);
    return;
  }
  Form->Place(place);
  Form->SetRegion(std::nullopt);
  Form->Redraw();
  if ((Flags & AW_ACTIVATE) != 0) Form->Activate();
}

}  // namespace vexil
