#pragma once

#include <optional>

#include "foundation/LocalProcPlacement.h"
#include "foundation/MyObjects.h"
#include "foundation/MyProcWindows.h"

namespace vexil {

// The tray window's rules, without a toolkit: the sizes of its parts, where
// the row parts and the greeting go, what the status line shows, and where
// the window goes beside the tray icon.
namespace TTrayWinLayout {

inline constexpr int kClientWidth = 320;
inline constexpr int kClientHeight = 195;
inline constexpr int kCenterWidth = 270;
inline constexpr int kCenterHeight = 165;
inline constexpr int kRightWidth = 50;
inline constexpr int kStatusHeight = 30;
inline constexpr int kShareHeight = 25;
// Texts are cut this much short of their room.
inline constexpr int kTextMargin = 5;

// The Share button of a row: 25 high, centred vertically, its right gap
// equal to its top; its text width + 36 wide when the text is at least
// 39 px wide, else 75.
TBounds ShareButton(int rowWidth, int rowHeight, int captionWidth);

// The two labels of a row right of its file-type picture, the row's
// height shared out in three equal gaps.
struct TRowLabels {
  int left = 0, titleTop = 0, descriptionTop = 0;
};
TRowLabels RowLabels(int iconLeft, int iconWidth, int rowHeight, int titleHeight,
                     int descriptionHeight);

// The greeting and the name beside it, centred together in the centre
// panel (the name counts only when it has a caption).
struct TNiceDay {
  int greetingLeft = 0, top = 0, nameLeft = 0;
};
TNiceDay NiceDay(int greetingWidth, int greetingHeight, int nameWidth, bool nameEmpty);

// What the status line shows for a status while the program is busy or
// not, and what a click on it runs.
enum class TStatusPicture { spAnimated, spError, spPaused, spOK };
enum class TStatusClick { scNone, scErrors, scTransfers };
struct TStatusLook {
  bool visible = false;  // a text to show
  TStatusPicture picture = TStatusPicture::spOK;
  TStatusClick click = TStatusClick::scNone;
};
TStatusLook StatusLook(const TTrayWinStatus& Status, bool Busy);

// Where the window goes once the placement rules put it in the corner or
// at the edge next to the notification area (`window`, screen
// coordinates): with the pointer (the click rectangle) near the window
// along the panel, the tray-menu button (its centre at `button`, window
// coordinates) comes under the pointer. A coordinate is given only when
// the window stays inside the work area that way.
struct TTrayAlign {
  bool horizontal = false, vertical = false;
  std::optional<int> left, top;
};
TTrayAlign AlignToTray(const TRect& window, TAlign trayPos, const TRect& click, int buttonX,
                       int buttonY, const TRect& workArea);

}  // namespace TTrayWinLayout
}  // namespace vexil
