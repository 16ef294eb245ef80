// The classic message dialog under the offscreen platform: its layout for
// the requests the program makes, the countdown stepped by hand, Esc and the
// close request, the don't-ask box, and the dialog service that shows it on
// the main thread for any asking thread.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/forms/DialogPictures.h"
#include "app/forms/FormBorder.h"
#include "app/forms/FormMD.h"
#include "app/forms/QtFonts.h"
#include "foundation/Desktop.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/TextTable.h"
#include "localization/Translation.h"
#include "platform/Thread.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

// A plain question for the tests to vary. Fields not set here keep the request's own defaults. The
// default button mbOK need not be in the set: with Yes and No the dialog falls back to Yes.
TMessageDialogRequest Question(TMsgDlgButtons buttons, TMsgDlgBtn defaultButton = mbOK) {
  TMessageDialogRequest request;
  request.caption = "Vexil";
  request.text = "Delete the file?";
  request.type = mtConfirmation;
  request.buttons = buttons;
  request.defaultButton = defaultButton;
  return request;
}

// Where a control stands in the dialog's client area.
QRect InDialog(const QWidget& dialog, const QWidget* control) {
  // Mapped to the dialog because a control's own position is relative to its parent, and the
  // label's parent need not be the dialog.
  return {control->mapTo(&dialog, QPoint(0, 0)), control->size()};
}

// The shown buttons from left to right, by their names.
std::vector<std::string> ShownButtons(const TFormMD& form) {
  std::vector<QPushButton*> shown;
  for (QPushButton* button : form.findChildren<QPushButton*>()) {
    // isHidden() is true only for a button hidden itself, so the result does not depend on whether
    // the dialog is on screen.
    if (!button->isHidden()) shown.push_back(button);
  }
  // Children come in the order of the object tree, so they are sorted by x to give the order the
  // user sees.
  std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
  std::vector<std::string> names;
  for (QPushButton* button : shown) names.push_back(button->objectName().toStdString());
  return names;
}

// Searches nested children too and returns null when no button has that name.
QPushButton* Named(const TFormMD& form, const char* name) {
  return form.findChild<QPushButton*>(name);
}

// Measured in the dialog's own font, so the expected widths follow the font of the machine that
// runs the test and are not fixed numbers.
int TextWidth(const TFormMD& form, const QString& text) {
  return QFontMetrics(form.font()).horizontalAdvance(text);
}

QRect WorkArea() {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

// Gives each test a fresh gDesktop, whose stop flag the dialog service reads, and clears the
// global service and synchronizer afterwards so that nothing leaks into the next test.
class FormMDTest : public QtTest {
 protected:
  FormMDTest() {
    auto state = std::make_unique<TDesktop>();
    // The raw pointer is taken before the move empties `state`; it serves the tests until the
    // destructor frees gDesktop.
    desktop = state.get();
    gDesktop.Set(std::move(state));
  }
  ~FormMDTest() override {
    // A watch whose dialog never appeared is still running, and its action refers to locals of a
    // test that has ended, so the watches go first.
    for (QTimer* watch : watches) delete watch;
    SetDialogService(nullptr);
    SetThreadSynchronizer(nullptr);
    gDesktop.Free();
  }

  // Laid out and shown without waiting, as a user would see it.
  std::unique_ptr<TFormMD> Shown(const TMessageDialogRequest& request) {
    // Prepare comes before show, so the sizes and positions are settled when the dialog appears.
    auto form = std::make_unique<TFormMD>();
    form->Prepare(request);
    form->show();
    return form;
  }

  // Once a dialog is on screen, `action` runs on it (once), from within its
  // own modal loop, as a user acts on it.
  void WhenShown(std::function<void(TFormMD&)> action) {
    // Must be called before the dialog is run: the asking call blocks in its modal loop, and it is
    // that loop which delivers this timer's ticks. Polling is needed because the test does not
    // hold the dialog that the service creates.
    auto* watch = new QTimer;
    watches.push_back(watch);
    watch->setInterval(5);
    QObject::connect(watch, &QTimer::timeout, [watch, action = std::move(action)] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* form = dynamic_cast<TFormMD*>(window);
        if (form == nullptr || !form->isVisible()) continue;
        // Stopped before the action, since the action may process events and another tick would
        // run it a second time.
        watch->stop();
        action(*form);
        return;
      }
    });
    watch->start();
  }

  TDesktop* desktop = nullptr;
  std::vector<QTimer*> watches;
};

