// The message window with pictures and its folder-path form under the
// offscreen platform: layout, buttons and their results, callbacks, the
// busy look and error line, the don't-show-again flag in the sandbox's
// registry hive, and the factories that hand the windows out.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "app/controls/AnimatedImage.h"
#include "app/controls/ImageList.h"
#include "app/controls/PNGButton.h"
#include "app/controls/PNGCheckbox.h"
#include "app/forms/DataModule.h"
#include "app/forms/Fonts.h"
#include "app/forms/PNGMessage.h"
#include "app/forms/QtFonts.h"
#include "app/forms/QtMessageLoop.h"
#include "app/tests/RecordingMainForm.h"
#include "foundation/AppRegistry.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/IPathDialogForm.h"
#include "foundation/LanguageOptions.h"
#include "foundation/LocalProcPlacement.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "foundation/tests/OptionsTestSupport.h"
#include "localization/Translation.h"
#include "platform/MessageBus.h"
#include "platform/Registry.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/LargerProgramFonts.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

// The key under the current user's root in which the don't-show flags are looked up, one value for
// each flag id.
constexpr const char* kKey = "\\SOFTWARE\\Vexil";
using TFontOf = const TFont& (IFonts::*)() const;

// The folder picker a user answers: it records its title and picks `choice`
// (or is cancelled).
class TPickedFolder : public IPathDialogForm {
 public:
  // The title goes into a string of the test by reference, because the picker itself is gone once
  // the form has used it. The answer is copied, so a test that changes it must do so before the
  // next picker is made.
  TPickedFolder(std::string& caption, std::string choice, bool confirm)
      : caption_(caption), choice_(std::move(choice)), confirm_(confirm) {}
  void SetCaption(const std::string& Caption) override { caption_ = Caption; }
  void SetButtonTexts(const std::string&, const std::string&, const std::string&) override {}
  void SetPath(const std::string&) override {}
  bool ShowModal() override { return confirm_; }
  std::string GetPath() const override { return choice_; }

 private:
  std::string& caption_;
  std::string choice_;
  bool confirm_;
};

// The fixture supplies what the forms take from globals: translation, controller, registry and a
// running bus loop. Tests get a window through Make(), queue their clicks with Then() and enter
// ShowModal(), or show it modeless and click directly.
class PNGMessageTest : public OptionsTest {
 protected:
  static void SetUpTestSuite() { EnsureQtApplication(); }

  PNGMessageTest() {
    CreateTranslation();
    // The deleter does nothing because the controller belongs to the fixture; the global pointer
    // only borrows it.
    gInterfaceController.Set(
        std::shared_ptr<TInterfaceController>(&controller, [](TInterfaceController*) {}));
    controller.Registries.Bind([this] { return registry; });
    RegisterPNGMessageForms();
    qtLoop_ = std::make_unique<TQtMessageLoop>();
  }
  ~PNGMessageTest() override {
    // The order matters. The bus loop stops before the windows it serves are deleted, and the
    // windows go before the controller and the translation they were built with. The references in
    // refs are released last, with the members.
    qtLoop_.reset();
    // topLevelWidgets() returns a list of its own, so deleting windows does not disturb the loop
    // over it.
    for (QWidget* window : QApplication::topLevelWidgets()) delete window;
    // The screen source is global; clearing it keeps a made-up screen from reaching the next test.
    SetScreenGeometrySource(nullptr);
    gInterfaceController.Free();
    FreeTranslation();
  }

  // A window from the factory, kept by the test; its window for the checks.
  TfPNGMessage* Make(const std::string& text, TMsgDlgButtons buttons, CfPNGCallBack callback = {},
                     bool dontShow = false, const std::string& id = "") {
    // The factory hands out only the interface, so Last() has to find the widget behind it for the
    // checks.
    refs.push_back(controller.CreatePNGMessageFormInstance());
    refs.back()->SetMessage(text, "Free space", buttons, std::move(callback), dontShow, id);
    return Last();
  }
  // The window the factory made last: the one the test has not seen yet.
  TfPNGMessage* Last() {
    // The search takes the top-level message window that is not yet in seen. Qt promises no order
    // for that list, so only one unseen window may exist at a time: call this after each creation,
    // before the next. It returns null when there is nothing new.
    TfPNGMessage* made = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* form = dynamic_cast<TfPNGMessage*>(window);
      if (form == nullptr) continue;
      const bool known = std::any_of(seen.begin(), seen.end(),
                                     [form](const QPointer<TfPNGMessage>& s) { return s == form; });
      if (!known) made = form;
    }
    // A freed window's pointer goes null, so a new window at its address is new.
    if (made != nullptr) seen.emplace_back(made);
    return made;
  }
  // A zero timer fires as soon as an event loop runs, here the one inside ShowModal(). Queue the
  // action before that call, which blocks. Captures by reference hold because ShowModal() returns
  // in the same scope.
  static void Then(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }
  // The press and release are handled before this returns, so a check may follow directly.
  static void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
  static QLabel* LabelOf(QWidget* form, const char* name) { return form->findChild<QLabel*>(name); }

  bool Flag(const std::string& name) const {
    // A missing value and a stored 0 both read as false. A test that must tell them apart asks
    // ReadDword for has_value().
    return Registry(RegRoot::CurrentUser).ReadDword(kKey, name).value_or(0) != 0;
  }

  std::vector<std::shared_ptr<IPNGMessageForm>> refs;
  std::vector<QPointer<TfPNGMessage>> seen;
  // The windows' bus messages reach them while the toolkit's loop runs.
  std::unique_ptr<TQtMessageLoop> qtLoop_;
};

