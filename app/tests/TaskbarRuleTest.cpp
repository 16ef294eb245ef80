// The taskbar rule over the program's windows and what a change of the
// active window or of the application's activation does to the tray window.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMenu>

#include "app/forms/ScreenForms.h"
#include "app/forms/SyncForm.h"
#include "app/tests/StatusTestSupport.h"
#include "app/tray/TrayWinController.h"
#include "tests/support/Eventually.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;

// A window of the program: its shows and its visibility; it attaches to its
// creator and detaches when it goes.
class TRecordingWindow : public ISyncForm {
 public:
  // The creator may be null, and then the window neither attaches nor detaches. The log is held by
  // reference and must outlive the window.
  TRecordingWindow(ISyncFormController* creator, std::vector<std::string>& log, std::string name)
      : creator_(creator), log_(log), name_(std::move(name)) {
    if (creator_) creator_->AttachForm(this);
  }
  // The creator is a plain pointer and has to be alive here. In the tests the window is a local of
  // the test body, so it goes before the fixture's destructor frees the controller.
  ~TRecordingWindow() override {
    if (creator_) creator_->DetachForm(this);
  }
  // Show leaves an entry in the log, while SetVisible changes the state silently.
  void Show() override {
    visible = true;
    log_.push_back(name_ + " shown");
  }
  bool IsFormVisible() override { return visible; }
  WindowHandle GetHandle() override { return handle; }
  void InitForm() override {}
  void SetControls() override {}
  void SetTranslation() override {}
  void Close() override {}
  void Hide() override { visible = false; }
  int ShowModal() override { return 0; }
  void Processing(bool) override {}
  void SetVisible(bool v) override { visible = v; }

  bool visible = false;
  WindowHandle handle = 0;

 private:
  ISyncFormController* creator_;
  std::vector<std::string>& log_;
  std::string name_;
};

// Works on the controller, mainWindow and tray that StatusTest provides. The tray window
// controller is reached through a global function, so it is freed after each test to keep one
// test's windows out of the next.
class TaskbarRuleTest : public StatusTest {
 protected:
  ~TaskbarRuleTest() override { FreeTrayWinController(); }

  std::vector<std::string> windows;
};