// The order is Yes, No, OK, Cancel whatever the order in the request, and buttons outside these
// four are left out. With n buttons of width w the row takes n * w + (n - 1) * 5 pixels: two of 75
// take 155.
TEST_F(FormMDTest, TheButtonsStandInTheirOrderFiveApartAndCentred) {
  struct Case {
    TMsgDlgButtons buttons;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {{}, {"ButtonOK"}},
      {{mbAll, mbHelp}, {"ButtonOK"}},  // none of the four: OK, or it could never close
      {{mbCancel, mbYes}, {"ButtonYes", "ButtonCancel"}},
      {{mbNo, mbYes, mbAbort}, {"ButtonYes", "ButtonNo"}},
      {{mbCancel, mbOK, mbNo, mbYes}, {"ButtonYes", "ButtonNo", "ButtonOK", "ButtonCancel"}},
  };
  for (const Case& c : cases) {
    const auto form = Shown(Question(c.buttons));
    EXPECT_EQ(ShownButtons(*form), c.shown);
    const auto* first = Named(*form, c.shown.front().c_str());
    const auto* last = Named(*form, c.shown.back().c_str());
    const int n = static_cast<int>(c.shown.size());
    const int row = n * first->width() + (n - 1) * 5;
    EXPECT_EQ(first->x(), (form->width() - row) / 2) << c.shown.size();
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the row's full
    // width.
    EXPECT_EQ(last->geometry().right() + 1 - first->x(), row);
    for (const std::string& name : c.shown) {
      EXPECT_EQ(Named(*form, name.c_str())->size(), first->size()) << name;
      EXPECT_EQ(Named(*form, name.c_str())->y(), first->y()) << name;
    }
  }
}

// The requested button wins if it is in the set, then OK, then Yes; otherwise there is none. Yes
// and No with mbOK requested give Yes; No and Cancel with mbYes requested give no default at all.
TEST_F(FormMDTest, TheDefaultIsOkThenYesUnlessARequestedOneIsInTheSet) {
  struct Case {
    TMsgDlgButtons buttons;
    TMsgDlgBtn requested;
    const char* expected;  // nullptr: no default button
  };
  const Case cases[] = {
      {{mbYes, mbNo, mbOK}, mbHelp, "ButtonOK"}, {{mbYes, mbNo}, mbOK, "ButtonYes"},
      {{mbYes, mbNo}, mbNo, "ButtonNo"},         {{mbOK, mbCancel}, mbCancel, "ButtonCancel"},
      {{mbNo, mbCancel}, mbYes, nullptr},        {{mbYes, mbNo, mbOK}, mbYes, "ButtonYes"},
  };
  for (const Case& c : cases) {
    const auto form = Shown(Question(c.buttons, c.requested));
    if (c.expected == nullptr) {
      EXPECT_EQ(form->DButton(), nullptr);
      for (QPushButton* button : form->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
      }
      continue;
    }
    ASSERT_NE(form->DButton(), nullptr) << c.expected;
    EXPECT_EQ(form->DButton()->objectName().toStdString(), c.expected);
    EXPECT_TRUE(form->DButton()->isDefault());
    // hasFocus() also needs the window to be active, which is not certain straight after show();
    // focusWidget() names the child that will get the focus.
    EXPECT_TRUE(form->DButton()->hasFocus() || form->focusWidget() == form->DButton());
  }
}