TEST_F(PNGMessageTest, TheWindowIsItsPicturesSizeWithoutBorderAndEitherPictureDragsIt) {
  TfPNGMessage* form = Make("Get 5 GB for free.", {mbOK, mbCancel});
  form->Show();
  EXPECT_EQ(form->size(), QSize(422, 297));
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(LabelOf(form, "iBackground")->geometry(), QRect(0, 0, 422, 297));
  EXPECT_EQ(LabelOf(form, "iHeader")->geometry(), QRect(-1, 0, 422, 144));
  // y = 280 is below the header picture, which ends at 144, so this press reaches the background.
  // The next one lands on the header.
  QTest::mousePress(LabelOf(form, "iBackground"), Qt::LeftButton, {}, QPoint(200, 280));
  QTest::mousePress(LabelOf(form, "iHeader"), Qt::LeftButton, {}, QPoint(30, 20));
  EXPECT_EQ(form->SystemMoves(), 2);
  EXPECT_TRUE(form->findChild<TsPNGButton*>("pngbClose")->isVisible());
  const QRect corner = form->findChild<TsPNGButton*>("pngbClose")->geometry();
  // 422 - 22 - 15 = 385: the corner button keeps 15 pixels from the right edge and from the top.
  EXPECT_EQ(corner, QRect(422 - 22 - 15, 15, 22, 22));
}

TEST_F(PNGMessageTest, EachButtonHasItsCaptionAndEndsAModalShowWithItsResult) {
  struct Case {
    TMsgDlgBtn kind;
    const char* name;
    const char* key;
    int result;  // 0: the button ends nothing
  };
  const Case cases[] = {
      {mbYes, "pngbYes", "yes", 6},
      {mbNo, "pngbNo", "no", 7},
      {mbOK, "pngbOk", "OK", 1},
      {mbCancel, "pngbCancel", "Cancel", 2},
      {mbAbort, "pngbAbort", "Abort", 3},
      {mbRetry, "pngbRetry", "retry", 4},
      {mbIgnore, "pngbIgnore", "Ignore", 5},
      {mbAll, "pngbAll", "All", 8},
      {mbNoToAll, "pngbNoToAll", "noToAll", 9},
      {mbYesToAll, "pngbYesToAll", "yesToAll", 10},
      {mbHelp, "pngbHelp", "Help", 0},
      {mbClose, "pngbCloseD", "Close", 0},
  };
  for (const Case& c : cases) {
    TfPNGMessage* form = Make("Choose", {c.kind});
    auto* button = form->findChild<TsPNGButton*>(c.name);
    // The lookup by object name and the one by kind must give the same button; the other tests
    // rely on either.
    ASSERT_EQ(button, form->Button(c.kind)) << c.name;
    EXPECT_EQ(button->size(), QSize(77, 25));
    EXPECT_EQ(button->Caption().toStdString(), TranslatedText("Common", c.key));
    EXPECT_EQ(button->ModalResult(), c.result);
    // The references to button, form and c stay valid, since the action runs inside the
    // ShowModal() call of this same round.
    Then([&] {
      EXPECT_TRUE(button->isVisible() && button->isEnabled()) << c.name;
      Click(button);
      // A button without a result leaves the modal show; the corner button ends it.
      if (form->isVisible()) Click(form->findChild<TsPNGButton*>("pngbClose"));
    });
    // Help and Close have no result of their own, so their rounds end through the corner button,
    // which yields 11.
    EXPECT_EQ(form->ShowModal(), c.result == 0 ? 11 : c.result) << c.name;
  }
}

TEST_F(PNGMessageTest, TheCallbackHearsTheKindAndOnlyCaFreeClosesTheWindow) {
  std::vector<TMsgDlgBtn> heard;
  // The callback reads this variable at each click, so the queued action can change the answer
  // between clicks.
  TCloseAction answer = caNone;
  IPNGMessageForm* sender = nullptr;
  TfPNGMessage* form = Make("Get 5 GB", {mbOK, mbCancel}, [&](IPNGMessageForm* s, TMsgDlgBtn b) {
    sender = s;
    heard.push_back(b);
    return answer;
  });
  bool openAfterKeep = false;
  Then([&] {
    Click(form->Button(mbOK));  // caNone: the window stays, also in a modal show
    // Gives a wrongly requested close the chance to take effect before visibility is read.
    QApplication::processEvents();
    openAfterKeep = form->isVisible();
    answer = caHide;
    // The corner button reports mbClose, the same kind as the Close button in the row. caHide does
    // not close the window either.
    Click(form->findChild<TsPNGButton*>("pngbClose"));
    answer = caFree;
    Click(form->Button(mbCancel));
  });
  // A close through the callback ends the modal show with 2 whichever button was clicked; the
  // Retry test shows the difference, as that button's own result would be 4.
  EXPECT_EQ(form->ShowModal(), 2) << "closed by the callback";
  EXPECT_TRUE(openAfterKeep);
  EXPECT_EQ(heard, (std::vector<TMsgDlgBtn>{mbOK, mbClose, mbCancel}));
  EXPECT_EQ(sender, static_cast<IPNGMessageForm*>(form));
}

