#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/MyProcWindows.h"

namespace vexil {

// The flags of the animated show (the values of the classic window
// animation): the direction of the motion, hide instead of show, focus at
// the end of a show; every effect is a slide.
inline constexpr std::uint32_t AW_HOR_POSITIVE = 0x1;
inline constexpr std::uint32_t AW_HOR_NEGATIVE = 0x2;
inline constexpr std::uint32_t AW_VER_POSITIVE = 0x4;
inline constexpr std::uint32_t AW_VER_NEGATIVE = 0x8;
inline constexpr std::uint32_t AW_HIDE = 0x10000;
inline constexpr std::uint32_t AW_ACTIVATE = 0x20000;
inline constexpr std::uint32_t AW_SLIDE = 0x40000;
inline constexpr std::uint32_t AW_BLEND = 0x80000;

// The pause after each step.
inline constexpr int kAnimStepMs = 15;

// One step of the animation: where the window is (screen coordinates) and
// the part of it that shows (window coordinates).
struct TAnimStep {
  TBounds window;
  TBounds visible;
  bool operator==(const TAnimStep&) const = default;
};

// The steps of a show of a window whose final place is `place`, or of a hide
// from there (AW_HIDE): Duration div 15 steps (at least one), each moving
// the window by its width (height) div that count in the flags' direction;
// a show starts one width (height) beyond its place on the side the motion
// comes from and shows the part inside its final place, a hide shows the
// part still inside its starting place. The final placement is no step.
std::vector<TAnimStep> AnimShowSteps(const TBounds& place, int Duration, std::uint32_t Flags);

// A window as the animation moves it. Main thread.
class IAnimForm {
 public:
  virtual ~IAnimForm() = default;
  virtual TBounds Bounds() = 0;
  // Moves it without activating it or changing the order of the windows.
  virtual void Place(const TBounds& Value) = 0;
  // Only that part shows; none shows all of it.
  virtual void SetRegion(const std::optional<TBounds>& Visible) = 0;
  virtual void SetShown(bool Value) = 0;
  virtual void Redraw() = 0;
  virtual void Activate() = 0;
};

// Shows or hides the window with the steps above, pausing 15 ms (program
// clock) after each; at the end of a show the window stands at its place
// with all of it shown (focused with AW_ACTIVATE), at the end of a hide it
// is hidden and back at its place. Nothing for nil.
void AnimShowForm(IAnimForm* Form, int Duration, std::uint32_t Flags);

}  // namespace vexil