// Esc presses Cancel if it is shown, and No in a Yes/No question. A close request answers mrCancel
// in these cases even when no Cancel button is shown, so a lone OK gives mrOk on Esc but mrCancel
// on close. Without the close button both are ignored and the dialog stays open.
TEST_F(FormMDTest, EscPressesTheCancelKindOnlyWithTheCloseButton) {
  struct Case {
    TMsgDlgButtons buttons;
    bool closeButton;
    int escAnswer;  // -1: Esc does nothing
    int closeAnswer;
  };
  const Case cases[] = {
      {{mbYes, mbNo, mbOK, mbCancel}, true, mrCancel, mrCancel},
      {{mbYes, mbNo}, true, mrNo, mrCancel},
      {{mbOK}, true, mrOk, mrCancel},
      {{mbYes}, true, -1, mrCancel},  // the cancel kind OK is not shown
      {{mbYes, mbNo}, false, -1, -1},
      {{mbOK, mbCancel}, false, -1, -1},
  };
  for (const Case& c : cases) {
    TMessageDialogRequest request = Question(c.buttons);
    request.showCloseButton = c.closeButton;
    auto form = Shown(request);
    EXPECT_EQ(TitleBarPart(form->windowFlags()),
              BorderFlags({TFormBorderStyle::bsDialog, c.closeButton ? biSystemMenu : 0u}))
        << "a dialog's title bar, its close button only when asked";
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(form->isVisible(), c.escAnswer < 0);
    if (c.escAnswer >= 0) {
      EXPECT_EQ(form->result(), c.escAnswer);
    }
    // A new dialog for the second half, because Esc may have closed the first one.
    form = Shown(request);
    form->close();  // the window manager's close request
    EXPECT_EQ(form->isVisible(), c.closeAnswer < 0);
    if (c.closeAnswer >= 0) {
      EXPECT_EQ(form->result(), c.closeAnswer);
    }
  }
}

// Plain buttons add (3 * 25) / 2 = 37 pixels to the widest text. With glyphs it is 16 for the
// picture and (3 * 9) / 2 = 13 around it, 29 in total. The requested least width is a lower bound,
// so 160 widens the buttons and -20 has no effect.
TEST_F(FormMDTest, TheButtonWidthFollowsTheWidestCaptionTheGlyphsAndTheLeastWidth) {
  struct Case {
    std::string ok, cancel;
    bool glyphs;
    int leastWidth;
    int countdown;
  };
  const Case cases[] = {
      {"OK", "Cancel", false, 75, 0},
      {"Replace every file", "Cancel", false, 75, 0},
      {"Replace every file", "Cancel", true, 75, 0},
      {"OK", "Cancel", false, 160, 0},
      {"OK", "Cancel", false, -20, 0},
      {"Keep both files", "Stop", false, 75, 30},
  };
  for (const Case& c : cases) {
    TMessageDialogRequest request = Question({mbOK, mbCancel});
    request.ok = c.ok;
    request.cancel = c.cancel;
    request.showButtonsGlyphs = c.glyphs;
    request.buttonWidth = c.leastWidth;
    request.maxShowTime = c.countdown;
    const auto form = Shown(request);
    QString okShown = QString::fromStdString(c.ok);
    // The seconds count towards the width: OK is the default here, and " (30)" is added to its
    // caption before measuring.
    if (c.countdown > 1) okShown += QString(" (%1)").arg(c.countdown);
    // The plain word "Cancel" is measured along with the caption actually used, so replacing it by
    // the shorter "Stop" does not narrow the buttons.
    int text = std::max(TextWidth(*form, okShown), TextWidth(*form, "Cancel"));
    text = std::max(text, TextWidth(*form, QString::fromStdString(c.cancel)));
    const int expected =
        std::max(c.glyphs ? text + 16 + (3 * (25 - 16)) / 2 : text + (3 * 25) / 2, c.leastWidth);
    EXPECT_EQ(Named(*form, "ButtonOK")->width(), expected) << c.ok << " " << c.leastWidth;
    EXPECT_EQ(Named(*form, "ButtonOK")->icon().isNull(), !c.glyphs);
    EXPECT_EQ(Named(*form, "ButtonOK")->height(), 25);
    EXPECT_EQ(Named(*form, "ButtonOK")->text(), okShown);
  }
}

TEST_F(FormMDTest, TheClientWidthTakesTheTextOrTheButtonRow) {
  TMessageDialogRequest request = Question({mbYes, mbNo, mbOK, mbCancel});
  request.text = "Short";
  auto form = Shown(request);
  // Four buttons and three gaps of 5; the client width adds a margin of 16 on each side.
  const int row = 4 * Named(*form, "ButtonOK")->width() + 3 * 5;
  // Makes sure this case tests the button row: with "Short" the text needs less room than the
  // buttons.
  EXPECT_GT(row + 32, 96 + TextWidth(*form, "Short"));
  EXPECT_EQ(form->width(), row + 32);

  request.text = "A much longer message that makes the dialog wider than its four buttons";
  form = Shown(request);
  const auto* label = form->findChild<QLabel*>("LabelText");
  // The text starts at 80, which is the margin of 16, the icon's 48 and a gap of 16; another 16
  // stay free on the right.
  EXPECT_EQ(form->width(), 80 + TextWidth(*form, QString::fromStdString(request.text)) + 16);
  EXPECT_EQ(InDialog(*form, label).left(), 80);
  // The buttons stand 16 below the icon: the design's 113 grows to 117.
  EXPECT_EQ(Named(*form, "ButtonOK")->y(), 64 + 16);
  // Icon bottom 64, gap 16, button 25 and bottom margin 12 make 117.
  EXPECT_EQ(form->height(), 64 + 16 + 25 + 12);
}

