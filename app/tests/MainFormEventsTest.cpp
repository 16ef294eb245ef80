// The main window's control events: the real widgets clicked, typed into
// and chosen from under the offscreen platform, each reaching one method of
// a recording controller.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/controls/PNGButton.h"
#include "app/controls/WebLabel.h"
#include "app/mainwindow/Main.h"
#include "app/tests/RecordingTaskbar.h"
#include "foundation/Exceptions.h"
#include "foundation/MyObjects.h"
#include "foundation/tests/LogTestSupport.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The controller as the window's events reach it: each call recorded by
// name (with its argument); the one named in `failing` raises.
class TRecordingEvents : public TMainController {
 public:
  // The base is built from an empty braced argument. An event method that is not overridden below
  // would run the base's version and leave no entry in calls.
  TRecordingEvents() : TMainController({}) {}

  void OnExpandFreeSpaceClick() override { Note("OnExpandFreeSpaceClick"); }
  void OnUnlinkClick() override { Note("OnUnlinkClick"); }
  void OnGetPremiumClick() override { Note("OnGetPremiumClick"); }
  void OnUploadStatusClick() override { Note("OnUploadStatusClick"); }
  void OnDownloadStatusClick() override { Note("OnDownloadStatusClick"); }
  void OnOtherStatusClick() override { Note("OnOtherStatusClick"); }
  void OnErrorStatusClick() override { Note("OnErrorStatusClick"); }
  void OnHistoryClick() override { Note("OnHistoryClick"); }
  void OnViewLogClick() override { Note("OnViewLogClick"); }
  void OnChangeClick() override { Note("OnChangeClick"); }
  void OnSelectFoldersClick() override { Note("OnSelectFoldersClick"); }
  void OnOpenRecycleClick() override { Note("OnOpenRecycleClick"); }
  void OnChangePasswordClick() override { Note("OnChangePasswordClick"); }
  void OnOkClick() override { Note("OnOkClick"); }
  void OnCancelClick() override { Note("OnCancelClick"); }
  void OnApplyClick() override { Note("OnApplyClick"); }
  void OnAnyChange() override { Note("OnAnyChange"); }
  void OnProxyChange() override { Note("OnProxyChange"); }
  void OnUseSSLClick() override { Note("OnUseSSLClick"); }
  void OnUseProxyClick() override { Note("OnUseProxyClick"); }
  void OnAuthenticateClick() override { Note("OnAuthenticateClick"); }
  void OnUToLimitSpeedClick() override { Note("OnUToLimitSpeedClick"); }
  void OnDToLimitSpeedClick() override { Note("OnDToLimitSpeedClick"); }
  void OnHandleScreenshotsClick() override { Note("OnHandleScreenshotsClick"); }
  // A null language is noted as "nil"; otherwise the key is used, so the entry with key "de" gives
  // "OnLanguageChange(de)".
  void OnLanguageChange(TLanguage* ALanguage) override {
    Note("OnLanguageChange(" + (ALanguage ? ALanguage->key : std::string("nil")) + ")");
  }
  void OnCheckForUpdatesClick() override { Note("OnCheckForUpdatesClick"); }
  void OnFeaturesClick() override { Note("OnFeaturesClick"); }
  void OnBlogClick() override { Note("OnBlogClick"); }
  void OnSiteURLClick() override { Note("OnSiteURLClick"); }
  // The tag tells the platforms apart: the table below expects 0 for Apple, 1 for Android, 2 for
  // Symbian and 3 for Blackberry.
  void OnAppleClick(int ATag) override { Note("OnAppleClick(" + std::to_string(ATag) + ")"); }
  void OnOpenThreadsStats() override { Note("OnOpenThreadsStats"); }
  void OnOpenViewLog() override { Note("OnOpenViewLog"); }

  // Returns the calls since the last Take and leaves the list empty, so each check sees only what
  // its own step caused.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
  std::vector<std::string> calls;
  // Compared with the full noted text, so a method with an argument has to be named with it, as in
  // "OnAppleClick(1)".
  std::string failing;

 private:
  // Notes the call before raising, so a failing call still shows up in the list.
  void Note(const std::string& call) {
    calls.push_back(call);
    if (call == failing) throw TMyException("the controller failed");
  }
};

// The real window over the recording controller, not started as a
// program: its controls and their events only.
class MainFormEventsTest : public LogTest {
 protected:
  // Qt needs the application object before the first widget is constructed, and the fixture's
  // constructor already makes a window.
  static void SetUpTestSuite() { EnsureQtApplication(); }
  // Log file, translation and taskbar source are set up before the window is constructed;
  // SetTranslation then works on a finished window.
  MainFormEventsTest() {
    Log().SetLogFileName(logFile);
    CreateTranslation();
    // The source is static while the state belongs to this fixture. Each taskbar made here shares
    // the state through the shared pointer.
    TfMain::TaskbarSource = [this] { return std::make_unique<RecordingTaskbar>(taskbar); };
    window = new TfMain(&controller);
    window->SetTranslation();
  }
  // The window goes first, while the translation and the controller still exist; the controller is
  // a member and outlives this body. The source is then cleared because its lambda holds this
  // fixture's address, which would dangle in the next test.
  ~MainFormEventsTest() override {
    delete window;
    TfMain::TaskbarSource = nullptr;
    FreeTranslation();
  }

