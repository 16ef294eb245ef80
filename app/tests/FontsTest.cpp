// The program's font set: the eleven fonts at several screen densities, the
// toolkit's view of them, the factory and a failing set-up.
#include <string>

#include <gtest/gtest.h>

#include "app/forms/Fonts.h"
#include "app/forms/QtFonts.h"
#include "foundation/tests/ControllerTestSupport.h"

namespace vexil::test {
namespace {

using TFontOf = const TFont& (IFonts::*)() const;

// One expected font of the set. An empty face stands for the application's default family, and
// heights[d] belongs to the density kDensities[d], so the two arrays must keep the same order.
struct TFontRow {
  const char* name;
  // A pointer to the IFonts accessor lets one loop call each getter of the table; it is applied to
  // a TMyFonts through its base interface.
  TFontOf font;
  const char* face;
  bool bold;
  TFontColor color;
  int heights[4];  // at 96, 120, 144 and 192 dots per inch
};

// Heights of the point size at the density, divided by dpi / 96 and
// rounded half to even: 10 pt at 120 dpi is -17, / 1.25 gives -14; 8 pt at
// 192 dpi is -21, / 2 gives -10.
const TFontRow kRows[] = {
    {"controlFont", &IFonts::controlFont, "", false, {100, 100, 100}, {-13, -14, -13, -14}},
    {"textFont", &IFonts::textFont, "", false, {100, 100, 100}, {-12, -12, -12, -12}},
    {"boldTextFont", &IFonts::boldTextFont, "", true, {100, 100, 100}, {-12, -12, -12, -12}},
    {"headerFont", &IFonts::headerFont, "Arial", true, {60, 60, 60}, {-17, -18, -17, -18}},
    {"wizardTextFont", &IFonts::wizardTextFont, "", false, {100, 100, 100}, {-13, -14, -13, -14}},
    {"smallSysFont", &IFonts::smallSysFont, "", false, {151, 166, 187}, {-11, -9, -7, -6}},
    {"boldSmallSysFont", &IFonts::boldSmallSysFont, "", true, {151, 166, 187}, {-11, -9, -7, -6}},
    {"boldControlFont", &IFonts::boldControlFont, "", true, {120, 120, 120}, {-13, -14, -13, -14}},
    {"processFont", &IFonts::processFont, "Arial", true, {70, 70, 70}, {-11, -10, -11, -10}},
    {"loginButton", &IFonts::loginButton, "", false, {50, 50, 50}, {-13, -14, -13, -14}},
    {"errorFont", &IFonts::errorFont, "", true, {255, 0, 0}, {-11, -10, -11, -10}},
};
const double kDensities[] = {96, 120, 144, 192};

TEST(Fonts, TheElevenFontsKeepTheirHeightAt96DotsPerInch) {
  for (int d = 0; d < 4; ++d) {
    const TMyFonts fonts(kDensities[d]);
    // PixPerInch is the ratio to 96 and not the density itself: 120 gives 1.25.
    EXPECT_DOUBLE_EQ(fonts.PixPerInch(), kDensities[d] / 96);
    for (const TFontRow& row : kRows) {
      const TFont& font = (fonts.*row.font)();
      // Names the row and density in a failure message, since the checks below run once for each
      // pair of them.
      SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(kDensities[d]));
      EXPECT_EQ(font.Height(), row.heights[d]);
      EXPECT_EQ(font.Name, row.face);
      EXPECT_EQ(font.Style.Contains(fsBold), row.bold);
      EXPECT_FALSE(font.Style.Contains(fsItalic));
      EXPECT_EQ(font.Color, row.color);
    }
  }
}

// -21 / 2 is -10.5 and goes to -10, while -27 / 2 is -13.5 and goes to -14; rounding halves away
// from zero would give -11 for the first. -17 / 1.25 is -13.6, no half, and a ratio of 1 changes
// nothing.
TEST(Fonts, ScalingRoundsHalvesToEven) {
  EXPECT_EQ(TMyFonts::ScaledHeight(-21, 2.0), -10);
  EXPECT_EQ(TMyFonts::ScaledHeight(-27, 2.0), -14);
  EXPECT_EQ(TMyFonts::ScaledHeight(-17, 1.25), -14);
  EXPECT_EQ(TMyFonts::ScaledHeight(-13, 1.0), -13);
}

// The addresses are compared because the values cannot tell these two fonts apart: controlFont and
// wizardTextFont have equal rows in kRows. Repeated calls must return a reference to the same
// object.
TEST(Fonts, EachFontIsTheSetsOwnObject) {
  const TMyFonts fonts(96);
  const IFonts& set = fonts;
  EXPECT_EQ(&set.controlFont(), &set.controlFont());
  EXPECT_NE(&set.controlFont(), &set.wizardTextFont()) << "a copy, not the same font";
}

TEST(Fonts, TheToolkitDrawsTheFaceSizeAndStyle) {
  const TMyFonts fonts(96);
  const QFont header = ToQFont(fonts.headerFont());
  EXPECT_EQ(header.family(), "Arial");
  // The negative height -17 becomes a positive pixel size. Qt reports -1 here for a font whose
  // size was set in points, so this also shows that pixels were used.
  EXPECT_EQ(header.pixelSize(), 17);
  EXPECT_TRUE(header.bold());
  const QFont control = ToQFont(fonts.controlFont());
  EXPECT_EQ(control.family(), QFont().family()) << "the application's default family";
  EXPECT_EQ(control.pixelSize(), 13);
  EXPECT_FALSE(control.bold());
  EXPECT_EQ(ToQColor(fonts.errorFont().Color), QColor(255, 0, 0));
}

TEST(Fonts, SizeAndHeightAreTwoViewsOfOneValue) {
  // At 120 dots per inch 10 points are 10 * 120 / 72 = 16.7 pixels, hence -17; the other way, a
  // height of -20 is 20 * 72 / 120 = 12 points.
  TFont font(120);
  EXPECT_EQ(font.Size(), TFont::kDefaultSize);
  EXPECT_EQ(font.Height(), -13);
  font.SetSize(10);
  EXPECT_EQ(font.Height(), -17);
  font.SetHeight(-20);
  EXPECT_EQ(font.Size(), 12);
}

class FontSetTest : public ControllerTest {};

// The constructor must not let the failure out: the object stays usable, its fonts keep the height
// of a fresh TFont, and the log gets one line.
TEST_F(FontSetTest, AFailingSetUpIsLoggedAndStillGivesTheSet) {
  const TMyFonts fonts(0);  // no density to scale by
  EXPECT_EQ(fonts.textFont().Height(), TFont(96).Height()) << "not set up: the default";
  EXPECT_EQ(CountContaining(LoggedLines(), "TMyFonts.Create"), 1);
}

// With no maker bound the factory returns null and logs it. The final count of 1 shows that the
// later, successful calls add no such line. `first` stays alive during the comparison, so the
// second set cannot reuse its address.
TEST_F(FontSetTest, EveryCallOfTheFactoryMakesANewSet) {
  EXPECT_FALSE(controller.CreateFontsInstance());
  controller.FontSets.Bind([] { return std::make_shared<TMyFonts>(96); });
  const auto first = controller.CreateFontsInstance();
  ASSERT_TRUE(first);
  EXPECT_NE(controller.CreateFontsInstance(), first);
  EXPECT_TRUE(dynamic_cast<TMyFonts*>(first.get()));
  EXPECT_EQ(CountContaining(LoggedLines(), "Interface 'IFont' not supported"), 1);
}

}  // namespace
}  // namespace vexil::test