TEST_F(FormMDTest, ATextWiderThanTheWorkAreaWrapsInAWindowAsWideAsTheWorkArea) {
  TMessageDialogRequest request = Question({mbOK});
  for (int i = 0; i < 60; ++i) request.text += "the quick brown fox jumps over ";
  const auto form = Shown(request);
  const auto* label = form->findChild<QLabel*>("LabelText");
  // The frame is included in the comparison, so the window with its border fits the work area, not
  // just its client area.
  EXPECT_EQ(form->frameGeometry().width(), WorkArea().width());
  EXPECT_TRUE(label->wordWrap());
  EXPECT_EQ(label->width(), form->width() - 80 - 16);
  // More than two lines of height show that the text really wrapped and was not cut off at the
  // label's edge.
  EXPECT_GT(label->height(), 2 * QFontMetrics(label->font()).height());
  EXPECT_GE(Named(*form, "ButtonOK")->y(), InDialog(*form, label).bottom() + 16);
  EXPECT_TRUE(SaveScreen(*form, "TFormMD", GrabState("wide-text")));
}

// Here wrapping is not enough: the text area is limited in height and scrolls, so the buttons
// below it stay inside the window.
TEST_F(FormMDTest, AVeryLongTextScrollsInAWindowNoTallerThanTheWorkArea) {
  TMessageDialogRequest request = Question({mbYes, mbNo});
  for (int i = 0; i < 900; ++i) request.text += "word" + std::to_string(i) + " ";
  const auto form = Shown(request);
  const auto* area = form->findChild<QScrollArea*>("TextArea");
  EXPECT_LE(form->frameGeometry().height(), WorkArea().height());
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
  // The scroll bar's range is known at once, but the bar may need pending events before it is
  // visible.
  QApplication::processEvents();
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  EXPECT_GE(Named(*form, "ButtonYes")->y(), area->geometry().bottom() + 16);
  EXPECT_LE(Named(*form, "ButtonYes")->geometry().bottom(), form->height());
}

// A label 20 high starts at 16 + (48 - 20) / 2 - 2 = 28, while the six-line one starts level with
// the icon at 16. An empty text is laid out like a short one.
TEST_F(FormMDTest, AShortLabelIsCentredOnTheIconAndATallOneStartsAtItsTop) {
  struct Case {
    std::string text;
    bool centred;
  };
  const Case cases[] = {{"One line", true},
                        {"", true},
                        {"Line one\r\nline two\r\nthree\r\nfour\r\nfive\r\nsix", false}};
  for (const Case& c : cases) {
    TMessageDialogRequest request = Question({mbOK});
    request.text = c.text;
    const auto form = Shown(request);
    const QRect label = InDialog(*form, form->findChild<QLabel*>("LabelText"));
    EXPECT_EQ(label.top(), c.centred ? 16 + (48 - label.height()) / 2 - 2 : 16) << c.text;
    // The buttons follow the lower of label and icon. As the icon ends at 64 they start at 80 or
    // below, so the least values 76 for the buttons and 113 for the height do not decide the
    // result in these cases.
    const int below = std::max(label.bottom() + 1, 64) + 16;
    EXPECT_EQ(Named(*form, "ButtonOK")->y(), std::max(below, 76)) << c.text;
    EXPECT_EQ(form->height(), std::max(113, Named(*form, "ButtonOK")->y() + 25 + 12)) << c.text;
  }
}