TEST_F(PNGMessageTest, ACallbackThatRaisesIsLoggedAndTheWindowStaysUsable) {
  int calls = 0;
  TfPNGMessage* form = Make("Retry?", {mbRetry, mbCancel}, [&](IPNGMessageForm*, TMsgDlgBtn) {
    // Only the first call throws. The second returns caFree, so the same button must still work
    // after the failure.
    if (++calls == 1) throw std::runtime_error("callback broke");
    return caFree;
  });
  Then([&] {
    Click(form->Button(mbRetry));
    EXPECT_TRUE(form->isVisible());
    Click(form->Button(mbRetry));
  });
  EXPECT_EQ(form->ShowModal(), 2);
  EXPECT_EQ(calls, 2);
  // One entry for two clicks: the successful call logs nothing.
  EXPECT_EQ(CountOf(LogUpToNow(), "TfPNGMessage.bngbClick"), 1);
}

TEST_F(PNGMessageTest, WithoutACallbackAModelessWindowClosesOnAnyButton) {
  TfPNGMessage* form = Make("Done", {mbHelp});
  // A QPointer turns null when its object is destroyed, which makes the deletion visible without
  // touching freed memory.
  const QPointer<TfPNGMessage> alive(form);
  form->Show();
  Click(form->Button(mbHelp));
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(Eventually([&] {
    // processEvents() leaves deferred deletions alone in this situation, so they are sent by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return alive.isNull();
  })) << "closing frees the window";
  // The factory's reference outlives it and ignores every call.
  refs.back()->SetError("late");
  refs.back()->Processing(true);
  // With the window gone the reference answers with neutral values, 0 and false, instead of
  // reaching for it.
  EXPECT_EQ(refs.back()->ShowModal(), 0);
  EXPECT_FALSE(refs.back()->AdjustToTray());
}

TEST_F(PNGMessageTest, TheIdIsTheCallersOrTheGroupedUpperCaseMD5OfTheMessage) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "90015098-3CD2-4FB0-D696-3F7D28E17F72"},
      {"", "D41D8CD9-8F00-B204-E980-0998ECF8427E"},
  };
  for (const auto& [text, id] : cases) {
    // The 32 hex digits of the digest are split 8-4-4-4-12, so "abc" starts with 90015098-3CD2.
    EXPECT_EQ(TfPNGMessage::MessageID(text), id);
    EXPECT_EQ(Make(text, {mbOK})->Flag(), id);
  }
  // An id from the caller replaces the digest, even for a text whose digest is known.
  EXPECT_EQ(Make("abc", {mbOK}, {}, true, "FirstScreenshot")->Flag(), "FirstScreenshot");
}

TEST_F(PNGMessageTest, TheHeaderIsCentredAboveTheBandsEndAndTheMessageBelowIt) {
  TfPNGMessage* form = Make("You have used 80% of your space.", {mbOK});
  form->Show();
  const QRect header = LabelOf(form, "lHeader")->geometry();
  // lrint rounds halves to the even number by default: a header 101 wide gives 160.5 and so 160.
  // Integer division would differ for other widths.
  EXPECT_EQ(header.left(), static_cast<int>(std::lrint((422 - header.width()) / 2.0)));
  // The header is centred in the last 46 rows of the 144 high picture. With a height of 20 the top
  // is 144 - 20 - 13 = 111.
  EXPECT_EQ(header.top(),
            144 - header.height() - static_cast<int>(std::lrint((46 - header.height()) / 2.0)));
  EXPECT_EQ(LabelOf(form, "lMessage")->geometry().topLeft(), QPoint(15, 154));
  // 422 less a margin of 15 on both sides is 392, the width all wrapping is measured against.
  EXPECT_EQ(LabelOf(form, "lMessage")->width(), 392);

  // A very long header wraps within the band's width.
  std::string longHeader;
  for (int i = 0; i < 12; ++i) longHeader += "Synchronization paused ";
  // A second SetMessage on the open window must lay the texts out again, not only replace them.
  refs.back()->SetMessage("text", longHeader, {mbOK}, {}, false, "");
  const QRect wrapped = LabelOf(form, "lHeader")->geometry();
  EXPECT_LE(wrapped.width(), 392);
  // More than two line heights proves that the text wrapped and was not cut.
  EXPECT_GT(wrapped.height(), 2 * QFontMetrics(LabelOf(form, "lHeader")->font()).height());
}

TEST_F(PNGMessageTest, TheTextsTakeTheProgramsFontSet) {
  struct Row {
    const char* label;
    // A pointer to the accessor, not a font, so one table serves both font sets of the loop below.
    TFontOf font;
    QColor colour;  // invalid: the font's own
  };
  const Row rows[] = {
      {"lHeader", &IFonts::headerFont, {}},
      {"lMessage", &IFonts::controlFont, {}},
      {"lErrorText", &IFonts::processFont, QColor(Qt::red)},
  };
  // Before the desktop: a set at the screen's density; then the desktop's
  // own set (here one of another density, so its heights differ).
  for (const double dpi : {ScreenDpi(), 192.0}) {
    SCOPED_TRACE(dpi);
    const auto fonts = std::make_shared<TMyFonts>(dpi);
    // The first round runs without a desktop, the second installs one. The window must then take
    // the desktop's fonts, whose heights differ because of the density.
    if (dpi == 192.0) {
      auto desktop = std::make_unique<TDesktop>();
      desktop->Fonts = fonts;
      gDesktop.Set(std::move(desktop));
    }
    TfPNGMessage* form = Make("Your space is full.", {mbOK});
    form->Show();
    form->SetError("Try again later");
    for (const Row& row : rows) {
      const TFont& font = (*fonts.*row.font)();
      QLabel* label = LabelOf(form, row.label);
      // The program's font heights are negative pixel sizes: a Height of -16 is a pixel size of 16
      // in Qt.
      EXPECT_EQ(label->font().pixelSize(), -font.Height()) << row.label;
      EXPECT_EQ(label->font().bold(), font.Style.Contains(fsBold)) << row.label;
      // A font without a name leaves the family to the toolkit, so there is nothing to compare.
      if (!font.Name.empty()) {
        EXPECT_EQ(label->font().family().toStdString(), font.Name) << row.label;
      }
      EXPECT_EQ(label->palette().color(QPalette::WindowText),
                row.colour.isValid() ? row.colour : ToQColor(font.Color))
          << row.label;
    }
    form->Close();
  }
  // The desktop is global and would otherwise lend its fonts to later tests.
  gDesktop.Free();
}

