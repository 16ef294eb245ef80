// The picture button as a real widget under the offscreen platform, driven
// by real mouse events.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <QFontMetrics>
#include <QLabel>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controls/PNGButton.h"
#include "app/controls/PNGCheckbox.h"
#include "app/forms/SyncForm.h"
#include "app/tests/ControlTestSupport.h"
#include "foundation/Font.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

// Gives each test a fresh window with one button on it. The window is the button's parent and
// deletes it, so the raw pointer needs no cleanup.
class PNGButtonTest : public QtTest {
 protected:
  PNGButtonTest() {
    // The button covers columns 20 to 94 and rows 20 to 44, which leaves bare window, such as
    // (150, 70), for the pointer to rest on.
    window.resize(200, 80);
    button = new TsPNGButton(&window);
    button->move(20, 20);
    // Shown after the button is made, so the button appears with it. A child added later has to be
    // shown by its own call.
    window.show();
  }
  // The pictures have the button's default size and one solid colour each, so a single pixel tells
  // which one was drawn. The flags leave out a picture to test what happens without it.
  void GivePictures(TsCustomPNGButton& b, bool withHot = true, bool withDisabled = true) {
    b.SetPngImgUp(Solid(kUp, 75, 25));
    if (withHot) b.SetPngImgHot(Solid(kHot, 75, 25));
    b.SetPngImgDown(Solid(kDown, 75, 25));
    if (withDisabled) b.SetPngImgDisable(Solid(kDisabled, 75, 25));
  }
  // The colour at a corner of the button's own grab, where no caption lies.
  QRgb CornerColour() { return button->grab().toImage().pixel(1, 1); }

  QWidget window;
  TsPNGButton* button = nullptr;
};

TEST_F(PNGButtonTest, ANewButtonHasTheDocumentedDefaults) {
  EXPECT_EQ(button->size(), QSize(75, 25));
  EXPECT_EQ(button->IndentDownX(), 1);
  EXPECT_EQ(button->IndentDownY(), 1);
  EXPECT_TRUE(button->ColorTextUseCustom());
  EXPECT_TRUE(button->AutoSizeButton());
  EXPECT_FALSE(button->StretchImagesToButton());
  EXPECT_EQ(button->BolderWidth(), 1);
  EXPECT_FALSE(button->BorderExists());
  EXPECT_EQ(button->Alignment(), taCenter);
  // Tests that look at a painted caption therefore have to turn it on first.
  EXPECT_FALSE(button->ShowCaption());
  EXPECT_EQ(button->ColorTextDisabed(), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(button->ColorTextCustom(), QColor(Qt::black));
  // Zero is the value that leaves a dialog open on a click.
  EXPECT_EQ(button->ModalResult(), 0);
  EXPECT_EQ(button->StatBtn(), bsNormal);
}

// A screen reader finds the button by its caption, which it cannot read
// from the painted pictures, whether the caption is shown or not.
TEST_F(PNGButtonTest, TheCaptionNamesTheButtonForAScreenReader) {
  // Asks for the interface again at each call, so the name is read after the latest caption
  // change.
  const auto name = [&] {
    return QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).toStdString();
  };
  button->SetCaption("Account");
  EXPECT_EQ(name(), "Account");
  button->SetShowCaption(false);
  button->SetCaption("General");
  EXPECT_EQ(name(), "General");
}

TEST_F(PNGButtonTest, ABorderWidthOfZeroOrLessIsStoredAsOne) {
  // Starts from 3, so that the 1 below must come from the setter and not from the default.
  button->SetBolderWidth(3);
  button->SetBolderWidth(0);
  EXPECT_EQ(button->BolderWidth(), 1);
  button->SetBolderWidth(-2);
  EXPECT_EQ(button->BolderWidth(), 1);
}