TEST_F(FormMDTest, TheIconFollowsTheMessageType) {
  const TMsgDlgType types[] = {mtWarning, mtError, mtInformation, mtConfirmation, mtCustom};
  for (const TMsgDlgType type : types) {
    TMessageDialogRequest request = Question({mbOK});
    request.type = type;
    const auto form = Shown(request);
    const auto* icon = form->findChild<QLabel*>("ImageMD");
    // The icon keeps its place and size for mtCustom too, although that type has no picture.
    EXPECT_EQ(icon->geometry(), QRect(16, 16, 48, 48));
    const QPixmap expected = DialogPictures::TypeIcon(type);
    EXPECT_EQ(icon->pixmap().isNull(), type == mtCustom) << type;
    if (type != mtCustom) {
      // QPixmap has no comparison of its own, so the pixels are compared as images.
      EXPECT_EQ(icon->pixmap().toImage(), expected.toImage()) << type;
    }
  }
}

// Filling in the words is the request's default. Switched off, a button without a caption stays
// blank; a caption that is given, such as "Delete", is kept.
TEST_F(FormMDTest, EmptyCaptionsBecomeThePlainWordsOnlyWhenAsked) {
  TMessageDialogRequest request = Question({mbYes, mbNo, mbOK, mbCancel});
  request.yes = "Delete";
  auto form = Shown(request);
  EXPECT_EQ(Named(*form, "ButtonYes")->text(), "Delete");
  EXPECT_EQ(Named(*form, "ButtonNo")->text(), "No");
  EXPECT_EQ(Named(*form, "ButtonOK")->text(), "OK");
  EXPECT_EQ(Named(*form, "ButtonCancel")->text(), "Cancel");
  request.noBlankCaptions = false;
  form = Shown(request);
  EXPECT_EQ(Named(*form, "ButtonNo")->text(), "");
}

// Five seconds are 500 ticks of 10 ms. The ticks are made by calling the timer's handler, so the
// test need not wait for them.
TEST_F(FormMDTest, ACountdownShowsItsSecondsAndPressesTheDefaultAfterItsTicks) {
  TMessageDialogRequest request = Question({mbYes, mbNo}, mbYes);
  request.type = mtWarning;
  request.text = "The folder will be removed.";
  request.maxShowTime = 5;
  const auto form = Shown(request);
  auto* yes = Named(*form, "ButtonYes");
  const auto* bar = form->findChild<QProgressBar*>("PB_MD");
  EXPECT_EQ(yes->text(), "Yes (5)");
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 500);
  EXPECT_EQ(bar->width(), form->width() - 32);
  // The icon's bottom plus 8 is 72, so here the least position 76 decides.
  EXPECT_EQ(bar->y(), std::max(64 + 8, 76));
  EXPECT_EQ(yes->y(), bar->geometry().bottom() + 1 + 16);
  EXPECT_EQ(form->findChild<QTimer*>("TimerProgress")->interval(), 10);
  EXPECT_TRUE(SaveScreen(*form, "TFormMD", GrabState("countdown")));
  // The ticks add up: after 99 the caption is still 5, at 100 it is 4, at 200 it is 3, at 400 it
  // is 1, and at 499 it is still 1. The seconds change on full hundreds.
  const std::pair<int, const char*> steps[] = {
      {99, "Yes (5)"}, {1, "Yes (4)"}, {100, "Yes (3)"}, {200, "Yes (1)"}, {99, "Yes (1)"}};
  for (const auto& [ticks, caption] : steps) {
    for (int i = 0; i < ticks; ++i) form->TimerProgressTimer();
    EXPECT_EQ(yes->text(), caption) << bar->value();
    EXPECT_TRUE(form->isVisible());
  }
  form->TimerProgressTimer();  // tick 500: "(0)", then the press
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), mrYes);
  // Once the default is pressed the countdown leaves no trace: the caption loses its seconds, the
  // bar is hidden and TimeRemain is -1.
  EXPECT_EQ(yes->text(), "Yes");
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(form->TimeRemain(), -1);
}