TEST_F(PNGMessageTest, AWordWiderThanTheMessageWrapsInsideTheWindow) {
  const std::string address =
      "ProgramScreenTest-TheVerificationBoxShowsAndItsResendAsksTheService@example.com";
  const std::string text = "We have sent you a confirmation letter. " + address;
  TfPNGMessage* form = Make(text, {mbOK, mbCancel});
  form->Show();
  QLabel* message = LabelOf(form, "lMessage");
  const QFontMetrics metrics(message->font());
  // The precondition of the test: if the word fitted into 392 pixels, nothing would have to break
  // inside it.
  ASSERT_GT(metrics.horizontalAdvance(QString::fromStdString(address)), 392);
  // The height of 1 << 20 is no real limit, so the rectangle returned is as high as the wrapped
  // text needs.
  const QRect drawn =
      metrics.boundingRect(QRect(0, 0, 392, 1 << 20), Qt::TextWordWrap, message->text());
  EXPECT_LE(drawn.width(), 392);
  EXPECT_EQ(message->height(), drawn.height());
  // U+200B is the zero-width space, which allows a line break without showing. Once these are
  // removed the text must equal the input. text() returns a copy, so the label keeps its own.
  EXPECT_EQ(message->text().remove(QChar(0x200B)).toStdString(), text)
      << "only break chances added";
  EXPECT_TRUE(SaveScreen(*form, "TfPNGMessage", GrabState("long-word")));
}

TEST_F(PNGMessageTest, ButtonRowsHoldFiveAndEachRowIsCentred) {
  struct Case {
    TMsgDlgButtons buttons;
    bool box;
    std::vector<QPoint> places;  // in kind order
  };
  // This is 242. Each button takes 82 pixels, 77 and a gap of 5, so five start at (422 - 410) / 2
  // = 6 and two at 129. A single row without the box sits at 257, with the box at 242. Two rows
  // start at 242 without the box and at 212 with it, 30 apart.
  const int top = 297 - 25 - 30;
  const Case cases[] = {
      {{mbOK, mbCancel}, false, {{(422 - 164) / 2, top + 15}, {(422 - 164) / 2 + 82, top + 15}}},
      {{mbOK, mbCancel}, true, {{(422 - 164) / 2, top}, {(422 - 164) / 2 + 82, top}}},
      {{mbYes, mbNo, mbOK, mbCancel, mbAbort},
       false,
       {{6, top + 15}, {88, top + 15}, {170, top + 15}, {252, top + 15}, {334, top + 15}}},
      {{mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry},
       false,
       {{6, top}, {88, top}, {170, top}, {252, top}, {334, top}, {(422 - 82) / 2, top + 30}}},
      {{mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore},
       true,
       {{6, top - 30},
        {88, top - 30},
        {170, top - 30},
        {252, top - 30},
        {334, top - 30},
        {(422 - 164) / 2, top},
        {(422 - 164) / 2 + 82, top}}},
  };
  for (const Case& c : cases) {
    // Both cases with the box share one id. That works because the box stays unticked and closing
    // stores false; a ticked box would keep the later window from showing.
    TfPNGMessage* form = Make("Question", c.buttons, {}, c.box, c.box ? "rows-box" : "");
    form->Show();
    std::vector<QPoint> places;
    // Walking the kinds in their numeric order gives the buttons as they stand in the rows, so the
    // places compare directly.
    for (int kind = 0; kind <= mbClose; ++kind) {
      TsPNGButton* button = form->Button(static_cast<TMsgDlgBtn>(kind));
      EXPECT_EQ(button->isVisible(), c.buttons.Contains(static_cast<TMsgDlgBtn>(kind)));
      if (button->isVisible()) places.push_back(button->pos());
    }
    EXPECT_EQ(places, c.places) << places.size() << (c.box ? " with box" : "");
    auto* box = form->findChild<TsPNGCheckbox*>("cbMain");
    EXPECT_EQ(box->isVisible(), c.box);
    if (c.box) {
      const QLabel* label = box->Label();
      EXPECT_EQ(label->text().toStdString(), TranslatedText("Common", "dontshow"));
      EXPECT_EQ(box->y(), top + 30);
      // Box and label are centred as a pair by their widths alone; the gap of 2 checked next is
      // not part of the sum.
      EXPECT_EQ(box->x(), (422 - box->width() - label->width()) / 2);
      EXPECT_EQ(label->x(), box->geometry().right() + 1 + 2);
      EXPECT_EQ(label->y(), box->y() + (box->height() - label->height()) / 2);
      EXPECT_LE(label->geometry().bottom(), 297) << "the box stays on the window";
    }
    // The number of buttons picks the cases worth a picture: two with and without the box, and
    // seven for the full two rows.
    if (places.size() == 2) {
      EXPECT_TRUE(
          SaveScreen(*form, "TfPNGMessage", GrabState(c.box ? "two-buttons-box" : "two-buttons")));
    }
    if (places.size() == 7) {
      EXPECT_TRUE(SaveScreen(*form, "TfPNGMessage", GrabState("rows-with-box")));
    }
    form->Close();
  }
}