TEST_F(PNGButtonTest, AutoSizeAndStretchExcludeEachOtherAndSizeTheButton) {
  // The picture is 40 x 18, but assigning it does not resize the button: it only pins the minimum
  // and maximum to the present 75 x 25. The picture's size is taken over later, when auto-size is
  // switched on again.
  button->SetPngImgHot(Solid(kHot, 40, 18));
  // A picture assigned with auto-size on fixes the current size.
  EXPECT_EQ(button->minimumSize(), QSize(75, 25));
  EXPECT_EQ(button->maximumSize(), QSize(75, 25));

  // Turning stretch on switches auto-size off and lifts the pinned limits. Without that, the
  // resize below would be held at 75 x 25.
  button->SetStretchImagesToButton(true);
  EXPECT_FALSE(button->AutoSizeButton());
  EXPECT_EQ(button->minimumSize(), QSize(0, 0));
  button->resize(90, 30);
  EXPECT_EQ(button->size(), QSize(90, 30));

  button->SetAutoSizeButton(true);
  EXPECT_FALSE(button->StretchImagesToButton());
  // The first picture that is not empty, here the hot one, gives the size.
  EXPECT_EQ(button->size(), QSize(40, 18));
  EXPECT_EQ(button->maximumSize(), QSize(40, 18));

  // Switching auto-size off removes the limits again; QWIDGETSIZE_MAX is Qt's value for no
  // maximum.
  button->SetAutoSizeButton(false);
  EXPECT_EQ(button->minimumSize(), QSize(0, 0));
  EXPECT_EQ(button->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// The place of the release decides the outcome. Outside, the state goes to normal with no click,
// though OnMouseUp still fires; inside, the button clicks and stays hot because the pointer is
// still on it.
TEST_F(PNGButtonTest, PressAndReleaseOutsideGivesTheNormalLookAndNoClick) {
  GivePictures(*button);
  int clicks = 0, ups = 0;
  button->OnClick = [&] { ++clicks; };
  button->OnMouseUp = [&](Qt::MouseButton, const QPoint&) { ++ups; };

  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(button->StatBtn(), bsPressed);
  EXPECT_EQ(CornerColour(), kDown.rgb());
  // The point is in the button's own coordinates, so x = 100 lies past its width of 75.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(100, 10));
  EXPECT_EQ(button->StatBtn(), bsNormal);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(CornerColour(), kUp.rgb());

  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(button->StatBtn(), bsHot);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(CornerColour(), kHot.rgb());
}

TEST_F(PNGButtonTest, TheClickComesBeforeTheReleaseIsHandled) {
  // No state is expected to be -1, so a click that never fires cannot pass for one.
  int statAtClick = -1;
  button->OnClick = [&] { statAtClick = button->StatBtn(); };
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  // A handler that reads the state during OnClick sees bsPressed; the change to hot comes once it
  // has returned.
  EXPECT_EQ(statAtClick, bsPressed);
  EXPECT_EQ(button->StatBtn(), bsHot);
}

TEST_F(PNGButtonTest, ThePointerLightsTheButtonAndFiresItsEvents) {
  GivePictures(*button);
  int enters = 0, leaves = 0;
  button->OnMouseEnter = [&] { ++enters; };
  button->OnMouseLeave = [&] { ++leaves; };
  // Rests the pointer on bare window first, so that the next move is a true entry into the button
  // and is counted once.
  QTest::mouseMove(&window, QPoint(150, 70));
  QTest::mouseMove(button, QPoint(10, 10));
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(button->StatBtn(), bsHot);
  QTest::mouseMove(&window, QPoint(150, 70));
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(button->StatBtn(), bsNormal);
}

// These calls change the state and the picture as the pointer would, but skip the handlers. Both
// handlers raise the same counter, so zero rules out either one.
TEST_F(PNGButtonTest, SendMouseEnterAndLeaveChangeTheLookWithoutEvents) {
  GivePictures(*button);
  int events = 0;
  button->OnMouseEnter = [&] { ++events; };
  button->OnMouseLeave = [&] { ++events; };
  button->SendMouseEnter();
  EXPECT_EQ(button->StatBtn(), bsHot);
  EXPECT_EQ(CornerColour(), kHot.rgb());
  button->SendMouseLeave();
  EXPECT_EQ(button->StatBtn(), bsNormal);
  EXPECT_EQ(events, 0);
}

// Disabling sets the state itself, not just the picture, and enabling sets it back to normal
// rather than to what it was before.
TEST_F(PNGButtonTest, TheEnabledStateDrivesTheDisabledLook) {
  GivePictures(*button);
  button->setEnabled(false);
  EXPECT_EQ(button->StatBtn(), bsDisabled);
  EXPECT_EQ(CornerColour(), kDisabled.rgb());
  int clicks = 0;
  button->OnClick = [&] { ++clicks; };
  // Qt does not pass mouse input to a disabled widget's handlers, so the click must leave the
  // count at zero.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks, 0);
  button->setEnabled(true);
  EXPECT_EQ(button->StatBtn(), bsNormal);
  EXPECT_EQ(CornerColour(), kUp.rgb());
}

// The latch changes only the picture: the state stays bsHot while the down colour shows. Releasing
// it does not return to hot but sets normal, although no leave was sent.
TEST_F(PNGButtonTest, DownShowsTheDownPictureWhileHoveringAndFalseReturnsToNormal) {
  GivePictures(*button);
  button->SendMouseEnter();
  button->SetDown(true);
  EXPECT_EQ(CornerColour(), kDown.rgb());
  EXPECT_EQ(button->StatBtn(), bsHot);
  button->SetDown(false);
  EXPECT_EQ(button->StatBtn(), bsNormal);
  EXPECT_EQ(CornerColour(), kUp.rgb());
}

// The hot state has no fallback, so neither the up nor the hot colour may appear at the corner.
// The caption is painted apart from the picture and must still be found.
TEST_F(PNGButtonTest, AMissingHotPictureDrawsNoPictureButTheCaption) {
  GivePictures(*button, false);
  button->SetCaption("Next");
  button->SetShowCaption(true);
  // Custom colouring is on by default, so setting the colour is enough to make the caption white
  // and easy to find.
  button->SetColorTextCustom(QColor(Qt::white));
  button->SendMouseEnter();
  const QImage hot = button->grab().toImage();
  EXPECT_NE(hot.pixel(1, 1), kUp.rgb());
  EXPECT_NE(hot.pixel(1, 1), kHot.rgb());
  EXPECT_FALSE(InkBox(hot, QColor(Qt::white)).isEmpty());
}

// The shift follows the pressed state and not the latch. The offsets 2 and 3 differ from each
// other and from the default of 1, so swapped axes or an ignored setter would show.
TEST_F(PNGButtonTest, TheCaptionMovesByTheDownOffsetsOnlyWhileTheLeftButtonIsHeld) {
  GivePictures(*button);
  button->SetCaption("Go");
  button->SetShowCaption(true);
  button->SetColorTextCustom(QColor(Qt::white));
  button->SetIndentDownX(2);
  button->SetIndentDownY(3);
  button->SendMouseEnter();
  // The caption's place while hot is the base that both later grabs are compared with.
  const QRect hot = InkBox(button->grab().toImage(), QColor(Qt::white));
  button->SetDown(true);
  button->SendMouseEnter();
  EXPECT_EQ(InkBox(button->grab().toImage(), QColor(Qt::white)), hot) << "latched down";
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  // The same press that selects the down picture moves the text by exactly (2, 3).
  EXPECT_EQ(InkBox(button->grab().toImage(), QColor(Qt::white)), hot.translated(2, 3));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
}

// The picture falls back to up, but the caption's colour follows the state, so it is still painted
// in the disabled colour.
TEST_F(PNGButtonTest, ADisabledButtonWithoutDisabledPictureShowsUpWithTheDisabledColour) {
  GivePictures(*button, true, false);
  button->SetCaption("Cancel");
  button->SetShowCaption(true);
  button->SetColorTextDisabed(QColor(Qt::yellow));
  button->setEnabled(false);
  const QImage image = button->grab().toImage();
  EXPECT_EQ(image.pixel(1, 1), kUp.rgb());
  EXPECT_FALSE(InkBox(image, QColor(Qt::yellow)).isEmpty());
  EXPECT_TRUE(SaveScreen(*button, "TsPNGButton", "disabled-up-picture"));
}

// Walks one button through its states in order, keeping a grab of each. The release comes before
// disabling so that the last grab is not taken in the middle of a press.
TEST_F(PNGButtonTest, TheFourStatesAreGrabbedAndDiffer) {
  GivePictures(*button);
  button->SetCaption("Sign in");
  button->SetShowCaption(true);
  button->SetColorTextCustom(QColor(Qt::white));
  QImage normal, hot, pressed, disabled;
  EXPECT_TRUE(SaveScreen(*button, "TsPNGButton", "normal", &normal));
  button->SendMouseEnter();
  EXPECT_TRUE(SaveScreen(*button, "TsPNGButton", "hot", &hot));
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(SaveScreen(*button, "TsPNGButton", "pressed", &pressed));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
  button->setEnabled(false);
  EXPECT_TRUE(SaveScreen(*button, "TsPNGButton", "disabled", &disabled));
  const QImage states[] = {normal, hot, pressed, disabled};
  for (int i = 0; i < 4; ++i) {
    // Starting at i + 1 compares each pair once and no image with itself, six comparisons in all.
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(states[i], states[j]) << i << " and " << j;
  }
}

// The columns follow from the border rules: width 2 begins at column 0 and fills 0 and 1, while
// width 3 begins at column 1 and fills 1 to 3, with the picture showing in column 0. The caption
// is hidden by default, so it adds no black pixels.
TEST_F(PNGButtonTest, ABorderOfEachWidthIsDrawnOnItsRoundedRectangle) {
  GivePictures(*button);
  button->SetBorderExists(true);
  button->SetBorderColor(QColor(Qt::black));
  struct TCase {
    int width;
    int firstColumn;  // the leftmost black column
    int lastColumn;   // the rightmost black column of the left band
  } cases[] = {{1, 0, 0}, {2, 0, 1}, {3, 1, 3}};
  for (const TCase& c : cases) {
    button->SetBolderWidth(c.width);
    QImage image;
    // Asserted because the pixel checks below need a valid image.
    ASSERT_TRUE(SaveScreen(*button, "TsPNGButton", "border" + std::to_string(c.width), &image));
    // The middle row of the 25 pixel height, clear of the top and bottom bands.
    const int y = 12;
    for (int x = 0; x < 6; ++x) {
      const bool black = x >= c.firstColumn && x <= c.lastColumn;
      EXPECT_EQ(image.pixel(x, y) == QColor(Qt::black).rgb(), black)
          << "width " << c.width << " column " << x;
    }
    // The right band ends on the last column.
    EXPECT_EQ(image.pixel(74, y), QColor(Qt::black).rgb()) << c.width;
  }
}

TEST_F(PNGButtonTest, AFontOfTheProgramsSetGivesFaceSizeAndColour) {
  TFont font;
  // A negative height means the character height in pixels, so -15 has to come out as a pixel size
  // of 15.
  font.SetHeight(-15);
  font.Style.Include(fsBold);
  font.Color = {10, 20, 30};
  button->SetProgramFont(font);
  EXPECT_EQ(button->Font().pixelSize(), 15);
  EXPECT_TRUE(button->Font().bold());
  EXPECT_EQ(button->FontColor(), QColor(10, 20, 30));
}

TEST_F(PNGButtonTest, ModalResultEndsTheDialogItSitsOn) {
  QDialog dialog;
  auto* yes = new TsPNGButton(&dialog);
  yes->SetModalResult(6);
  int clicks = 0;
  yes->OnClick = [&] { ++clicks; };
  // exec() blocks, so the click is queued first and runs inside the dialog's own event loop. If
  // the click did not end the dialog, exec() would not return and the test would hang.
  QTimer::singleShot(0, yes, [yes] { QTest::mouseClick(yes, Qt::LeftButton, {}, QPoint(5, 5)); });
  EXPECT_EQ(dialog.exec(), 6);
  // The result does not replace the handler: one click both runs OnClick and closes the dialog.
  EXPECT_EQ(clicks, 1);
}

// The same rule for a form run through ShowModal, which must return the button's result. The click
// is again queued beforehand, because ShowModal holds the test until the form ends.
TEST_F(PNGButtonTest, ModalResultEndsAWindowShownModally) {
  TSyncForm form;
  auto* ok = new TsPNGButton(&form);
  ok->SetModalResult(1);
  QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton, {}, QPoint(5, 5)); });
  EXPECT_EQ(form.ShowModal(), 1);
}

