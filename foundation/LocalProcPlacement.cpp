/*
 * Finds where the desktop panel and its notification area lie, and moves a window to a corner or
 * edge of the work area. The geometry comes from one installed source held in gSource, which is
 * asked again on each call. For tray placement the data runs from the panel strip to the tray
 * rectangle, then to a position name, and last to the move of the form.
 */
#include "foundation/LocalProcPlacement.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Seam.h"

namespace vexil {
namespace {

Seam<TScreenGeometrySource> gSource("ScreenGeometrySource");

std::optional<TScreenGeometry> Geometry() {
  const TScreenGeometrySource source = gSource.Get();
  return source ? source() : std::nullopt;
}

}  // namespace

void SetScreenGeometrySource(TScreenGeometrySource source) {
  gSource.Set(std::move(source));
}

std::optional<TScreenGeometry> ScreenGeometry() {
  return Geometry();
}

namespace TLocalProc {

std::optional<TRect> TaskbarRect(const TScreenGeometry& g) {
  const TRect& s = g.screen;
  const TRect& w = g.workArea;
  const TRect strips[] = {
      {s.Left, s.Top, s.Right, w.Top},        // above
      {s.Left, w.Bottom, s.Right, s.Bottom},  // below
      {s.Left, s.Top, w.Left, s.Bottom},      // left
      {w.Right, s.Top, s.Right, s.Bottom},    // right
  };
  std::optional<TRect> widest;
  for (const TRect& strip : strips) {
    // Only a larger area replaces the strip kept so far, so the first wins a tie. On a 1920 x 1080
    // screen whose work area ends at 1040, the strip below has 1920 x 40 = 76800 and the others
    // are empty.
    const long area = static_cast<long>(strip.Width()) * strip.Height();
    if (strip.Width() > 0 && strip.Height() > 0 &&
        (!widest || area > static_cast<long>(widest->Width()) * widest->Height())) {
      widest = strip;
    }
  }
  return widest;
}

std::optional<TRect> TrayAreaRect(const TScreenGeometry& g) {
  if (g.trayIcon) return g.trayIcon;
  const auto bar = TaskbarRect(g);
  if (!bar) return std::nullopt;
  // The area taken is a square as thick as the panel: {0, 1040, 1920, 1080} gives {1880, 1040,
  // 1920, 1080}.
  if (bar->Width() >= bar->Height()) {
    return TRect{bar->Right - bar->Height(), bar->Top, bar->Right, bar->Bottom};
  }
  return TRect{bar->Left, bar->Bottom - bar->Width(), bar->Right, bar->Bottom};
}

TAlign TaskbarPosOf(const std::optional<TRect>& taskbar, int W, int H) {
  if (!taskbar) return alNone;
  const TRect& r = *taskbar;
  // The panel must reach three screen edges, each with one pixel of slack. A rectangle that covers
  // the whole screen passes every test, so the order makes it alTop.
  if (r.Left <= 1 && r.Top <= 1 && r.Right >= W - 1) return alTop;
  if (r.Left <= 1 && r.Top <= 1 && r.Bottom >= H - 1) return alLeft;
  if (r.Left <= 1 && r.Right >= W - 1 && r.Bottom >= H - 1) return alBottom;
  if (r.Top <= 1 && r.Right >= W - 1 && r.Bottom >= H - 1) return alRight;
  return alNone;
}

TAlign GetTaskbarPos() {
  return CatchAndLog("TLocalProc.GetTaskbarPos", alNone, [] {
    const auto g = Geometry();
    return g ? TaskbarPosOf(TaskbarRect(*g), g->screen.Width(), g->screen.Height()) : alNone;
  });
}

TWinRectPos AdjustPos(IPlacedForm* AForm, TWinRectPos APos, bool ACalcOnly) {
  // ACalcOnly answers before the form is looked at, so a nil form is accepted in that mode.
  if (ACalcOnly) return APos;
  if (!AForm) return wrpDef;
  return CatchAndLog("TLocalProc.AdjustPos", wrpDef, [&] {
    if (APos == wrpDef) return APos;
    const auto g = Geometry();
    if (!g) throw TMyException("No screen to place the window on");
    const TRect& wa = g->workArea;
    const int w = AForm->Width(), h = AForm->Height();
    const int centreX = (wa.Right - wa.Left - w) / 2, centreY = (wa.Bottom - wa.Top - h) / 2;
    struct TSpot {
      int left, top;
    };
    // Indexed by TWinRectPos: the rows must keep the order of its enumerators.
    const TSpot spots[] = {
        {0, 0},  // wrpDef: not used
        {wa.Left, wa.Top},
        {centreX, wa.Top},
        {wa.Right - w, wa.Top},
        {wa.Right - w, centreY},
        {wa.Right - w, wa.Bottom - h},
        {centreX, wa.Bottom - h},
        {wa.Left, wa.Bottom - h},
        {wa.Left, centreY},
    };
    AForm->MoveTo(spots[APos].left, spots[APos].top);
    return APos;
  });
}

TWinRectPos TrayPosOf(const TRect& r, const TRect& wa) {
  const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  // A third of the shorter side counts as near. With a work area of 1920 x 1040 that is 346, so
  // the tray {1880, 1040, 1920, 1080} is 40 from the bottom and 0 from the right: wrpBottomRight.
  const int t = std::min((wa.Bottom - wa.Top) / 3, (wa.Right - wa.Left) / 3);
  const auto near = [t](int a, int b) { return std::abs(a - b) <= t; };
  const auto along = [&](TWinRectPos first, TWinRectPos middle, TWinRectPos last) {
    if (near(r.Left, wa.Left)) return first;
    if (near(cx, (wa.Right + wa.Left) / 2)) return middle;
    if (near(r.Right, wa.Right)) return last;
    return wrpDef;
  };
  if (near(r.Top, wa.Top)) return along(wrpTopLeft, wrpTop, wrpTopRight);
  if (near(r.Bottom, wa.Bottom)) return along(wrpBottomLeft, wrpBottom, wrpBottomRight);
  if (near(cy, (wa.Bottom + wa.Top) / 2)) {
    if (near(r.Left, wa.Left)) return wrpLeft;
    if (near(r.Right, wa.Right)) return wrpRight;
  }
  return wrpDef;
}

TWinRectPos AdjustToTray(IPlacedForm* AForm, bool ACalcOnly) {
  return CatchAndLog("TLocalProc.AdjustToTray", wrpDef, [&] {
    const auto g = Geometry();
    const auto tray = g ? TrayAreaRect(*g) : std::nullopt;
    if (!tray) return wrpDef;
    const TWinRectPos pos = TrayPosOf(*tray, g->workArea);
    return pos == wrpDef ? wrpDef : AdjustPos(AForm, pos, ACalcOnly);
  });
}

}  // namespace TLocalProc
}  // namespace vexil
