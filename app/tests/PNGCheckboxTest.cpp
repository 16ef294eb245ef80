// The picture check box and its label as real widgets under the offscreen
// platform, driven by real mouse events.
#include <QLabel>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controls/PNGCheckbox.h"
#include "app/tests/ControlTestSupport.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

// Each picture is one solid colour, so a single pixel tells which one is drawn. These three must
// differ from each other and from kUp, kHot and kDisabled, or a wrong picture would pass
// unnoticed.
const QColor kChecked{230, 150, 20};
const QColor kCheckedHot{20, 200, 200};
const QColor kCheckedDisabled{90, 90, 90};

// The window is a member and the box its child, so Qt deletes the box with the window and no test
// may delete it. Nothing runs an event loop here: the tests send mouse events straight to the
// widgets and read the result at once.
class PNGCheckboxTest : public QtTest {
 protected:
  PNGCheckboxTest() {
    window.resize(300, 100);
    window.setAutoFillBackground(true);
    box = new TsPNGCheckbox(&window);
    box->setObjectName("cbStartup");
    // The label tests compute their expected places from this position and the 32 by 32 size, so
    // they must change together.
    box->move(120, 30);
    // A child of a hidden window is never visible to isVisible(), so the visibility checks need
    // the window shown first.
    window.show();
  }
  void GivePictures() {
    box->SetPngImgUnchecked(Solid(kUp, 32, 32));
    box->SetPngImgUncheckedHot(Solid(kHot, 32, 32));
    box->SetPngImgUncheckedDisabled(Solid(kDisabled, 32, 32));
    box->SetPngImgChecked(Solid(kChecked, 32, 32));
    box->SetPngImgCheckedHot(Solid(kCheckedHot, 32, 32));
    box->SetPngImgCheckedDisabled(Solid(kCheckedDisabled, 32, 32));
  }
  // grab() paints the box on the spot, without waiting for a paint event. The pixel is the centre
  // of the 32 by 32 picture.
  QRgb Shown() { return box->grab().toImage().pixel(16, 16); }
  void Click() { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 10)); }

  QWidget window;
  TsPNGCheckbox* box = nullptr;
};

TEST_F(PNGCheckboxTest, ANewBoxHasTheDocumentedDefaults) {
  EXPECT_EQ(box->size(), QSize(32, 32));
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(box->IndentLabel(), 3);
  EXPECT_EQ(box->IndentDownY(), 0);
  EXPECT_TRUE(box->UseSkinColor());
  EXPECT_TRUE(box->ShowCaption());
  EXPECT_EQ(box->Alignment(), taRightJustify);
  ASSERT_NE(box->Label(), nullptr);
  // The label is a sibling of the box, not its child. Its geometry is therefore in window
  // coordinates, and Qt does not move, hide or disable it along with the box; the box has to do
  // that itself.
  EXPECT_EQ(box->Label()->parentWidget(), &window);
}

TEST_F(PNGCheckboxTest, SixPicturesWithTheirFallbacksFollowTheState) {
  GivePictures();
  struct TStep {
    const char* name;
    bool checked, enabled, hot;
    QColor expected;
  } steps[] = {
      {"unchecked", false, true, false, kUp},
      {"unchecked hot", false, true, true, kHot},
      {"unchecked disabled", false, false, false, kDisabled},
      {"checked", true, true, false, kChecked},
      {"checked hot", true, true, true, kCheckedHot},
      {"checked disabled", true, false, false, kCheckedDisabled},
  };
  // Each row sets all three inputs, so no row depends on the state the one before it left.
  for (const TStep& s : steps) {
    box->SetChecked(s.checked);
    box->setEnabled(s.enabled);
    s.hot ? box->SendMouseEnter() : box->SendMouseLeave();
    EXPECT_EQ(Shown(), s.expected.rgb()) << s.name;
  }
  // Without hot and disabled pictures the normal ones stand in.
  box->setEnabled(true);
  // A null image takes a picture away. The last row left the box checked, so the fallback for both
  // hot and disabled is kChecked.
  box->SetPngImgCheckedHot(QImage());
  box->SetPngImgCheckedDisabled(QImage());
  box->SendMouseEnter();
  EXPECT_EQ(Shown(), kChecked.rgb());
  box->setEnabled(false);
  EXPECT_EQ(Shown(), kChecked.rgb());
}

