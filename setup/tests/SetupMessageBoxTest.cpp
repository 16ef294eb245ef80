// The setup's message box as its programs ask it: the box of the program
// (app/forms/FormMD.h) under the offscreen platform, asked through the
// setup's entry with the captions of the setup's texts, from the main thread
// and from a worker.
#include "setup/SetupMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/forms/FormMD.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "platform/Thread.h"
#include "setup/DesktopOpenerCheck.h"
#include "setup/PTranslation.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::setup::test {
namespace {

using vexil::test::Eventually;
using vexil::test::GrabState;
using vexil::test::TSynchronizedOnQtMainThread;

// Installs the Qt dialog service and a desktop for each test, and answers the modal boxes from
// timers. A test first registers its reaction with WhenShown, then calls Ask, which returns only
// when that reaction has closed the box.
class SetupMessageBoxTest : public vexil::test::QtTest {
 protected:
  SetupMessageBoxTest() {
    gDesktop.Set(std::make_unique<TDesktop>());
    SetDialogService(std::make_shared<TQtDialogService>());
    // A remembered answer from an earlier test would otherwise keep a box from showing.
    DontShowList().Clear();
  }
  ~SetupMessageBoxTest() override {
    // This also ends a watch whose box never came, before its timer can act on a later test's box.
    for (QTimer* watch : watches) delete watch;
    SetDialogService(nullptr);
    SetThreadSynchronizer(nullptr);
    gDesktop.Free();
  }

  // Once a box is on screen, `action` runs on it from within its modal loop.
  void WhenShown(std::function<void(TFormMD&)> action) {
    // The call that shows the box blocks in its own event loop, so the reaction has to come from a
    // timer that this loop serves. The watch polls every 5 ms for a visible TFormMD.
    auto* watch = new QTimer;
    watches.push_back(watch);
    watch->setInterval(5);
    QObject::connect(watch, &QTimer::timeout, [watch, action = std::move(action)] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* form = dynamic_cast<TFormMD*>(window);
        if (form != nullptr && form->isVisible()) {
          // Stopping first makes the action run once, even if it spins the event loop while the
          // box is still visible.
          watch->stop();
          action(*form);
          return;
        }
      }
    });
    watch->start();
  }

  // The call of the setup's questions: glyphs, blank captions filled, the
  // close button, no owner centring, no don't-ask box unless asked.
  static int Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                 TMsgDlgBtn defaultButton, const std::string& yes, const std::string& no,
                 const std::string& cancel, bool dontAsk = false) {
    // The captions change order here: Ask takes yes, no, cancel, but the dialog call wants OK,
    // cancel, yes, no.
    return ShowMessageDialog("Vexil", text, type, buttons, defaultButton, 0, 75, "OK", cancel, yes,
                             no, false, true, 3, true, dontAsk, "1", "Don't ask", true);
  }

  // Owned by the fixture and deleted in its destructor, whether or not they fired.
  std::vector<QTimer*> watches;
};

// Looks the button up by its Qt object name, which has to exist in the form because the result is
// used without a null check.
std::string Caption(TFormMD& form, const char* button) {
  return form.findChild<QPushButton*>(button)->text().toStdString();
}

TEST_F(SetupMessageBoxTest, TheWizardsCloseQuestionShowsTheTranslatedYesAndNoAndEscapeAnswersNo) {
  const auto german = CreateTranslation(TLang::lGerman);
  std::string yes, no;
  // Starts as true so that the final check fails if the reaction never ran.
  bool okShown = true;
  WhenShown([&](TFormMD& box) {
    // The captions are copied out while the box is up, since the form may be gone once Ask
    // returns.
    yes = Caption(box, "ButtonYes");
    no = Caption(box, "ButtonNo");
    okShown = box.findChild<QPushButton*>("ButtonOK")->isVisible();
    EXPECT_TRUE(vexil::test::SaveScreen(box, "TFormMD", GrabState("setup-close-question")));
    // Yes is the default button, so the mrNo expected below can only come from how Escape is
    // handled.
    QTest::keyClick(&box, Qt::Key_Escape);
  });
  EXPECT_EQ(Ask(german->DialogMessages.ConfirmCancel, mtConfirmation, {mbYes, mbNo}, mbYes,
                german->Common.Yes, german->Common.NO, german->Common.Cancel),
            mrNo);
  EXPECT_EQ(yes, "Ja");
  EXPECT_EQ(no, "Nein");
  EXPECT_FALSE(okShown);
}