  // EXPECT_NE reports a missing control but does not stop the test, so the result can be null; a
  // caller that goes on to use it in a loop asserts first.
  template <class T = QWidget>
  T* Find(const char* name) const {
    T* control = window->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  std::shared_ptr<RecordingTaskbar::State> taskbar = std::make_shared<RecordingTaskbar::State>();
  TRecordingEvents controller;
  // Owned by the fixture and deleted in its destructor, not by a Qt parent.
  TfMain* window = nullptr;
};

// Clicks the middle of the control, so the control needs a real area. Processing events afterwards
// lets queued work finish before the caller checks the calls.
void Click(QWidget* control) {
  QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
  QApplication::processEvents();
}

TEST_F(MainFormEventsTest, EachControlsEventCallsItsControllerMethod) {
  // Controls the design starts disabled take clicks once the controller
  // enables them.
  for (const char* name : {"eUMaxSpeed", "eDMaxSpeed", "eProxyUser", "eProxyPassword"}) {
    // Qt delivers no key or mouse input to a disabled widget, so without this the four edits would
    // report nothing.
    Find(name)->setEnabled(true);
  }
  struct TCase {
    const char* control;
    std::function<void(QWidget*)> act;
    std::vector<std::string> calls;
  };
  // A single key makes a single text change, which is why the rows expect exactly one call.
  const auto type = [](QWidget* edit) {
    QTest::keyClicks(edit, "7");
    QApplication::processEvents();
  };
  // Each row lists the complete calls expected, so a control that reports twice or also reaches
  // another method fails. A picture and its caption, such as "wbApple" and "wlApple", have to
  // report the same tag.
  const TCase cases[] = {
      {"tbExpandFreeSpace", Click, {"OnExpandFreeSpaceClick"}},
      {"lUnlink", Click, {"OnUnlinkClick"}},
      {"lUpgradeToGet100", Click, {"OnGetPremiumClick"}},
      {"lUploadStatus", Click, {"OnUploadStatusClick"}},
      {"lDownloadStatus", Click, {"OnDownloadStatusClick"}},
      {"lOtherStatus", Click, {"OnOtherStatusClick"}},
      {"lErrorStatus", Click, {"OnErrorStatusClick"}},
      {"lHistory", Click, {"OnHistoryClick"}},
      {"lViewLog", Click, {"OnViewLogClick"}},
      {"bChange", Click, {"OnChangeClick"}},
      {"bSelectFolders", Click, {"OnSelectFoldersClick"}},
      {"bOpenRecycle", Click, {"OnOpenRecycleClick"}},
      {"wlChangePassword", Click, {"OnChangePasswordClick"}},
      {"bOk", Click, {"OnOkClick"}},
      {"bCancel", Click, {"OnCancelClick"}},
      {"cbShowBalloonHint", Click, {"OnAnyChange"}},
      {"cbRunOnWinStartup", Click, {"OnAnyChange"}},
      {"cbOpenFolderOnStartup", Click, {"OnAnyChange"}},
      {"eUMaxSpeed", type, {"OnAnyChange"}},
      {"eDMaxSpeed", type, {"OnAnyChange"}},
      {"cbUseSSL", Click, {"OnUseSSLClick"}},
      {"cbUseProxy", Click, {"OnUseProxyClick"}},
      {"cbAuthenticate", Click, {"OnAuthenticateClick"}},
      {"cbUToLimitSpeed", Click, {"OnUToLimitSpeedClick"}},
      {"cbDToLimitSpeed", Click, {"OnDToLimitSpeedClick"}},
      {"eProxyServer", type, {"OnProxyChange"}},
      {"eProxyPort", type, {"OnProxyChange"}},
      {"eProxyUser", type, {"OnProxyChange"}},
      {"eProxyPassword", type, {"OnProxyChange"}},
      {"cbHandleScreenshots", Click, {"OnHandleScreenshotsClick"}},
      {"lCheckForUpdates", Click, {"OnCheckForUpdatesClick"}},
      {"lFeatures", Click, {"OnFeaturesClick"}},
      {"lBlog", Click, {"OnBlogClick"}},
      {"lHttp", Click, {"OnSiteURLClick"}},
      {"wbApple", Click, {"OnAppleClick(0)"}},
      {"wlApple", Click, {"OnAppleClick(0)"}},
      {"wbAndroid", Click, {"OnAppleClick(1)"}},
      {"wlAndroid", Click, {"OnAppleClick(1)"}},
      {"wbSymbian", Click, {"OnAppleClick(2)"}},
      {"wlBlackberry", Click, {"OnAppleClick(3)"}},
  };
  // The recording controller never enables the button itself, and a disabled one would swallow the
  // click made after the loop.
  window->SetApplyEnabled(true);
  for (const TCase& c : cases) {
    QWidget* control = Find(c.control);
    ASSERT_NE(control, nullptr);
    control->show();  // some live on pages or in states the user sees later
    // An empty label may have no area to hit. A short text followed by adjustSize gives it one;
    // for controls that are not labels the cast yields null and the step is skipped.
    if (auto* label = dynamic_cast<QLabel*>(control); label && label->text().isEmpty()) {
      label->setText("line");
      label->adjustSize();
    }
    c.act(control);
    // Take also empties the list, so a stray call is charged to the row that caused it.
    EXPECT_EQ(controller.Take(), c.calls) << c.control;
  }
  Click(Find("bApply"));
  EXPECT_THAT(controller.Take(), ElementsAre("OnApplyClick"));

  // A choice in a list is a change; the language list names its entry.
  auto* deletion = Find<QComboBox>("cbSync");
  // Emitting the signal replaces opening the list and picking an entry. Qt sends activated for a
  // user's choice, and the index does not matter to the expected call.
  emit deletion->activated(2);
  EXPECT_THAT(controller.Take(), ElementsAre("OnAnyChange"));
  // The list entry stores only the address of this object, so it has to live until the signals
  // below have been handled.
  TLanguage german{"Deutsch", "de", "", "/lang/de.xml"};
  auto* languages = Find<QComboBox>("cbLanguage");
  languages->addItem("Deutsch", QVariant::fromValue(static_cast<void*>(&german)));
  languages->addItem("none", QVariant());
  // Index 0 is the entry carrying the language and index 1 the one with an empty variant, which
  // must arrive as a null pointer rather than be skipped.
  emit languages->activated(0);
  emit languages->activated(1);
  EXPECT_THAT(controller.Take(), ElementsAre("OnLanguageChange(de)", "OnLanguageChange(nil)"));

  // Setting a box from the controller is no user event.
  Find<QCheckBox>("cbUseProxy")->setChecked(true);
  // Qt does not send activated when an index is set in code, so a window listening to that signal
  // stays quiet here. Listening to currentIndexChanged would report the controller's own writes
  // back to it.
  window->SetDeleteActionIndex(1);
  EXPECT_THAT(controller.Take(), IsEmpty());

  for (const char* action : {"actThreadStat", "actViewLog"}) {
    // An action is no widget to click, so trigger fires it directly, without its shortcut or a
    // menu.
    window->findChild<QAction*>(action)->trigger();
  }
  EXPECT_THAT(controller.Take(), ElementsAre("OnOpenThreadsStats", "OnOpenViewLog"));

  // The page buttons switch pages on the window alone.
  Click(Find("tbProxy"));
  EXPECT_THAT(controller.Take(), IsEmpty());
}

// Hovering one mobile button takes the hover picture from the others.
TEST_F(MainFormEventsTest, OnlyTheMobileButtonUnderThePointerIsHot) {
  auto* apple = Find<TsPNGButton>("wbApple");
  auto* android = Find<TsPNGButton>("wbAndroid");
  apple->SendMouseEnter();
  // Asserted first, because the final check for bsNormal would prove nothing if the button had
  // never become hot.
  ASSERT_EQ(apple->StatBtn(), bsHot);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  // sendEvent delivers at once, so the states can be read on the next line. The first button gets
  // no leave event; its return to normal has to come from the handling of the second one's enter.
  QApplication::sendEvent(android, &enter);
  EXPECT_EQ(android->StatBtn(), bsHot);
  EXPECT_EQ(apple->StatBtn(), bsNormal);
}

// A controller method that raises is logged under the event's name; the
// window stays as it was and takes the next event.
TEST_F(MainFormEventsTest, AFailingControllerCallIsLoggedAndTheWindowGoesOn) {
  // Makes Note raise a TMyException for this one method, while the cancel button's method keeps
  // working.
  controller.failing = "OnOkClick";
  Click(Find("bOk"));
  Click(Find("bCancel"));
  // The first entry shows that the raising method was reached, the second that the exception did
  // not stop later events.
  EXPECT_THAT(controller.Take(), ElementsAre("OnOkClick", "OnCancelClick"));
  // Waits for the event's name to appear in the log and then looks for the exception's message in
  // the text found.
  EXPECT_TRUE(Contains(WaitForText("TfMain.bOkClick"), "the controller failed"));

  // While the window goes, no event reaches the controller.
  window->OnDestroy();
  Click(Find("bCancel"));
  // A bare signal is tried besides the real click, so the result does not depend only on the
  // button refusing mouse input.
  emit Find<QCheckBox>("cbUseProxy")->clicked(true);
  EXPECT_THAT(controller.Take(), IsEmpty());
}

}  // namespace
}  // namespace vexil::test