// One second, zero and negative values all mean no countdown. Five seconds for No and Cancel start
// none either, because neither OK nor Yes is there to become the default.
TEST_F(FormMDTest, NoCountdownRunsForOneSecondOrLessOrWithoutADefaultButton) {
  struct Case {
    TMsgDlgButtons buttons;
    int seconds;
  };
  const Case cases[] = {
      {{mbYes, mbNo}, 1}, {{mbYes, mbNo}, 0}, {{mbYes, mbNo}, -7}, {{mbNo, mbCancel}, 5}};
  for (const Case& c : cases) {
    TMessageDialogRequest request = Question(c.buttons);
    request.maxShowTime = c.seconds;
    const auto form = Shown(request);
    EXPECT_TRUE(form->findChild<QProgressBar*>("PB_MD")->isHidden()) << c.seconds;
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
      EXPECT_FALSE(button->text().contains('(')) << button->text().toStdString();
    }
    // The hidden bar takes no room, so the buttons stand where they would without any countdown.
    EXPECT_EQ(Named(*form, "ButtonNo")->y(), 64 + 16);
    // Shown modally, nothing presses a button by itself.
    bool stillOpen = false;
    WhenShown([&](TFormMD& shown) {
      // Leaves the modal loop running for 60 ms before the test presses No itself. The dialog is
      // given as the timer's context, so the call is dropped if the dialog is destroyed first.
      QTimer::singleShot(60, &shown, [&] {
        stillOpen = shown.isVisible();
        shown.findChild<QPushButton*>("ButtonNo")->click();
      });
    });
    EXPECT_EQ(form->Execute(), (TDialogAnswer{mrNo, false}));
    EXPECT_TRUE(stillOpen) << c.seconds;
  }
}

// The box stands 8 below the 25-high buttons, in line with the left margin of 16, and the window
// ends 8 below the box in place of the usual 12 below the buttons.
TEST_F(FormMDTest, TheDontAskBoxStandsBelowTheButtonsAndItsTickIsAnswered) {
  TMessageDialogRequest request = Question({mbYes, mbNo});
  request.showDontAsk = true;
  request.dontAskID = "delete-file";
  request.dontAskMess = "Don't ask again";
  const auto form = Shown(request);
  const auto* box = form->findChild<QCheckBox*>("cbDontShow");
  const auto* yes = Named(*form, "ButtonYes");
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text(), "Don't ask again");
  EXPECT_EQ(box->pos(), QPoint(16, yes->y() + 25 + 8));
  EXPECT_EQ(form->height(), box->geometry().bottom() + 1 + 8);
  EXPECT_TRUE(SaveScreen(*form, "TFormMD", GrabState("dont-ask")));

  WhenShown([](TFormMD& shown) {
    // The box has to be ticked first, since the click on No ends the dialog and fixes the answer.
    QTest::mouseClick(shown.findChild<QCheckBox*>("cbDontShow"), Qt::LeftButton);
    QTest::mouseClick(shown.findChild<QPushButton*>("ButtonNo"), Qt::LeftButton);
  });
  EXPECT_EQ(form->Execute(), (TDialogAnswer{mrNo, true}));
  // Without the box nothing counts as ticked.
  const auto plain = Shown(Question({mbYes, mbNo}));
  EXPECT_TRUE(plain->findChild<QCheckBox*>("cbDontShow")->isHidden());
  WhenShown([](TFormMD& shown) { shown.findChild<QPushButton*>("ButtonYes")->click(); });
  EXPECT_EQ(plain->Execute(), (TDialogAnswer{mrYes, false}));
}

// The second line begins and ends with a blank, so both ends are tested. trimmed() also strips a
// carriage return, so the check fails if one of the "\r\n" is left in the label.
TEST_F(FormMDTest, AComposedTextShowsEachLineWithoutBlanksAtItsEnds) {
  // As the unlink question joins two table texts, the second of which
  // starts with a blank.
  TMessageDialogRequest request = Question({mbOK, mbCancel}, mbOK);
  request.caption = "Vexil";
  request.text =
      "Are you sure you want to stop synchronizing this folder?\r\n This will stop syncing your "
      "files with Vexil, but won't delete the files in the Vexil folder on this computer. ";
  const auto form = Shown(request);
  const QStringList lines = form->findChild<QLabel*>("LabelText")->text().split('\n');
  ASSERT_EQ(lines.size(), 2);
  for (const QString& line : lines) EXPECT_EQ(line, line.trimmed()) << line.toStdString();
  EXPECT_TRUE(lines[1].startsWith("This will stop syncing your files with Vexil"));
  EXPECT_TRUE(SaveScreen(*form, "TFormMD", GrabState("unlink-question")));
}