TEST_F(SetupMessageBoxTest, TheRetryQuestionDefaultsToRetryAndItsCloseAnswersCancel) {
  const TPTranslation english(TLang::lEnglish);
  std::string retry;
  WhenShown([&](TFormMD& box) {
    // Retry has no button of its own: it is the caption given to ButtonYes, which is why choosing
    // it answers mrYes.
    retry = Caption(box, "ButtonYes");
    EXPECT_EQ(box.DButton(), box.findChild<QPushButton*>("ButtonYes"));
    box.close();
  });
  EXPECT_EQ(Ask(english.DialogMessages.ConfirmTerminate, mtConfirmation, {mbYes, mbCancel}, mbYes,
                english.Common.Retry, english.Common.NO, english.Common.Cancel),
            mrCancel);
  EXPECT_EQ(retry, "Retry");
  // A watch serves one box only, so a new one is set before each further question. Return takes
  // the default button, while Escape, like closing the window, answers mrCancel.
  WhenShown([&](TFormMD& box) { QTest::keyClick(&box, Qt::Key_Return); });
  EXPECT_EQ(Ask(english.DialogMessages.ConfirmTerminate, mtConfirmation, {mbYes, mbCancel}, mbYes,
                english.Common.Retry, english.Common.NO, english.Common.Cancel),
            mrYes);
  WhenShown([&](TFormMD& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_EQ(Ask(english.DialogMessages.ConfirmTerminate, mtConfirmation, {mbYes, mbCancel}, mbYes,
                english.Common.Retry, english.Common.NO, english.Common.Cancel),
            mrCancel);
}

TEST_F(SetupMessageBoxTest, AnEmptyButtonSetShowsOneOk) {
  std::vector<std::string> shown;
  WhenShown([&](TFormMD& box) {
    for (QPushButton* button : box.findChildren<QPushButton*>()) {
      // Tests the button's own hidden flag, so the list holds the buttons that the form did not
      // hide.
      if (!button->isHidden()) shown.push_back(button->objectName().toStdString());
    }
    EXPECT_TRUE(vexil::test::SaveScreen(box, "TFormMD", GrabState("setup-information")));
    QTest::keyClick(&box, Qt::Key_Return);
  });
  // The set is empty and the captions are blank, yet the box needs a way out: a single OK, which
  // Return presses.
  EXPECT_EQ(Ask("Vexil is installed.", mtInformation, {}, mbOK, "", "", ""), mrOk);
  EXPECT_EQ(shown, std::vector<std::string>{"ButtonOK"});
}

// The installer's warning of a missing desktop opener, in the box as the
// user reads it: the warning's icon, its whole text, one OK.
TEST_F(SetupMessageBoxTest, TheMissingOpenersWarningShowsItsWholeText) {
  vexil::test::Sandbox sandbox;
  setenv("PATH", vexil::test::PathWithoutOpener().c_str(), 1);  // the sandbox puts it back
  std::string text;
  WhenShown([&](TFormMD& box) {
    text = box.findChild<QLabel*>("LabelText")->text().toStdString();
    EXPECT_TRUE(vexil::test::SaveScreen(box, "TFormMD", GrabState("setup-opener-missing")));
    QTest::keyClick(&box, Qt::Key_Return);
  });
  // The check shows the box itself and returns false after the reaction has closed it, so text is
  // filled by then.
  EXPECT_FALSE(CheckDesktopOpener("Vexil"));
  EXPECT_NE(text.find("sudo apt install xdg-utils"), std::string::npos) << text;
}

TEST_F(SetupMessageBoxTest, ADontAskAnswerIsGivenAgainWithoutABox) {
  WhenShown([&](TFormMD& box) {
    // Set through the Qt property, so the test does not depend on the check box's class.
    box.findChild<QWidget*>("cbDontShow")->setProperty("checked", true);
    // No is picked because the default is Yes: the second mrNo then has to be the remembered
    // answer and not the default.
    QTest::mouseClick(box.findChild<QPushButton*>("ButtonNo"), Qt::LeftButton);
  });
  EXPECT_EQ(Ask("Restart now?", mtConfirmation, {mbYes, mbNo}, mbYes, "", "", "", true), mrNo);
  bool shownAgain = false;
  // This watch should never fire. If a box did appear, it would set the flag and press Return, so
  // the test would fail instead of waiting for an answer.
  WhenShown([&](TFormMD& box) {
    shownAgain = true;
    QTest::keyClick(&box, Qt::Key_Return);
  });
  EXPECT_EQ(Ask("Restart now?", mtConfirmation, {mbYes, mbNo}, mbYes, "", "", "", true), mrNo);
  QApplication::processEvents();
  EXPECT_FALSE(shownAgain);
}

TEST_F(SetupMessageBoxTest, AWorkerWaitsWhileTheMainThreadShowsTheBox) {
  const std::thread::id mainThread = std::this_thread::get_id();
  // Has to live until the worker has its answer, since it lets the worker's call run on the main
  // thread.
  const TSynchronizedOnQtMainThread synchronized;
  std::thread::id boxThread;
  std::string text;
  WhenShown([&](TFormMD& box) {
    boxThread = std::this_thread::get_id();
    text = box.findChild<QLabel*>("LabelText")->text().toStdString();
    QTest::mouseClick(box.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
  });
  // Written by the worker and read by the main thread, hence atomic; -1 stands for no answer yet.
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = Ask("Copying failed", mtError, {mbOK}, mbOK, "", "", ""); });
  // The main thread has to keep handling events here, because the box is shown from them. Joining
  // the worker straight away would leave both threads waiting for each other.
  EXPECT_TRUE(Eventually([&] {
    QApplication::processEvents();
    return answer.load() != -1;
  }));
  worker.join();
  EXPECT_EQ(answer.load(), mrOk);
  // The reaction runs in the box's event loop, so its thread id tells which thread showed the box.
  EXPECT_EQ(boxThread, mainThread);
  EXPECT_EQ(text, "Copying failed");
}

}  // namespace
}  // namespace vexil::setup::test