TEST_F(PNGMessageTest, TheDontShowFlagIsWrittenOnCloseAndATickedMessageIsNeverSeen) {
  TfPNGMessage* form = Make("Screenshots go to your account.", {mbOK}, {}, true);
  const std::string flag = form->Flag();
  auto* box = form->findChild<TsPNGCheckbox*>("cbMain");
  Then([&] {
    EXPECT_FALSE(box->Checked());
    // Ticking only changes the box; the flag is stored when the next click closes the window.
    Click(box);
    Click(form->Button(mbOK));
  });
  EXPECT_EQ(form->ShowModal(), 1);
  EXPECT_TRUE(Flag(flag));

  // The same text shares the flag: the window closes while it is shown.
  TfPNGMessage* again = Make("Screenshots go to your account.", {mbOK}, {}, true);
  bool seen = false;
  Then([&] { seen = again->isVisible(); });
  // The result is that of Cancel although nobody clicked, so a caller must not read it as consent.
  EXPECT_EQ(again->ShowModal(), 2);
  EXPECT_FALSE(again->isVisible());
  // If the modal loop never ran, the queued action is still waiting with references to seen and
  // again. It has to run here, while both exist.
  QApplication::processEvents();
  EXPECT_FALSE(seen);
  TfPNGMessage* modeless = Make("Screenshots go to your account.", {mbOK}, {}, true);
  modeless->Show();
  EXPECT_FALSE(modeless->isVisible());

  // An explicit id is a flag of its own; unticking clears a set flag.
  TfPNGMessage* other = Make("Screenshots go to your account.", {mbOK}, {}, true, "Other-Id");
  // The text is the same as the ticked one, yet the window stays open to be clicked, because the
  // id decides and not the text.
  Then([&] { Click(other->Button(mbOK)); });
  EXPECT_EQ(other->ShowModal(), 1);
  EXPECT_FALSE(Flag("Other-Id"));
  EXPECT_TRUE(Registry(RegRoot::CurrentUser).ReadDword(kKey, "Other-Id").has_value())
      << "written also when not ticked";
  // A window shown before its flag was set writes its own, unticked, state.
  TfPNGMessage* first = Make("Other text", {mbOK}, {}, true, "Shared-Id");
  first->Show();
  // The flag is set behind the open window's back. Its box is still unticked, so the close
  // overwrites true with false.
  registry->SetBoolFlag("Shared-Id", true, "");
  Click(first->Button(mbOK));
  EXPECT_FALSE(Flag("Shared-Id"));
}