TEST_F(PNGButtonTest, AResultOfZeroKeepsTheDialogOpen) {
  QDialog dialog;
  auto* apply = new TsPNGButton(&dialog);
  // Shown without a modal loop, so the click can be sent directly and the dialog looked at
  // afterwards.
  dialog.show();
  QTest::mouseClick(apply, Qt::LeftButton, {}, QPoint(5, 5));
  // This is the check that counts, since a rejected dialog would also have the result 0.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 0);
}

// A painted caption, the fit check's way: the caption in the button's own
// font against the room it is painted in (the width less the indent it
// starts at), a blank at its end, a sibling's text over it; a caption not
// painted (hidden, or on a check box's label beside it) is not the button's.
struct TCaptionFit {
  // Also the end of the generated test's name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  const char* caption;
  int spare;  // the button's width less the caption's
  bool shown;
  int indent;         // 0: no indent in use
  const char* fault;  // a piece of the one fault expected; "" for none
};

// Takes over the window and button of the plain tests and adds one TCaptionFit per run.
class PNGButtonFitTest : public PNGButtonTest, public ::testing::WithParamInterface<TCaptionFit> {};

TEST_P(PNGButtonFitTest, TheFitCheckMeasuresThePaintedCaption) {
  const TCaptionFit& fit = GetParam();
  button->setObjectName("bGo");
  button->SetCaption(fit.caption);
  button->SetShowCaption(fit.shown);
  button->SetIndentsNormInUse(fit.indent > 0);
  button->SetIndentNormX(fit.indent);
  // Measured in the button's own font, so the spare pixels mean the same whatever font the machine
  // supplies.
  const int text = QFontMetrics(button->Font()).horizontalAdvance(QString(fit.caption));
  // The resize takes effect because no picture has been assigned; with auto-size on, as it is by
  // default, a picture would have pinned the size.
  button->resize(text + fit.spare, 25);
  const std::vector<std::string> faults = WindowFitFaults(window);
  if (std::string(fit.fault).empty()) {
    // The message is evaluated only when the check fails, and then the list has a first entry to
    // print.
    EXPECT_TRUE(faults.empty()) << faults.front();
    return;
  }
  // Asserted, since front() on an empty list is undefined; a second fault would fail here too.
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults.front().find("\"bGo\""), std::string::npos) << faults.front();
  EXPECT_NE(faults.front().find(fit.fault), std::string::npos) << faults.front();
}

