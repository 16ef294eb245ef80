// The tray window's rules without a toolkit: the Share button's size, the
// row labels, the greeting, the status line's look and the placement beside
// the tray icon.
#include "app/tray/TrayWinLayout.h"

#include <gtest/gtest.h>

#include <optional>

namespace vexil::test {
namespace {

using namespace TTrayWinLayout;

TEST(TrayWinLayoutTest, TheShareButtonIsSeventyFiveWideForShortCaptionsElseTextPlus36) {
  struct Case {
    int textWidth;
    TBounds expected;
  } cases[] = {
      {10, {270 - 75 - 7, 7, 75, 25}},    {38, {270 - 75 - 7, 7, 75, 25}},
      {39, {270 - 75 - 7, 7, 75, 25}},    {40, {270 - 76 - 7, 7, 76, 25}},
      {120, {270 - 156 - 7, 7, 156, 25}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShareButton(270, 40, c.textWidth), c.expected) << c.textWidth;
  }
  EXPECT_EQ(ShareButton(270, 41, 10).Top, 8) << "centred, rounded down";
}

TEST(TrayWinLayoutTest, RowLabelsShareTheRowHeightInThreeGapsRightOfTheIcon) {
  const TRowLabels r = RowLabels(4, 32, 40, 14, 12);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.titleTop, 4);
  EXPECT_EQ(r.descriptionTop, 4 + 14 + 4);
}

TEST(TrayWinLayoutTest, TheGreetingAndTheNameAreCentredTogether) {
  const TNiceDay alone = NiceDay(100, 16, 60, true);
  EXPECT_EQ(alone.greetingLeft, (270 - 100) / 2);
  EXPECT_EQ(alone.top, (165 - 16) / 2);
  const TNiceDay named = NiceDay(100, 16, 61, false);
  EXPECT_EQ(named.greetingLeft, (270 - 161) / 2);
  EXPECT_EQ(named.nameLeft, named.greetingLeft + 100);
  EXPECT_EQ(named.top, alone.top);
}

TEST(TrayWinLayoutTest, OnlyErrorAndTransferLinesAreClickableAndBusyAnimatesAllButNone) {
  using I = TTrayWinStatusIcon;
  using P = TStatusPicture;
  using C = TStatusClick;
  struct Case {
    I icon;
    bool busy;
    P picture;
    C click;
  } cases[] = {
      {I::siError, false, P::spError, C::scErrors},
      {I::siError, true, P::spAnimated, C::scErrors},
      {I::siProcess, false, P::spAnimated, C::scTransfers},
      {I::siProcess, true, P::spAnimated, C::scTransfers},
      {I::siPaused, false, P::spPaused, C::scNone},
      {I::siPaused, true, P::spAnimated, C::scNone},
      {I::siOK, false, P::spOK, C::scNone},
      {I::siOK, true, P::spAnimated, C::scNone},
  };
  for (const Case& c : cases) {
    const TStatusLook look = StatusLook({"Synced", c.icon}, c.busy);
    EXPECT_TRUE(look.visible);
    EXPECT_EQ(look.picture, c.picture) << static_cast<int>(c.icon) << " busy " << c.busy;
    EXPECT_EQ(look.click, c.click) << static_cast<int>(c.icon);
  }
  EXPECT_FALSE(StatusLook({"", I::siError}, false).visible) << "no text, no line";
}

// A 1920 x 1080 screen; the window (320 x 195) in the corner next to the
// notification area, its tray-menu button's centre at (295, 170).
TEST(TrayWinLayoutTest, ThePointerNearTheWindowGetsTheMenuButtonUnderItInsideTheWorkArea) {
  constexpr int bx = 295, by = 170;
  const auto at = [](int x, int y) { return TRect{x - 1, y - 1, x + 1, y + 1}; };
  const auto window = [](int x, int y) { return TRect{x, y, x + 320, y + 195}; };
  struct Case {
    const char* name;
    TAlign edge;
    TRect work;
    TRect window;
    TRect click;
    bool horizontal, vertical;
    std::optional<int> left, top;
  } cases[] = {
      // Bottom panel: the pointer 300 px left of the corner moves the window
      // left so that the button is under it; the vertical shift would leave
      // the work area and is dropped.
      {"bottom",
       alBottom,
       {0, 0, 1920, 1040},
       window(1600, 845),
       at(1500, 1060),
       true,
       true,
       1499 - bx,
       std::nullopt},
      // The pointer far from the window: nothing moves.
      {"bottom far",
       alBottom,
       {0, 0, 1920, 1040},
       window(1600, 845),
       at(200, 1060),
       false,
       true,
       std::nullopt,
       std::nullopt},
      // A shift that would push the window past the right edge is dropped.
      {"bottom edge",
       alBottom,
       {0, 0, 1920, 1040},
       window(1600, 845),
       at(1900, 1060),
       true,
       true,
       std::nullopt,
       std::nullopt},
      // Top panel: the window hangs below it; moving it up would leave the
      // work area.
      {"top",
       alTop,
       {0, 40, 1920, 1080},
       window(1600, 40),
       at(1500, 20),
       true,
       true,
       1499 - bx,
       std::nullopt},
      // Left panel: the window beside it, the pointer above its button.
      {"left",
       alLeft,
       {60, 0, 1920, 1080},
       window(60, 885),
       at(30, 700),
       true,
       true,
       std::nullopt,
       699 - by},
      // Right panel.
      {"right",
       alRight,
       {0, 0, 1860, 1080},
       window(1540, 885),
       at(1890, 700),
       true,
       true,
       std::nullopt,
       699 - by},
      {"no panel",
       alNone,
       {0, 0, 1920, 1080},
       window(1600, 885),
       at(1700, 1000),
       false,
       false,
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    const TTrayAlign a = AlignToTray(c.window, c.edge, c.click, bx, by, c.work);
    EXPECT_EQ(a.horizontal, c.horizontal) << c.name;
    EXPECT_EQ(a.vertical, c.vertical) << c.name;
    EXPECT_EQ(a.left, c.left) << c.name;
    EXPECT_EQ(a.top, c.top) << c.name;
  }
}

}  // namespace
}  // namespace vexil::test