TEST_F(PNGMessageTest, AnUnwritableHiveLeavesTheFlagUnsetIsLoggedAndTheWindowCloses) {
  TfPNGMessage* form = Make("Read-only registry", {mbOK}, {}, true, "ReadOnly-Flag");
  // The user's hive cannot be made: its folder would lie under a file.
  const std::string config = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  sandbox.WriteFile("blocker", "");
  Then([&] {
    // The path leads through "blocker", which is a plain file, so no directory can be made there.
    // The switch happens only once the modal loop runs, so it is the writing at the close that
    // fails.
    setenv("XDG_CONFIG_HOME", (sandbox.Root() / "blocker" / "config").c_str(), 1);
    Click(form->findChild<TsPNGCheckbox*>("cbMain"));
    Click(form->Button(mbOK));
  });
  EXPECT_EQ(form->ShowModal(), 1);
  // The variable is restored before Flag() reads, so the check looks into the usual hive, and
  // later tests find it unchanged.
  if (config.empty()) {
    unsetenv("XDG_CONFIG_HOME");
  } else {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  EXPECT_FALSE(Flag("ReadOnly-Flag"));
  // The failure is logged once by the close, which still returned the result of OK above.
  EXPECT_EQ(CountOf(LogUpToNow(), "TfPNGMessage.FormClose"), 1);
}

TEST_F(PNGMessageTest, TheBusyLookDisablesTheButtonsAndClearsTheErrorLine) {
  TfPNGMessage* form = Make("Get 5 GB", {mbOK, mbCancel}, {}, true, "busy-box");
  form->Show();
  auto* box = form->findChild<TsPNGCheckbox*>("cbMain");
  QLabel* error = LabelOf(form, "lErrorText");
  auto* busy = form->findChild<TsAnimatedImage*>("gaLoad");
  form->SetError("The verification mail could not be sent");
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(error->x(), static_cast<int>(std::lrint((422 - error->width()) / 2.0)));
  // The animation's place is fixed: x = 180 and y = 266, with a size of 36.
  EXPECT_EQ(busy->geometry(), QRect(211 - 36 - 15 + 20, 20 + 297 - 36 - 15, 36, 36));

  form->Processing(true);
  EXPECT_FALSE(form->Button(mbOK)->isEnabled());
  EXPECT_FALSE(form->Button(mbCancel)->isEnabled());
  EXPECT_FALSE(box->isEnabled());
  EXPECT_TRUE(busy->isVisible());
  EXPECT_FALSE(error->isVisible()) << "a new attempt clears the old error";
  // An error may arrive while the window is still busy. It shows at once and, as checked below,
  // survives the end of the busy state; only Processing(true) or an empty error clears it.
  form->SetError("Verification mail limit reached");
  EXPECT_TRUE(SaveScreen(*form, "TfPNGMessage", GrabState("busy-error")));
  form->Processing(false);
  EXPECT_TRUE(form->Button(mbOK)->isEnabled());
  EXPECT_TRUE(box->isEnabled());
  EXPECT_FALSE(busy->isVisible());
  EXPECT_TRUE(error->isVisible());
  form->SetError("");
  EXPECT_FALSE(error->isVisible());
}

TEST_F(PNGMessageTest, TheBusyAnimationPlaysWhileProcessingAndEndsItsCycle) {
  // With a manual clock the animation moves only when the test advances it, so each frame can be
  // checked without real waiting.
  FakeClock clock{FakeClock::Mode::Manual};
  TfPNGMessage* form = Make("Get 5 GB", {mbOK});
  form->Show();
  auto* busy = form->findChild<TsAnimatedImage*>("gaLoad");
  ASSERT_NE(busy, nullptr);
  ASSERT_EQ(busy->Images()->Count(), TdmMain::kLoadFrames);
  EXPECT_EQ(busy->size(), QSize(36, 36));
  EXPECT_EQ(busy->Images()->ImageSize(), QSize(36, 36));
  // Draws frame i from the image list in the list's own size, for comparison with the picture on
  // show.
  const auto frame = [&](int i) {
    return busy->Images()->Icon(i).pixmap(busy->Images()->ImageSize()).toImage();
  };
  // One tick: the clock reaches the next frame's time and the toolkit's
  // timer draws it.
  const auto step = [&](int next) {
    clock.Advance(std::chrono::milliseconds(busy->Interval()));
    return Eventually([&] {
      QApplication::processEvents();
      return busy->CurrFrame() == next;
    });
  };
  EXPECT_FALSE(busy->Animated());
  form->Processing(true);
  EXPECT_TRUE(busy->Animated());
  EXPECT_TRUE(busy->isVisible());
  // CurrFrame() names the frame to be drawn next. After the third step it is 3 while frame 2 is on
  // show, which the following check uses.
  for (int next = 1; next <= 3; ++next) EXPECT_TRUE(step(next));
  EXPECT_EQ(busy->Picture(), frame(2));
  EXPECT_NE(frame(2), frame(0)) << "the frames move";
  EXPECT_TRUE(SaveScreen(*form, "TfPNGMessage", GrabState("busy")));

  form->Processing(false);
  EXPECT_FALSE(busy->Animated());
  EXPECT_FALSE(busy->isVisible());
  // The running cycle plays on to its end and rests on the first frame.
  for (int next = 4; next <= TdmMain::kLoadFrames; ++next) {
    EXPECT_TRUE(step(next % TdmMain::kLoadFrames)) << next;
  }
  // One more step draws frame 0 and moves the counter to 1, the same lead of one as above.
  EXPECT_TRUE(step(1));
  EXPECT_EQ(busy->Picture(), frame(0));

  form->Processing(true);
  EXPECT_TRUE(busy->Animated()) << "a new attempt plays again";
  delete form;  // its timer goes before the clock
}

TEST_F(PNGMessageTest, ALongErrorIsCutToTheLine) {
  TfPNGMessage* form = Make("Get 5 GB", {mbOK});
  form->Show();
  std::string longError;
  // Thirty times 18 characters, 540 in all, cannot fit on one line of the window.
  for (int i = 0; i < 30; ++i) longError += "too many requests ";
  form->SetError(longError);
  QLabel* error = LabelOf(form, "lErrorText");
  EXPECT_TRUE(error->text().endsWith("..."));
  EXPECT_LE(error->geometry().right(), 422 - 10);
  // The cut text loses its end, so the full error must remain readable in the tool tip.
  EXPECT_EQ(error->toolTip().toStdString(), longError);
}

TEST_F(PNGMessageTest, AnOwnButtonCaptionSurvivesTranslationsAndLanguageChanges) {
  TfPNGMessage* form = Make("Verify", {mbOK, mbCancel, mbNoToAll});
  form->Show();
  form->SetButtonCaption(mbOK, "Resend");
  form->SetButtonCaption(mbNoToAll, "Skip all");
  // A kind one past the last must be ignored, neither failing nor changing another button's
  // caption.
  form->SetButtonCaption(static_cast<TMsgDlgBtn>(mbClose + 1), "ignored");
  form->SetTranslation();
  EXPECT_EQ(form->Button(mbOK)->Caption(), "Resend");
  EXPECT_EQ(form->Button(mbNoToAll)->Caption(), "Skip all");
  // The broadcast goes through the bus and reaches the window when events are processed. It makes
  // the form set its texts again, which must leave the two own captions alone and refresh Cancel.
  Bus().BroadcastMessage(WM_CHANGE_LANGUAGE, 0, 0);
  QApplication::processEvents();
  EXPECT_EQ(form->Button(mbOK)->Caption(), "Resend");
  EXPECT_EQ(form->Button(mbCancel)->Caption().toStdString(), TranslatedText("Common", "Cancel"));
}

TEST_F(PNGMessageTest, ALanguageChosenInThePreferencesRetextsAnOpenWindowAtOnce) {
  auto options = std::make_unique<TUserOptions>();
  // The reference stays good after the move below, since moving the unique_ptr does not move the
  // object. It ends with gUserOptions.Free().
  TLanguageOptions& languages = *options->Language;
  gUserOptions.Set(std::move(options));
  languages.Path = sandbox.Dir("program/language").string();
  // A small language file with a single changed text is enough: Cancel is the button the test
  // watches.
  sandbox.WriteFile("program/language/de.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><XMLTranslation>"
                    "<Language>Deutsch</Language><LanguageKey>de</LanguageKey>"
                    "<CommonTranslation><cancel>Abbrechen</cancel></CommonTranslation>"
                    "</XMLTranslation>");
  languages.LoadList();
  std::vector<std::string> record;
  TRecordingMainForm mainForm(record);
  TMainController main({});
  main.AttachForm(&mainForm);
  TfPNGMessage* form = Make("Verify", {mbOK, mbCancel});
  form->Show();
  QImage before, after;
  ASSERT_TRUE(SaveScreen(*form, "TfPNGMessage", GrabState("english"), &before));

  // The change takes the program's own way from the controller to the open window, so the caption
  // is awaited and not read at once.
  main.OnLanguageChange(languages.GetLangByKey("de"));
  EXPECT_TRUE(Eventually([&] {
    QApplication::processEvents();
    return form->Button(mbCancel)->Caption() == "Abbrechen";
  }));
  ASSERT_TRUE(SaveScreen(*form, "TfPNGMessage", GrabState("german"), &after));
  // Comparing the two grabs proves that the new text was painted, which the caption alone would
  // not.
  EXPECT_NE(before, after) << "the open window shows its new texts";

  main.OnLanguageChange(nullptr);
  EXPECT_TRUE(Eventually([&] {
    QApplication::processEvents();
    return form->Button(mbCancel)->Caption().toStdString() == TranslatedText("Common", "Cancel");
  }));
  // The controller lets go of the form while both still exist.
  main.DetachForm(&mainForm);
  gUserOptions.Free();
}

TEST_F(PNGMessageTest, NearTheTrayIsTrueUnlessNoPlaceIsFound) {
  TfPNGMessage* form = Make("Near the tray", {mbOK});
  // Without a screen source no place can be worked out, and the window reports false.
  SetScreenGeometrySource(nullptr);
  EXPECT_FALSE(form->AdjustToTray());
  SetScreenGeometrySource([] {
    return std::optional<TScreenGeometry>(
        TScreenGeometry{{0, 0, 1280, 800}, {0, 0, 1280, 770}, TRect{1200, 775, 1222, 797}});
  });
  EXPECT_TRUE(form->AdjustToTray());
  // The window goes to the lower right of the work area, 1280 by 770, above the task bar and not
  // at the screen's end of 800. bottomRight() is the last pixel inside, hence 1279 and 769.
  EXPECT_EQ(form->geometry().bottomRight(), QPoint(1279, 769));
  form->AdjustPos(wrpTopLeft);
  EXPECT_EQ(form->FormPos(), wrpTopLeft);
  EXPECT_EQ(form->pos(), QPoint(0, 0));
}

TEST_F(PNGMessageTest, TheCloseRequestMessageEndsAModalShowWithCancel) {
  TfPNGMessage* form = Make("Waiting", {mbOK});
  // The message is posted, not sent, so it is delivered inside the modal loop. The result is the
  // same 2 that Cancel gives.
  Then([&] { Bus().PostMessage(form->GetHandle(), TfPNGMessage::kCloseModalMessage, 0, 0); });
  EXPECT_EQ(form->ShowModal(), 2);
}

TEST_F(PNGMessageTest, ThePathFormShowsThePathAndTheChangeButtonPicksAnother) {
  std::string pickerCaption;
  const std::string chosen = sandbox.Dir("home/Elsewhere").string();
  bool confirm = true;
  // The lambda runs for each request and reads confirm at that moment, so the test can switch
  // between cancelling and accepting without binding again.
  controller.Forms.Bind<IPathDialogForm>(kPathDialogForm, [&] {
    return std::make_shared<TPickedFolder>(pickerCaption, chosen, confirm);
  });
  const auto dir = controller.CreatePNGMessageFormWithDirInstance();
  ASSERT_TRUE(dir);
  dir->SetMessageForDir("Where is the folder 'Photos' now?", "Folder not found", "/home/ann/Photos",
                        {mbOK, mbCancel}, {}, false, "");
  // Last() also finds this form, since it derives from the plain message window; the cast then
  // checks that the factory made the right kind.
  auto* form = dynamic_cast<TPNGMessWithDir*>(Last());
  ASSERT_NE(form, nullptr);
  form->Show();
  auto* path = form->findChild<QLineEdit*>("ePath");
  auto* change = form->findChild<TsPNGButton*>("pngbEdit");
  EXPECT_EQ(path->text(), "/home/ann/Photos");
  EXPECT_TRUE(path->isReadOnly());
  EXPECT_FALSE(path->isEnabled());
  // 297 - 25 - 68 = 204 for the top. With a width of 302 the field ends at 317, so the button
  // starts at 327.
  EXPECT_EQ(path->geometry().topLeft(), QPoint(15, 297 - 25 - 68));
  EXPECT_EQ(path->width(), 422 - 120);
  EXPECT_EQ(change->size(), QSize(80, 21));
  EXPECT_EQ(change->x(), path->geometry().right() + 1 + 10);
  EXPECT_EQ(change->y(), path->y() + (path->height() - 21) / 2);
  EXPECT_EQ(change->Caption().toStdString(), TranslatedText("Common", "Change"));
  EXPECT_TRUE(SaveScreen(*form, "TPNGMessWithDir", GrabState("path")));

  confirm = false;
  Click(change);
  EXPECT_EQ(dir->PathText(), "/home/ann/Photos") << "cancelled";
  confirm = true;
  Click(change);
  EXPECT_EQ(pickerCaption, TranslatedText("Common", "selectFolder"));
  EXPECT_EQ(dir->PathText(), chosen);
  EXPECT_EQ(path->text().toStdString(), chosen);
  // The path given with the message is kept beside the new choice, so a caller can still tell what
  // was replaced.
  EXPECT_EQ(dir->oldPath(), "/home/ann/Photos");
}

// A message the program shows, in its own texts: its header, its message,
// its buttons (with their own captions) and don't-show box, and the error
// line a failed attempt leaves.
struct TMessageKind {
  const char* name;
  // The texts are functions because the table is built before any test runs, when no translation
  // exists yet. ShowKind() calls them after the fixture has created it.
  std::function<std::string()> header, message;
  TMsgDlgButtons buttons;
  bool box = false;
  std::string okCaption = {}, error = {};
};

// Looks the text up under "Common" and fills its placeholders from the arguments.
std::string Common(const char* key, std::initializer_list<TFormatArg> args = {}) {
  return TMyProc::Format2(TranslatedText("Common", key), args);
}

const TMessageKind kMessageKinds[] = {
    // The first screenshot: information with its OK.
    {"information",
     [] {
       return TMyProc::Format2(TranslatedText("Messages", "FirstScreenshotCaption"), {"Vexil"});
     },
     [] {
       return TMyProc::Format2(TranslatedText("Messages", "FirstScreenshotMsg"),
                               {"Vexil", "Vexil"});
     },
     {mbOK}},
    // The space nearly used: a question with the don't-show box.
    {"question",
     [] { return Common("freespaceUsedDesc", {"80%"}); },
     [] { return Common("freespaceUsed", {"80%"}); },
     {mbYes, mbNo},
     true},
    // The offer of more space: two lines of text over OK and Cancel.
    {"offer",
     [] { return Common("get5gb", {5}); },
     [] { return Common("get5gbdesc", {5}); },
     {mbOK, mbCancel}},
    // The verification mail of a long login, its resend refused.
    {"error",
     [] { return Common("VerifyEMail1"); },
     [] {
       return Common("VerifyEMail2") +
              " ann.lee.of.the.accounts.department@branch-office.example.com";
     },
     {mbOK, mbCancel},
     false,
     "Resend",
     "Verification mail limit reached"}};

class PNGMessageKindsTest : public PNGMessageTest,
                            public ::testing::WithParamInterface<TMessageKind> {
 protected:
  // The message of the kind shown as its caller shows it.
  TfPNGMessage* ShowKind(const TMessageKind& kind) {
    refs.push_back(controller.CreatePNGMessageFormInstance());
    // Each kind has a flag id of its own, so one kind's stored choice cannot hide the window of
    // another.
    refs.back()->SetMessage(kind.message(), kind.header(), kind.buttons, {}, kind.box,
                            std::string("kind-") + kind.name);
    if (!kind.okCaption.empty()) refs.back()->SetButtonCaption(mbOK, kind.okCaption);
    TfPNGMessage* form = Last();
    // An ASSERT cannot be used in a function that returns a value, so null goes back to the test,
    // which asserts on it.
    if (form == nullptr) return nullptr;
    form->Show();
    if (!kind.error.empty()) form->SetError(kind.error);
    return form;
  }
};

// Each kind shows its header, message, buttons and box whole, the message
// above the buttons, inside the window's picture.
TEST_P(PNGMessageKindsTest, ShowsEveryTextWhole) {
  TfPNGMessage* form = ShowKind(GetParam());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(SaveScreen(*form, "TfPNGMessage", GrabState(GetParam().name)));
}

// The name becomes part of the test's name. GoogleTest needs it unique and made of letters, digits
// and underscores, which also binds new rows of the table.
std::string MessageKindName(const ::testing::TestParamInfo<TMessageKind>& Info) {
  return Info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PNGMessageKindsTest, ::testing::ValuesIn(kMessageKinds),
                         MessageKindName);

// The same on a desktop whose font, and the program's font set in which the
// message draws its header and texts, are one point larger.
class PNGMessageLargerFontTest : public TLargerFontTest<PNGMessageKindsTest> {
 protected:
  // The larger font sets must be in place before the first window is made, and the constructor
  // runs ahead of the test body that makes it.
  PNGMessageLargerFontTest() { BindLargerFontSets(); }
};

TEST_P(PNGMessageLargerFontTest, ShowsEveryTextWhole) {
  TfPNGMessage* form = ShowKind(GetParam());
  ASSERT_NE(form, nullptr);
  // Guards the test's purpose: if the larger set did not reach the message, the grab would only
  // repeat the ordinary one.
  EXPECT_GT(LabelOf(form, "lMessage")->font().pixelSize(),
            DefaultProgramFont(&IFonts::controlFont, 0).pixelSize());
  EXPECT_TRUE(SaveScreen(*form, "TfPNGMessage", LargerState(GetParam().name)));
}

// The same table as above, so a new kind is tested with both font sizes at once.
INSTANTIATE_TEST_SUITE_P(Kinds, PNGMessageLargerFontTest, ::testing::ValuesIn(kMessageKinds),
                         MessageKindName);

}  // namespace
}  // namespace vexil::test