TEST_F(TaskbarRuleTest, TheTaskbarEntryFollowsTheFirstWindowThatIsNeitherTrayNorNotice) {
  // Attaching to the tray window controller is what makes handle 41 the tray window for the rule.
  // Handle 42 becomes the notice through the callback below.
  TRecordingWindow trayWindow(&TrayWinController(), windows, "TfTrayWin");
  trayWindow.handle = 41;
  controller.NotificationWindow = [] { return WindowHandle{42}; };
  // The main window is the preferences window.
  const WindowHandle main = 43, other = 44;
  struct Case {
    const char* name;
    std::vector<TScreenForm> forms;  // the most recently activated first
    bool entry;
  };
  // The first window that is neither 41 nor 42 decides alone, and its visibility is the answer.
  // With the hidden 44 in front, the visible 43 behind it is not looked at and the entry goes
  // away. Handle 0 matches neither exception, so such a window decides too.
  const Case cases[] = {
      {"only the tray window and the notice show", {{41, true}, {42, true}, {main, false}}, false},
      {"the preferences window shows", {{41, true}, {main, true}}, true},
      {"a window without a handle decides as any other", {{0, true}, {main, false}}, true},
      {"the last active window is hidden", {{other, false}, {main, true}}, false},
      {"no window at all", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda refers to the loop's current case, so it may be called during this round only;
    // the next round replaces it, and the line after the loop removes the last one.
    controller.ScreenForms = [&c] { return c.forms; };
    // Clearing first lets ElementsAre prove that the rule set the entry exactly once in this
    // round.
    mainWindow->taskbarEntry.clear();
    controller.ManageFormOnTaskBar();
    EXPECT_THAT(mainWindow->taskbarEntry, ElementsAre(c.entry));
  }
  // An empty function stands for a missing window list, and the rule has to answer false without
  // calling it.
  controller.ScreenForms = nullptr;
  mainWindow->taskbarEntry.clear();
  controller.ManageFormOnTaskBar();
  EXPECT_THAT(mainWindow->taskbarEntry, ElementsAre(false)) << "no window list yet";
}

TEST_F(TaskbarRuleTest, AnotherActiveWindowOrLeavingTheProgramClosesTheTrayWindow) {
  tray->trayWindow = 41;
  controller.ScreenForms = [] { return std::vector<TScreenForm>{{43, true}}; };
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> tray;
  };
  // Having no active window leaves the tray window open, whereas leaving the program closes it.
  // Window 43 stays visible throughout, so the taskbar rule gives true in each case, whether or
  // not the tray window closes.
  const Case cases[] = {
      {"the tray window became active", [&] { controller.OnActiveFormChange(41); }, {}},
      {"another window became active",
       [&] { controller.OnActiveFormChange(43); },
       {"close tray window"}},
      {"no window is active", [&] { controller.OnActiveFormChange(std::nullopt); }, {}},
      {"the program was left",
       [&] { controller.OnActivateAppMessage(false); },
       {"close tray window"}},
      {"the program became active", [&] { controller.OnActivateAppMessage(true); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mainWindow->taskbarEntry.clear();
    c.change();
    // Rows that expect nothing come after rows that close the window, so Take must return just
    // what was recorded since the previous call.
    EXPECT_EQ(tray->Take(), c.tray);
    EXPECT_THAT(mainWindow->taskbarEntry, ElementsAre(true)) << "the taskbar rule ran";
  }
}

// A window of the program with its handle on the bus.
class THandledForm : public TSyncForm {
 public:
  // There is no creator to attach to, and the number serves merely to tell the windows apart in
  // the reports.
  explicit THandledForm(WindowHandle handle) : TSyncForm(nullptr) { SetHandle(handle); }
};

// The real windows: the order of their activation and each change of the
// active window as the controller hears of it; a pop-up menu is no window.
TEST(ScreenFormsTest, TheWindowsComeInTheOrderOfTheirActivation) {
  EnsureQtApplication();
  // Declared before the screen object and the windows, so it is destroyed last and can still take
  // reports while they go.
  std::vector<std::optional<WindowHandle>> reported;
  TScreenForms screen([&](std::optional<WindowHandle> active) { reported.push_back(active); });
  THandledForm first(51), second(52);
  // Activation arrives as an event some time after the request. The helper therefore handles
  // events until Qt names the form as the active window, and returns false if that does not happen
  // in time.
  const auto activate = [](QWidget& form) {
    form.show();
    form.activateWindow();
    return Eventually([&] {
      QApplication::processEvents();
      return QApplication::activeWindow() == &form;
    });
  };
  ASSERT_TRUE(activate(first));
  ASSERT_TRUE(activate(second));
  // Events are handled while the menu is open, so a wrong report about it would have its chance to
  // arrive before the menu is hidden.
  QMenu menu;
  menu.popup(QPoint(0, 0));
  QApplication::processEvents();
  menu.hide();
  first.hide();
  QApplication::processEvents();
  // A superset is enough because the platform may add reports in between, such as a moment with no
  // active window, or repeat one.
  EXPECT_THAT(reported, ::testing::IsSupersetOf(
                            {std::optional<WindowHandle>(51), std::optional<WindowHandle>(52)}));
  EXPECT_EQ(std::count(reported.begin(), reported.end(), std::optional<WindowHandle>(0)), 0)
      << "the menu never counted as a window";
  const std::vector<TScreenForm> forms = screen.Forms();
  // Other windows may be listed as well, hence "at least two". Window 52 leads because it was
  // activated last; 51 was hidden but keeps its place in the list, now with Visible false.
  ASSERT_GE(forms.size(), 2u);
  EXPECT_EQ(forms[0].Handle, 52u);
  EXPECT_TRUE(forms[0].Visible);
  EXPECT_EQ(forms[1].Handle, 51u);
  EXPECT_FALSE(forms[1].Visible);
}

}  // namespace
}  // namespace vexil::test