TEST_F(PNGCheckboxTest, AReleaseInsideTogglesAfterTheClickHandlerSawTheOldState) {
  std::vector<std::string> events;
  box->OnClick = [&] { events.push_back(std::string("click ") + (box->Checked() ? "on" : "off")); };
  // The second argument is the proposed new state, passed by reference, while Checked() still
  // gives the old one in the click handler.
  box->OnChecked = [&](TsPNGCheckbox* sender, bool& value) {
    EXPECT_EQ(sender, box);
    events.push_back(std::string("checked ") + (value ? "on" : "off"));
  };
  Click();
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(events, (std::vector<std::string>{"click off", "checked on"}));
  // The pointer is still over the box after the release, so the box rests in the hot state, not
  // the normal one.
  EXPECT_EQ(box->StatBtn(), bsHot);
  Click();
  EXPECT_FALSE(box->Checked());
}

TEST_F(PNGCheckboxTest, TheCheckedHandlerMayVetoOrChangeTheProposedState) {
  // The box is off, so the click proposes true; the handler writes false and the box stays off.
  // Below, the box is on, the click proposes false, and the handler writes true.
  box->OnChecked = [](TsPNGCheckbox*, bool& value) { value = false; };
  Click();
  EXPECT_FALSE(box->Checked()) << "vetoed";
  box->SetChecked(true);
  box->OnChecked = [](TsPNGCheckbox*, bool& value) { value = true; };
  Click();
  EXPECT_TRUE(box->Checked()) << "kept on";
}

TEST_F(PNGCheckboxTest, AssigningCheckedFiresNothingAndAReleaseOutsideTogglesNothing) {
  int fired = 0;
  box->OnChecked = [&](TsPNGCheckbox*, bool&) { ++fired; };
  box->SetChecked(true);
  box->SetChecked(false);
  EXPECT_EQ(fired, 0);
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
  // x = 60 lies beyond the box's width of 32, so the press and the release belong to one gesture
  // that ends outside.
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(60, 10));
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(box->StatBtn(), bsNormal);
}

TEST_F(PNGCheckboxTest, AClickOnTheLabelTogglesTheBox) {
  box->SetCaption("Start at login");
  QLabel* label = box->Label();
  ASSERT_TRUE(label->isVisible());
  int clicks = 0;
  box->OnClick = [&] { ++clicks; };
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_TRUE(box->Checked());
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(clicks, 0) << "the label hands on the press and release, not a click";
}

TEST_F(PNGCheckboxTest, ThePointerOverTheLabelLightsTheBox) {
  GivePictures();
  box->SetCaption("Start at login");
  int enters = 0;
  box->OnMouseEnter = [&] { ++enters; };
  // Parking the pointer in a corner away from box and label makes the next move a real entry,
  // counted once.
  QTest::mouseMove(&window, QPoint(5, 90));
  QTest::mouseMove(box->Label(), QPoint(3, 3));
  EXPECT_EQ(box->StatBtn(), bsHot);
  EXPECT_EQ(enters, 1);
  QTest::mouseMove(&window, QPoint(5, 90));
  EXPECT_EQ(box->StatBtn(), bsNormal);
}

TEST_F(PNGCheckboxTest, TheLabelSitsRightOrLeftCentredOnTheBoxAndHidesWhenCentred) {
  box->SetCaption("Show notifications");
  QLabel* label = box->Label();
  // Integer division: a label 17 high gives 30 + 15 / 2 = 37.
  const int top = 30 + (32 - label->height()) / 2;
  EXPECT_EQ(label->geometry().topLeft(), QPoint(120 + 32 + 3, top));
  EXPECT_TRUE(label->isVisible());

  box->SetAlignment(taLeftJustify);
  // QRect::right() is the last column inside the rectangle, so one is added to get the edge: 120 -
  // 3 = 117.
  EXPECT_EQ(label->geometry().right() + 1, 120 - 3);
  EXPECT_EQ(label->y(), top);
  EXPECT_TRUE(label->alignment() & Qt::AlignRight);

  box->SetIndentLabel(10);
  EXPECT_EQ(label->geometry().right() + 1, 120 - 10);

  box->move(140, 50);
  EXPECT_EQ(label->geometry().right() + 1, 140 - 10);
  EXPECT_EQ(label->y(), 50 + (32 - label->height()) / 2);

  box->SetAlignment(taCenter);
  EXPECT_FALSE(label->isVisible());
}

