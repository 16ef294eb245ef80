#pragma once

#include <functional>
#include <optional>

namespace vexil {

enum TWinRectPos {
  wrpDef,
  wrpTopLeft,
  wrpTop,
  wrpTopRight,
  wrpRight,
  wrpBottomRight,
  wrpBottom,
  wrpBottomLeft,
  wrpLeft
};
enum TAlign { alNone, alTop, alBottom, alLeft, alRight };

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

// The desktop as the window layer sees it: the whole screen, the part that
// windows may use (without the panels), and where the tray icon shows when
// the desktop says so.
struct TScreenGeometry {
  TRect screen;
  TRect workArea;
  std::optional<TRect> trayIcon;
};
using TScreenGeometrySource = std::function<std::optional<TScreenGeometry>()>;
// Installed by the window layer; nothing installed means no screen.
void SetScreenGeometrySource(TScreenGeometrySource source);
// The desktop as the installed source gives it; nothing without one.
std::optional<TScreenGeometry> ScreenGeometry();

// A window to be placed: its size, and a move that fixes its position.
class IPlacedForm {
 public:
  virtual ~IPlacedForm() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void MoveTo(int left, int top) = 0;
};

namespace TLocalProc {

// The panel: the widest strip of the screen outside the work area; nothing
// when the work area is the whole screen.
std::optional<TRect> TaskbarRect(const TScreenGeometry& geometry);
// The notification area: the tray icon where known, else the far end (right
// or bottom) of the panel.
std::optional<TRect> TrayAreaRect(const TScreenGeometry& geometry);
// The screen edge that holds the panel.
TAlign TaskbarPosOf(const std::optional<TRect>& taskbar, int screenWidth, int screenHeight);
TAlign GetTaskbarPos();

// Places the form at a corner or edge of the work area (nothing moves with
// ACalcOnly or for wrpDef); the position, wrpDef without a form or on failure.
TWinRectPos AdjustPos(IPlacedForm* AForm, TWinRectPos APos, bool ACalcOnly);
// The corner or edge nearest to the notification area, then AdjustPos.
TWinRectPos TrayPosOf(const TRect& tray, const TRect& workArea);
TWinRectPos AdjustToTray(IPlacedForm* AForm, bool ACalcOnly);

}  // namespace TLocalProc
}  // namespace vexil