// The rows sit on the limit. A spare of 0 fits and -1 is cut; with an indent of 8, a spare of 6
// leaves the text 2 pixels short, while 8 fits exactly. The hidden caption is 20 pixels too wide
// and gives no fault, and the blank at the end is reported despite 10 pixels to spare.
INSTANTIATE_TEST_SUITE_P(Captions, PNGButtonFitTest,
                         ::testing::Values(TCaptionFit{"fits", "Sign in", 0, true, 0, ""},
                                           TCaptionFit{"cut", "Sign in", -1, true, 0, "needs"},
                                           TCaptionFit{"hidden", "Sign in", -20, false, 0, ""},
                                           TCaptionFit{"indented", "Sign in", 6, true, 8, ", has"},
                                           TCaptionFit{"indentfits", "Sign in", 8, true, 8, ""},
                                           TCaptionFit{"blank", "Sign in ", 10, true, 0,
                                                       "a blank"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The numbers of a cut caption, and a check box's caption checked where it
// is painted: over the box when centred, on its label beside it otherwise.
TEST_F(PNGButtonTest, ACutCaptionNamesBothWidthsAndACheckBoxIsCheckedWhereItPaints) {
  button->setObjectName("bGo");
  button->SetCaption("Upgrade to get 100 Gb");
  button->SetShowCaption(true);
  const int text = QFontMetrics(button->Font()).horizontalAdvance(button->Caption());
  // Three pixels too narrow, so the fault has to name two different widths: what the text needs
  // and what the button has.
  button->resize(text - 3, 25);
  std::vector<std::string> faults = WindowFitFaults(window);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults.front().find("needs " + std::to_string(text) + " px"), std::string::npos)
      << faults.front();
  EXPECT_NE(faults.front().find("has " + std::to_string(text - 3) + " px"), std::string::npos)
      << faults.front();
  // Makes the button fit again, so that any fault found from here on belongs to the check box.
  button->resize(text, 25);

  auto* box = new TsPNGCheckbox(&window);
  box->setObjectName("cbOption");
  // Below the button, whose last row is 44, so the two do not overlap and cause a fault of their
  // own.
  box->move(20, 50);
  // Far narrower than the caption. That does no harm while the text is on the label beside the
  // box, but it is a fault once centring paints it on the box.
  box->resize(20, 20);
  box->SetCaption("Remember me");
  box->SetShowCaption(true);
  box->SetAlignment(taRightJustify);
  // Needed because the window was already shown when the box was added.
  box->show();
  faults = WindowFitFaults(window);
  EXPECT_TRUE(faults.empty()) << faults.front();
  box->SetAlignment(taCenter);
  faults = WindowFitFaults(window);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults.front().find("\"cbOption\""), std::string::npos) << faults.front();
}

// A label laid over a painted caption is a sibling's text over it.
TEST_F(PNGButtonTest, TheFitCheckFindsALabelOverAPaintedCaption) {
  button->setObjectName("bGo");
  button->SetCaption("Go");
  button->SetShowCaption(true);
  auto* label = new QLabel("Ready", &window);
  label->setObjectName("lState");
  // Lies wholly inside the 75 x 25 button, over its middle, where the centred caption is painted.
  // As the later sibling, the label is stacked on top.
  label->setGeometry(button->x() + 10, button->y() + 5, 60, 15);
  label->show();
  const std::vector<std::string> faults = WindowFitFaults(window);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults.front().find("lies over"), std::string::npos) << faults.front();
  // The label stays where it is; with no painted caption under it there is nothing to cover, so
  // the fault must go.
  button->SetShowCaption(false);
  EXPECT_TRUE(WindowFitFaults(window).empty());
}

}  // namespace
}  // namespace vexil::test