TEST_F(PNGCheckboxTest, TheLabelFollowsVisibilityEnabledStateFontAndDirection) {
  box->SetCaption("Use SSL");
  QLabel* label = box->Label();
  box->hide();
  EXPECT_FALSE(label->isVisible());
  box->show();
  EXPECT_TRUE(label->isVisible());

  box->setEnabled(false);
  EXPECT_FALSE(label->isEnabled());
  box->setEnabled(true);
  EXPECT_TRUE(label->isEnabled());

  QFont big = box->Font();
  big.setPixelSize(20);
  box->SetFont(big);
  EXPECT_EQ(label->font().pixelSize(), 20);
  // The larger font changes the label's height, so the centred position is worked out from the new
  // height.
  EXPECT_EQ(label->y(), 30 + (32 - label->height()) / 2);

  box->setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft);
}

TEST_F(PNGCheckboxTest, AHiddenBoxWithoutAVisibleCaptionKeepsItsLabelHiddenWhenShown) {
  box->SetCaption("Hidden");
  for (bool centred : {false, true}) {
    // The properties change while the box is hidden, so it is show() that must leave the label
    // hidden, once for the switched-off caption and once for the centred alignment alone.
    box->hide();
    box->SetShowCaption(centred);
    box->SetAlignment(centred ? taCenter : taRightJustify);
    box->show();
    EXPECT_FALSE(box->Label()->isVisible()) << (centred ? "centred" : "caption off");
  }
}

TEST_F(PNGCheckboxTest, ABoxWithoutCaptionShowsItsNameAfterItsFirstPaint) {
  EXPECT_TRUE(box->Caption().isEmpty());
  // The grab forces the first paint, which fills the empty caption from the object name given in
  // the fixture.
  box->grab();
  EXPECT_EQ(box->Caption(), "cbStartup");
  EXPECT_EQ(box->Label()->text(), "cbStartup");
}

TEST_F(PNGCheckboxTest, ACentredCaptionIsDrawnOverThePicture) {
  GivePictures();
  box->SetCaption("x");
  box->SetAlignment(taCenter);
  box->SetFontColor(QColor(Qt::white));
  EXPECT_FALSE(InkBox(box->grab().toImage(), QColor(Qt::white)).isEmpty());
  // This is the counter-check: without the caption no white is left, so the ink found before was
  // the text and not the picture.
  box->SetShowCaption(false);
  EXPECT_TRUE(InkBox(box->grab().toImage(), QColor(Qt::white)).isEmpty());
}

TEST_F(PNGCheckboxTest, ChecksWithTheirLabelsAreGrabbedInTheirMainStates) {
  GivePictures();
  box->SetCaption("Start Vexil at login");
  struct TShot {
    const char* state;
    TAlignment alignment;
    bool checked, hot, enabled;
  } shots[] = {
      {"unchecked-right", taRightJustify, false, false, true},
      {"checked-right", taRightJustify, true, false, true},
      {"hot-right", taRightJustify, false, true, true},
      {"disabled-right", taRightJustify, true, false, false},
      {"unchecked-left", taLeftJustify, false, false, true},
      {"checked-left", taLeftJustify, true, false, true},
      {"hot-left", taLeftJustify, true, true, true},
      {"disabled-left", taLeftJustify, false, false, false},
  };
  for (const TShot& s : shots) {
    box->SetAlignment(s.alignment);
    box->SetChecked(s.checked);
    box->setEnabled(s.enabled);
    s.hot ? box->SendMouseEnter() : box->SendMouseLeave();
    QImage image;
    // The whole window is grabbed, since a grab of the box alone would not contain its sibling
    // label.
    EXPECT_TRUE(SaveScreen(window, "TsPNGCheckbox", s.state, &image));
    // The label's text lies beside the box, on the window's background.
    const QRect label = box->Label()->geometry();
    EXPECT_FALSE(IsBlank(image.copy(label))) << s.state;
  }
}

}  // namespace
}  // namespace vexil::test
