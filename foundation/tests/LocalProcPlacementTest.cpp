/*
 * Checks where a window is put against the work area and how the panel's edge and the tray's side
 * are worked out. The fixture feeds TLocalProc a made-up screen through SetScreenGeometrySource,
 * Screen changes it between cases, and FakeForm records where it was moved. Coordinates are pixels
 * on a 1920 by 1080 screen.
 */
#include "foundation/LocalProcPlacement.h"

#include "foundation/tests/LocalProcTestSupport.h"

namespace vexil {
namespace {

// Has a fixed size of 300 by 200, from which the expected positions follow. The moves counter
// shows that a call left the form alone, which the position by itself could not.
class FakeForm : public IPlacedForm {
 public:
  int Width() const override { return 300; }
  int Height() const override { return 200; }
  void MoveTo(int l, int t) override {
    left = l;
    top = t;
    ++moves;
  }
  int left = -1, top = -1, moves = 0;
};

class PlacementTest : public test::LocalProcTest {
 protected:
  PlacementTest() {
    SetScreenGeometrySource([this] { return geometry; });
  }
  // The source reads a member of this fixture, so it must be removed before the fixture is gone.
  ~PlacementTest() override { SetScreenGeometrySource(nullptr); }
  void Screen(TRect workArea, std::optional<TRect> tray = std::nullopt) {
    geometry = TScreenGeometry{{0, 0, 1920, 1080}, workArea, tray};
  }
  // Empty means that no screen geometry can be had, which the tests use as the failure case.
  std::optional<TScreenGeometry> geometry;
  FakeForm form;
};

TEST_F(PlacementTest, CornersAndEdgesOfTheWorkArea) {
  Screen({0, 0, 1920, 1040});
  struct Case {
    TWinRectPos pos;
    int left, top;
  };
  // The right edge is 1920 - 300 = 1620 and the bottom 1040 - 200 = 840; the centres are half of
  // each, 810 and 420.
  const Case cases[] = {
      {wrpTopLeft, 0, 0},          {wrpTop, 810, 0},
      {wrpTopRight, 1620, 0},      {wrpRight, 1620, 420},
      {wrpBottomRight, 1620, 840}, {wrpBottom, 810, 840},
      {wrpBottomLeft, 0, 840},     {wrpLeft, 0, 420},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TLocalProc::AdjustPos(&form, c.pos, false), c.pos);
    EXPECT_EQ(form.left, c.left) << c.pos;
    EXPECT_EQ(form.top, c.top) << c.pos;
  }
  // A work area that starts right of a left panel: the centre counts from 0.
  Screen({64, 0, 1920, 1080});
  TLocalProc::AdjustPos(&form, wrpTop, false);
  // The work area is 1920 - 64 = 1856 wide and (1856 - 300) / 2 = 778; the 64 is not added.
  EXPECT_EQ(form.left, 778);

  form.moves = 0;
  // With the last argument true the call only answers the position and moves nothing, which is why
  // a null form is accepted that way and gives wrpDef otherwise.
  EXPECT_EQ(TLocalProc::AdjustPos(&form, wrpBottom, true), wrpBottom);
  EXPECT_EQ(TLocalProc::AdjustPos(&form, wrpDef, false), wrpDef);
  EXPECT_EQ(TLocalProc::AdjustPos(nullptr, wrpTop, false), wrpDef);
  EXPECT_EQ(TLocalProc::AdjustPos(nullptr, wrpTop, true), wrpTop);
  EXPECT_EQ(form.moves, 0);
  geometry.reset();
  EXPECT_EQ(TLocalProc::AdjustPos(&form, wrpTop, false), wrpDef);
  EXPECT_EQ(CountContaining(LoggedLines(), "TLocalProc.AdjustPos"), 1);
}

TEST_F(PlacementTest, PanelEdgeAndTraySideFromScreenAndWorkArea) {
  struct Case {
    const char* name;
    TRect workArea;
    std::optional<TRect> tray;
    TAlign bar;
    TWinRectPos pos;
  };
  // Without a tray icon the right end of a top or bottom panel is taken, and the lower end of a
  // side panel. With one, its place along the panel decides: 944 to 976 has its centre at 960,
  // half of 1920, and so gives wrpTop. An icon away from the edges gives wrpDef even though the
  // panel is found.
  const Case cases[] = {
      {"bottom panel", {0, 0, 1920, 1040}, std::nullopt, alBottom, wrpBottomRight},
      {"top panel", {0, 32, 1920, 1080}, std::nullopt, alTop, wrpTopRight},
      {"left panel", {64, 0, 1920, 1080}, std::nullopt, alLeft, wrpBottomLeft},
      {"right panel", {0, 0, 1856, 1080}, std::nullopt, alRight, wrpBottomRight},
      {"no panel", {0, 0, 1920, 1080}, std::nullopt, alNone, wrpDef},
      {"top panel, tray icon left", {0, 32, 1920, 1080}, TRect{8, 0, 40, 32}, alTop, wrpTopLeft},
      {"top panel, tray icon centre", {0, 32, 1920, 1080}, TRect{944, 0, 976, 32}, alTop, wrpTop},
      {"left panel, icon at the middle",
       {64, 0, 1920, 1080},
       TRect{0, 520, 64, 560},
       alLeft,
       wrpLeft},
      {"icon in the middle of the screen",
       {0, 0, 1920, 1040},
       TRect{900, 500, 932, 532},
       alBottom,
       wrpDef},
  };
  for (const auto& c : cases) {
    Screen(c.workArea, c.tray);
    EXPECT_EQ(TLocalProc::GetTaskbarPos(), c.bar) << c.name;
    form.moves = 0;
    EXPECT_EQ(TLocalProc::AdjustToTray(&form, true), c.pos) << c.name;
    EXPECT_EQ(form.moves, 0) << c.name;
  }
  Screen({0, 0, 1920, 1040});
  EXPECT_EQ(TLocalProc::AdjustToTray(&form, false), wrpBottomRight);
  EXPECT_EQ(form.left, 1620);
  EXPECT_EQ(form.top, 840);
  geometry.reset();
  EXPECT_EQ(TLocalProc::AdjustToTray(&form, false), wrpDef);
  EXPECT_EQ(TLocalProc::GetTaskbarPos(), alNone);
}

TEST(TaskbarPos, RulesInTheirOrder) {
  // This rectangle touches all four edges, so the answer shows that the top rule comes first.
  EXPECT_EQ(TLocalProc::TaskbarPosOf(TRect{0, 0, 1920, 1080}, 1920, 1080), alTop);  // whole screen
  // One pixel short of the edges still counts as touching them.
  EXPECT_EQ(TLocalProc::TaskbarPosOf(TRect{1, 1, 1919, 40}, 1920, 1080), alTop);
  EXPECT_EQ(TLocalProc::TaskbarPosOf(TRect{0, 0, 60, 1079}, 1920, 1080), alLeft);
  EXPECT_EQ(TLocalProc::TaskbarPosOf(TRect{0, 1040, 1920, 1080}, 1920, 1080), alBottom);
  EXPECT_EQ(TLocalProc::TaskbarPosOf(TRect{1860, 0, 1920, 1080}, 1920, 1080), alRight);
  // It lies at the bottom but runs only from 100 to 1900, and a strip that does not span the
  // screen belongs to no edge.
  EXPECT_EQ(TLocalProc::TaskbarPosOf(TRect{100, 1040, 1900, 1080}, 1920, 1080), alNone);
  EXPECT_EQ(TLocalProc::TaskbarPosOf(std::nullopt, 1920, 1080), alNone);
}

}  // namespace
}  // namespace vexil
