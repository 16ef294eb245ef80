// The picture button's and check box's rules, without a display.
#include <string>

#include <gtest/gtest.h>

#include "app/controls/PNGButtonRules.h"

namespace vexil::test {
namespace {

using BP = TButtonPicture;

// The rows fix an order of choice. Disabled wins first, whether it comes from enabled being false
// or from the state bsDisabled. Then comes down, from the latch or from bsPressed, then hot, then
// up. Only the disabled choice falls back, to the up picture; any other choice whose picture is
// missing gives bpNone, as hot with upOnly does.
TEST(PNGButtonRules, APictureIsChosenByStateWithOnlyTheDisabledOneFallingBack) {
  const TButtonPictures all{true, true, true, true};
  // The first flag stands for the up picture, as this set and noUp show.
  const TButtonPictures upOnly{true, false, false, false};
  const TButtonPictures noUp{false, true, true, true};
  struct TCase {
    const char* name;
    // Passed apart from statBtn because either one can disable the button: the row "disabled
    // state" has enabled true and still expects bpDisable.
    bool enabled, down;
    int statBtn;
    TButtonPictures has;
    BP expected;
  } cases[] = {
      {"normal", true, false, bsNormal, all, BP::bpUp},
      {"hot", true, false, bsHot, all, BP::bpHot},
      {"pressed", true, false, bsPressed, all, BP::bpDown},
      {"disabled state", true, false, bsDisabled, all, BP::bpDisable},
      {"not enabled", false, false, bsNormal, all, BP::bpDisable},
      {"not enabled and down", false, true, bsNormal, all, BP::bpDisable},
      {"disabled falls back to up", false, false, bsDisabled, upOnly, BP::bpUp},
      {"disabled state falls back to up", true, false, bsDisabled, upOnly, BP::bpUp},
      {"down latch while hot", true, true, bsHot, all, BP::bpDown},
      {"down latch while normal", true, true, bsNormal, all, BP::bpDown},
      {"no hot picture draws nothing", true, false, bsHot, upOnly, BP::bpNone},
      {"no down picture draws nothing", true, true, bsNormal, upOnly, BP::bpNone},
      {"no up picture draws nothing", true, false, bsNormal, noUp, BP::bpNone},
      {"disabled without both draws nothing", false, false, bsNormal, {}, BP::bpNone},
  };
  for (const TCase& c : cases) {
    // EXPECT with the row's name lets the remaining rows run after a failure and tells which one
    // failed.
    EXPECT_EQ(ChooseButtonPicture(c.enabled, c.down, c.statBtn, c.has), c.expected) << c.name;
  }
}

// Either of the first two flags is enough for pdFill, even with the third set, as in the second
// check. The third flag decides between stretching and the picture's own size only when both of
// the others are false.
TEST(PNGButtonRules, APictureFillsTheButtonUnlessItsSizeDiffersWithoutAutoSize) {
  EXPECT_EQ(ButtonPictureDraw(true, false, false), TPictureDraw::pdFill);
  EXPECT_EQ(ButtonPictureDraw(false, true, true), TPictureDraw::pdFill);
  EXPECT_EQ(ButtonPictureDraw(false, false, true), TPictureDraw::pdStretch);
  EXPECT_EQ(ButtonPictureDraw(false, false, false), TPictureDraw::pdOwnSize);
}

// Without offsets the centred caption starts at (75 - 30) div 2 = 22 and (25 - 13) div 2 = 6.
// Alignment changes x alone: left gives 0 and right gives 75 - 30 = 45, or 40 with the normal
// offset 5 taken from the right side. Pressing adds the down offsets last: 22 + 3 = 25 and 6 + 4 =
// 10.
TEST(PNGButtonRules, TheCaptionIsAlignedByTheNormalOffsetsAndShiftedOnlyWhilePressed) {
  // A 75 x 25 button with a 30 x 13 caption.
  struct TCase {
    const char* name;
    TAlignment alignment;
    // Switches the normal offsets only. The row "pressed" has it false and is still shifted by the
    // down offsets; with it true both add up, giving x = 5 + 3 = 8 and y = 6 + 2 + 4 = 12.
    bool inUse;
    int statBtn;
    TControlPoint expected;
  } cases[] = {
      {"centre", taCenter, false, bsNormal, {22, 6}},
      {"left", taLeftJustify, false, bsNormal, {0, 6}},
      {"right", taRightJustify, false, bsNormal, {45, 6}},
      // (75 - 30 - 5) div 2 + 5, and the normal y offset 2.
      {"centre with offsets", taCenter, true, bsNormal, {25, 8}},
      {"left with offsets", taLeftJustify, true, bsNormal, {5, 8}},
      {"right with offsets", taRightJustify, true, bsNormal, {40, 8}},
      {"pressed", taCenter, false, bsPressed, {25, 10}},
      {"pressed with offsets", taLeftJustify, true, bsPressed, {8, 12}},
      {"hot is not shifted", taCenter, false, bsHot, {22, 6}},
      {"disabled is not shifted", taCenter, false, bsDisabled, {22, 6}},
  };
  for (const TCase& c : cases) {
    TCaptionLayout layout;
    layout.alignment = c.alignment;
    layout.width = 75;
    layout.height = 25;
    layout.textWidth = 30;
    layout.textHeight = 13;
    layout.indentsNormInUse = c.inUse;
    // The four offsets are set for every row, so rows that expect no shift prove that the offsets
    // are ignored there. They all differ, so a mixed-up axis or state shows as a wrong number.
    layout.indentNormX = 5;
    layout.indentNormY = 2;
    layout.indentDownX = 3;
    layout.indentDownY = 4;
    layout.statBtn = c.statBtn;
    EXPECT_EQ(ButtonCaptionOrigin(layout), c.expected) << c.name;
  }
}

// A caption larger than its button gets a negative origin and hangs over on both sides. Rounding
// down instead would give -3 and -2 here, moving the text by a pixel each way.
TEST(PNGButtonRules, DivisionsOfTheCaptionTruncateTowardZero) {
  TCaptionLayout layout;
  layout.width = 20;
  layout.height = 10;
  layout.textWidth = 25;   // (20 - 25) div 2 = -2
  layout.textHeight = 13;  // (10 - 13) div 2 = -1
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ButtonCaptionOrigin(layout), (TControlPoint{-2, -1}));
}

// The state is looked at before the custom flag, so a disabled button has the disabled colour with
// the flag on or off. In the other states the flag chooses between the custom colour and the
// font's own.
TEST(PNGButtonRules, TheCaptionColourIsTheDisabledOneThenTheCustomOne) {
  EXPECT_EQ(ButtonCaptionColor(bsDisabled, true), TCaptionColor::ccDisabled);
  EXPECT_EQ(ButtonCaptionColor(bsDisabled, false), TCaptionColor::ccDisabled);
  EXPECT_EQ(ButtonCaptionColor(bsHot, true), TCaptionColor::ccCustom);
  EXPECT_EQ(ButtonCaptionColor(bsPressed, false), TCaptionColor::ccFont);
}

// The left and top insets follow width / 2 and the right and bottom ones (width - 1) / 2, with
// halves going to the even number. Width 1 gives 0.5, so 0 on the left; width 2 gives 1 on the
// left and 0.5, so 0, on the right; width 3 gives 1.5, so 2, and 1. Rounding halves up would move
// the border for widths 1 and 2.
TEST(PNGButtonRules, TheBorderRectangleRoundsItsInsetsHalfToEven) {
  struct TCase {
    int width;
    TControlRect rect;
    int firstPixel;  // of the pen on the rectangle's left edge
  } cases[] = {
      {1, {0, 0, 75, 25}, 0},
      {2, {1, 1, 75, 25}, 0},
      {3, {2, 2, 74, 24}, 1},
      {4, {2, 2, 73, 23}, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ButtonBorderRect(75, 25, c.width), c.rect) << c.width;
    // The first pixel agrees with left - width div 2: for width 3 that is 2 - 1 = 1, so column 0
    // stays free of the border.
    EXPECT_EQ(PenFirstPixel(c.rect.left, c.width), c.firstPixel) << c.width;
  }
  // Widths below one become one, and larger ones pass unchanged.
  EXPECT_EQ(ValidBorderWidth(0), 1);
  EXPECT_EQ(ValidBorderWidth(-4), 1);
  EXPECT_EQ(ValidBorderWidth(2), 2);
}

// Unlike the button, a check box without a hot or disabled picture takes the normal picture of the
// same checked state, so these rows have no "draws nothing" result. Pressed shares the hot
// picture, and either enabled being false or the state bsDisabled asks for the disabled one.
TEST(PNGButtonRules, ACheckBoxFallsBackToItsNormalPictures) {
  using CP = TCheckPicture;
  const TCheckPictures all{true, true, true, true};
  const TCheckPictures none{};
  struct TCase {
    const char* name;
    bool checked, enabled;
    int statBtn;
    TCheckPictures has;
    CP expected;
  } cases[] = {
      {"unchecked", false, true, bsNormal, all, CP::cpUnchecked},
      {"unchecked hot", false, true, bsHot, all, CP::cpUncheckedHot},
      {"unchecked pressed", false, true, bsPressed, all, CP::cpUncheckedHot},
      {"unchecked disabled", false, false, bsDisabled, all, CP::cpUncheckedDisabled},
      {"unchecked state 3", false, true, bsDisabled, all, CP::cpUncheckedDisabled},
      {"checked", true, true, bsNormal, all, CP::cpChecked},
      {"checked hot", true, true, bsHot, all, CP::cpCheckedHot},
      {"checked disabled", true, false, bsNormal, all, CP::cpCheckedDisabled},
      {"no unchecked hot", false, true, bsHot, none, CP::cpUnchecked},
      {"no unchecked disabled", false, false, bsDisabled, none, CP::cpUnchecked},
      {"no checked hot", true, true, bsPressed, none, CP::cpChecked},
      {"no checked disabled", true, false, bsDisabled, none, CP::cpChecked},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ChooseCheckPicture(c.checked, c.enabled, c.statBtn, c.has), c.expected) << c.name;
  }
}