TEST_F(FormMDTest, AConfirmationWithYesAndNoIsGrabbed) {
  TMessageDialogRequest request = Question({mbYes, mbNo}, mbYes);
  request.caption = "Vexil";
  request.text =
      "File 'report.txt' was deleted from your Vexil web account.\r\n"
      "Delete it on this computer too?";
  const auto form = Shown(request);
  EXPECT_EQ(ShownButtons(*form), (std::vector<std::string>{"ButtonYes", "ButtonNo"}));
  EXPECT_TRUE(SaveScreen(*form, "TFormMD", GrabState("confirmation")));
}

// On the main thread no synchronizer is needed, and none is installed here: the call runs the
// dialog itself and returns after the click.
TEST_F(FormMDTest, OnTheMainThreadTheQuestionIsShownAtOnceAndAnsweredByItsButton) {
  SetDialogService(std::make_shared<TQtDialogService>());
  std::string shownText;
  WhenShown([&](TFormMD& shown) {
    shownText = shown.findChild<QLabel*>("LabelText")->text().toStdString();
    QTest::mouseClick(shown.findChild<QPushButton*>("ButtonYes"), Qt::LeftButton);
  });
  // Starts as true so that the false below proves the call wrote its answer.
  bool ticked = true;
  EXPECT_EQ(ShowMessageDialog(Question({mbYes, mbNo}), ticked), mrYes);
  EXPECT_EQ(shownText, "Delete the file?");
  EXPECT_FALSE(ticked);
}

TEST_F(FormMDTest, AWorkerThreadWaitsForTheAnswerGivenOnTheMainThread) {
  SetDialogService(std::make_shared<TQtDialogService>());
  const std::thread::id mainThread = std::this_thread::get_id();
  // Has to live as long as the worker may ask: through it the question reaches the main thread.
  const TSynchronizedOnQtMainThread synchronized;
  std::thread::id dialogThread;
  WhenShown([&](TFormMD& shown) {
    dialogThread = std::this_thread::get_id();
    QTest::mouseClick(shown.findChild<QPushButton*>("ButtonNo"), Qt::LeftButton);
  });
  // Written by the worker while the main thread polls it, hence atomic; -1 means no answer yet.
  std::atomic<int> answer{-1};
  std::thread worker([&] {
    bool ticked = false;
    answer = ShowMessageDialog(Question({mbYes, mbNo}), ticked);
  });
  EXPECT_TRUE(Eventually([&] {
    // The worker is blocked until the main thread handles its events. The dialog then runs inside
    // this call, which returns after the click on No.
    QApplication::processEvents();
    return answer.load() != -1;
  }));
  worker.join();
  EXPECT_EQ(answer.load(), mrNo);
  EXPECT_EQ(dialogThread, mainThread);
}

TEST_F(FormMDTest, WhileTheProgramStopsAQuestionAnswersNothingAtOnce) {
  SetDialogService(std::make_shared<TQtDialogService>());
  // Set before the question is asked, so the service has to return mrNone without opening a
  // dialog.
  desktop->stopProcess = true;
  bool shown = false;
  WhenShown([&](TFormMD& form) {
    shown = true;
    // Closes a dialog that should not have appeared, so that the test fails at its checks and does
    // not hang in the modal loop.
    form.done(mrOk);
  });
  bool ticked = true;
  EXPECT_EQ(ShowMessageDialog(Question({mbOK}), ticked), mrNone);
  QApplication::processEvents();
  EXPECT_FALSE(shown);
}

// No button is pressed: the open dialog has to notice the flag by itself and end with mrNone and
// no tick. Otherwise ShowMessageDialog would not return here.
TEST_F(FormMDTest, AStopWhileTheDialogIsOpenEndsItWithNothing) {
  SetDialogService(std::make_shared<TQtDialogService>());
  WhenShown([&](TFormMD&) { desktop->stopProcess = true; });
  bool ticked = true;
  EXPECT_EQ(ShowMessageDialog(Question({mbYes, mbNo}), ticked), mrNone);
  EXPECT_FALSE(ticked);
}

// A service that answers every question with OK, unseen.
class TAnsweringOk : public IDialogService {
 public:
  TDialogAnswer RunDialog(const TMessageDialogRequest&) override { return {mrOk, false}; }
};