// Centring gives (32 - 10) div 2 = 11 and (32 - 12) div 2 = 10. The 5 is added to y when the flag
// is on, and the 2 on top of it while pressed: 10 + 5 + 2 = 17. x stays at 11 throughout, where
// the button's caption moves on both axes.
TEST(PNGButtonRules, ACheckBoxCaptionIsCentredOnItsPicture) {
  EXPECT_EQ(CheckCaptionOrigin(32, 32, 10, 12, false, 5, 2, bsNormal), (TControlPoint{11, 10}));
  EXPECT_EQ(CheckCaptionOrigin(32, 32, 10, 12, true, 5, 2, bsNormal), (TControlPoint{11, 15}));
  EXPECT_EQ(CheckCaptionOrigin(32, 32, 10, 12, true, 5, 2, bsPressed), (TControlPoint{11, 17}));
}

// With a gap of 3 and a 60 x 14 text, the right side starts at 132 + 3 = 135 and the left one at
// 100 - 3 - 60 = 37; y is 50 + (32 - 14) div 2 = 59. The text is justified towards the box, so a
// label on the right is left-justified. Hiding the box or the caption clears only the visible flag
// and leaves the place computed.
TEST(PNGButtonRules, TheLabelSitsBesideTheBoxCentredOnItsHeight) {
  const TControlRect box{100, 50, 132, 82};
  struct TCase {
    const char* name;
    TAlignment alignment;
    bool boxVisible, showCaption;
    TLabelPlace expected;
  } cases[] = {
      {"right", taRightJustify, true, true, {true, taLeftJustify, 135, 59}},
      {"left", taLeftJustify, true, true, {true, taRightJustify, 37, 59}},
      {"centre hides it", taCenter, true, true, {false, taLeftJustify, 0, 59}},
      {"hidden box", taRightJustify, false, true, {false, taLeftJustify, 135, 59}},
      {"caption off", taLeftJustify, true, false, {false, taRightJustify, 37, 59}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CheckLabelPlace(box, c.alignment, c.boxVisible, c.showCaption, 3, 60, 14), c.expected)
        << c.name;
  }
}

// The far edges are inclusive: a 75 pixel wide control has columns 0 to 74, yet a release at 75
// still counts, and 76 does not. The near edges end at 0.
TEST(PNGButtonRules, AReleaseCountsAsOverTheControlUpToItsFarEdges) {
  EXPECT_TRUE(IsOverControl(0, 0, 75, 25));
  EXPECT_TRUE(IsOverControl(75, 25, 75, 25));
  EXPECT_FALSE(IsOverControl(76, 10, 75, 25));
  EXPECT_FALSE(IsOverControl(10, -1, 75, 25));
}

}  // namespace
}  // namespace vexil::test