// The two possible answers differ on purpose: mrOk can come from the installed TAnsweringOk, while
// a real dialog would be closed by the watch with mrCancel.
TEST_F(FormMDTest, OnAScreenThatShowsNothingTheInstalledServiceStays) {
  // The rest is meaningful only on the offscreen platform; elsewhere the Qt service could be
  // installed and a window shown.
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  EXPECT_FALSE(ScreenShowsWindows());
  SetDialogService(std::make_shared<TAnsweringOk>());
  InstallQtDialogServiceOnScreen();
  bool shown = false;
  WhenShown([&](TFormMD& form) {
    shown = true;
    form.done(mrCancel);
  });
  bool ticked = false;
  EXPECT_EQ(ShowMessageDialog(Question({mbOK, mbCancel}), ticked), mrOk);
  QApplication::processEvents();
  EXPECT_FALSE(shown);
}

// A question the program asks, or a message it shows, in its own texts.
struct TDialogKind {
  const char* name;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
  // A function and not a string, because the table is built before the fixture calls
  // CreateTranslation(); the text is looked up when the test runs.
  std::function<std::string()> text;
};

const TDialogKind kDialogKinds[] = {
    {"information",
     mtInformation,
     {mbOK},
     [] { return Format(TranslatedText("Infos", "updateUnavailable_"), {"Vexil"}); }},
    {"question",
     mtConfirmation,
     {mbYes, mbNo},
     [] {
       return Format(TranslatedText("LinksForm", "toShareFolder"),
                     {"Holiday photos of the whole family, summer 2025"});
     }},
    {"warning",
     mtWarning,
     {mbOK, mbCancel},
     [] {
       return Format(TranslatedText("Errors", "invalidEmail"),
                     {"ann.lee.of.the.accounts.department@branch-office"});
     }},
    {"error", mtError, {mbOK}, [] {
       return TranslatedText("Errors", "GetDescription") +
              ". The service did not answer in time.\r\nPlease check your connection to the "
              "internet and try again later.";
     }}};

// The translation is created after the base has set up gDesktop and is freed before the base frees
// it.
class FormMDKindsTest : public FormMDTest, public ::testing::WithParamInterface<TDialogKind> {
 protected:
  FormMDKindsTest() { CreateTranslation(); }
  ~FormMDKindsTest() override { FreeTranslation(); }

  // The dialog of the kind, as the program's message box asks for it, laid
  // out in its own font or in that font one point larger.
  std::unique_ptr<TFormMD> ShowKind(const TDialogKind& Kind, bool Larger) {
    TMessageDialogRequest request;
    request.caption = "Vexil";
    request.text = Kind.text();
    request.type = Kind.type;
    request.buttons = Kind.buttons;
    // The four captions are translated whatever buttons the kind shows; the set in `buttons`
    // decides which are seen.
    request.yes = TranslatedText("Common", "yes");
    request.no = TranslatedText("Common", "no");
    request.ok = TranslatedText("Common", "OK");
    request.cancel = TranslatedText("Common", "Cancel");
    auto form = std::make_unique<TFormMD>();
    // Set before Prepare, which lays the dialog out by measuring in its font; a later change would
    // leave sizes made for the smaller text.
    if (Larger) form->setFont(OnePointLarger(form->font(), form.get()));
    form->Prepare(request);
    form->show();
    return form;
  }
};

// Each kind shows its text and buttons whole, inside the dialog and apart,
// at its own font and at one a point larger (the dialog's font is set in
// pixels: a desktop's font does not change it, but another machine's face
// renders wider).
TEST_P(FormMDKindsTest, ShowsEveryTextWhole) {
  const TDialogKind& kind = GetParam();
  const auto form = ShowKind(kind, false);
  EXPECT_TRUE(SaveScreen(*form, "TFormMD", GrabState(kind.name)));
  const auto larger = ShowKind(kind, true);
  // Confirms that the larger font has reached the label; without this the second grab could repeat
  // the first and test nothing new.
  ASSERT_GT(larger->findChild<QLabel*>("LabelText")->font().pixelSize(),
            form->findChild<QLabel*>("LabelText")->font().pixelSize());
  EXPECT_TRUE(SaveScreen(*larger, "TFormMD", GrabState(std::string(kind.name) + "-larger-font")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormMDKindsTest, ::testing::ValuesIn(kDialogKinds),
                         [](const ::testing::TestParamInfo<TDialogKind>& info) {
                           // The kind's name becomes part of the test's name, so it may hold only
                           // letters, digits and underscores, and no two kinds may share one.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vexil::test
