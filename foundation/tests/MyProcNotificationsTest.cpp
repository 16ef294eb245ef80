/*
 * Checks how TMyProc notifies the user, through balloon hints and through message windows about
 * missing space. A hint goes to the hint manager and is announced by a message to the main window,
 * so the tests look at both the recorded hints and the delivered messages. Space warnings come
 * from a form factory bound in the fixture, which keeps the created forms for inspection. Global
 * slots connect the code under test to these fakes; the fixture fills them before a test and
 * empties them afterwards. Messages have to be pumped through the loop before they can be
 * compared.
 */
#include "foundation/MyProcNotifications.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/BuildSettings.h"
#include "foundation/UserOptions.h"
#include "foundation/tests/ControllerTestSupport.h"
#include "foundation/tests/NamingTextTable.h"
#include "foundation/tests/ScriptedMessageForm.h"
#include "tests/support/RecordingOpener.h"

namespace vexil {
namespace {

// The fields of a hint copied out of the shared item, with a defaulted comparison so that a test
// can check a whole hint at once.
struct TQueuedHint {
  std::string Msg;
  std::string Header;
  THintTypeEx Type;
  bool operator==(const TQueuedHint&) const = default;
};

// Stores hints instead of displaying them. The using declaration keeps the other AddHint overloads
// visible, which the override would otherwise hide.
class RecordingHints : public IHintManager {
 public:
  using IHintManager::AddHint;
  void AddHint(const std::shared_ptr<TBaseHintItem>& item) override {
    std::lock_guard guard(lock);
    hints.push_back({item->Msg, item->Header, item->HintType()});
  }
  std::mutex lock;
  std::vector<TQueuedHint> hints;
};

class FakeMessageForm;

// The main window on the bus, and the message windows it has open.
class FakeMainWindow : public IMainWindowState {
 public:
  explicit FakeMainWindow(MessageLoop& loop)
      : handle(Bus().CreateWindow(loop, [this](Message& m) -> LResult {
          // Packs a message into one number for easy comparison: message 5 with wParam 1 and
          // lParam 2 becomes 512. The digits stay separable only while both parameters are below
          // ten.
          messages.push_back(m.msg * 100 + m.wParam * 10 + static_cast<WParam>(m.lParam));
          return 0;
        })) {}
  // The window's handler captures this, so the window must go before the object does.
  ~FakeMainWindow() override { Bus().DestroyWindow(handle); }
  bool MainFormVisible() override { return true; }
  void ShowApplicationWindow() override {}
  WindowHandle GetHandle() override { return handle; }
  bool TopLevelWindowExists(const std::string& ClassName) override {
    return ClassName == "TfPNGMessage" && openMessageWindows > 0;
  }

  WindowHandle handle;
  int openMessageWindows = 0;
  std::vector<std::uintptr_t> messages;  // msg * 100 + wParam * 10 + lParam
};

// The message window of a test; a modeless show stays open until the test
// closes it.
class FakeMessageForm : public test::TScriptedMessageForm {
 public:
  // Keeps a reference, so the main window has to outlive the form. The fixture declares main
  // before forms, and members are destroyed in reverse order.
  FakeMessageForm(FakeMainWindow& main, int modalAnswer)
      : TScriptedMessageForm(modalAnswer), main_(main) {}
  // Only a modeless show raises the counter. A modal show leaves it alone, which lets a test ask
  // twice in a row without closing anything.
  void Show() override {
    TScriptedMessageForm::Show();
    ++main_.openMessageWindows;
  }
  // Whether the window offers not to be shown again (a box or an id).
  bool DontShow() const { return dontShowBox || !id.empty(); }

 private:
  FakeMainWindow& main_;
};

struct RecycleBin {};

// Member order matters here: the loop is declared first because the main window is created on it,
// and so it is also destroyed after the window.
class NotificationsTest : public test::ControllerTest {
 protected:
  NotificationsTest() {
    // The fixture owns the controller; the slot only lends it.
    gInterfaceController.Set(
        std::shared_ptr<TInterfaceController>(&controller, [](TInterfaceController*) {}));
    controller.MainWindow.Set(main);
    SetHintManager(hints);
    // The answer is read when the form is created, so a test must set modalAnswer before the call
    // that opens the window.
    controller.PNGMessageForms.Bind([this] {
      forms.push_back(std::make_shared<FakeMessageForm>(*main, modalAnswer));
      return forms.back();
    });
    controller.Forms.Bind<RecycleBin>("RecycleBinForm", [this] {
      ++recycleBinsOpened;
      return std::make_shared<RecycleBin>();
    });
  }
  // These slots are global and would otherwise carry pointers to this fixture into the next test.
  // Freeing the controller slot deletes nothing, since the lent pointer has an empty deleter.
  ~NotificationsTest() override {
    SetHintManager(nullptr);
    SetAccountPremiumSource(nullptr);
    gUserOptions.Free();
    gInterfaceController.Free();
  }

  // Handles whatever is waiting in the loop, then returns all messages since the test began, not
  // just the new ones.
  std::vector<std::uintptr_t> Delivered() {
    loop.ProcessPending();
    return main->messages;
  }

  MessageLoop loop;
  std::shared_ptr<FakeMainWindow> main = std::make_shared<FakeMainWindow>(loop);
  std::shared_ptr<RecordingHints> hints = std::make_shared<RecordingHints>();
  std::vector<std::shared_ptr<FakeMessageForm>> forms;
  int modalAnswer = mrNo;
  int recycleBinsOpened = 0;
  test::NamingTextTable texts;
};

// The packed form of the announcement with both parameters zero.
constexpr std::uintptr_t kShowHints = WM_SHOW_HINT_EX * 100;

// A hint is queued if the option is on, if mustShow is set, or if the kind is an error, a
// permission error or an update. Warnings and summaries are dropped when the option is off. The
// call returns true even for a dropped hint, so the result does not tell whether anything was
// queued.
TEST_F(NotificationsTest, BalloonHintsAreQueuedAndAnnouncedAsTheOptionAndKindAllow) {
  struct Case {
    bool option;
    THintTypeEx kind;
    bool mustShow;
    bool queued;
  };
  const Case cases[] = {
      {true, htInfo, false, true},
      {false, htInfo, false, false},
      {false, htInfo, true, true},
      {false, htError, false, true},
      {false, htErrorPermission, false, true},
      {false, htUpdate, false, true},
      {false, htWarning, false, false},
      {false, htSummaryInfo, false, false},
      {true, htScreenshotInfo, false, true},
  };
  auto options = std::make_unique<TUserOptions>();
  // The slot takes over the object; this pointer stays usable for switching the option between
  // rows.
  TUserOptions* userOptions = options.get();
  gUserOptions.Set(std::move(options));
  size_t expected = 0;
  for (const Case& c : cases) {
    userOptions->General.ShowBalloonHint = c.option;
    EXPECT_TRUE(TMyProc::ShowBalloonHint("3 files uploaded", c.kind, c.mustShow));
    expected += c.queued ? 1 : 0;
    // Fatal on a mismatch, because back() on an empty list would be undefined behaviour.
    ASSERT_EQ(hints->hints.size(), expected) << c.kind << "/" << c.option << "/" << c.mustShow;
    if (c.queued) {
      EXPECT_EQ(hints->hints.back(), (TQueuedHint{"3 files uploaded", "", c.kind}));
    }
  }
  // Six of the nine rows queue a hint, so six announcements must have arrived; dropped hints post
  // nothing.
  EXPECT_EQ(Delivered(), std::vector<std::uintptr_t>(expected, kShowHints));
  EXPECT_TRUE(TMyProc::ShowBalloonHint("", htError, true)) << "an empty text is never queued";
  EXPECT_EQ(hints->hints.size(), expected);
}

// The caller's flag is both read and written: while it is true the call does nothing but still
// returns true, and it becomes true once a hint has been queued.
TEST_F(NotificationsTest, ShownFlagGivesOneNotificationPerFlag) {
  bool shown = false;
  EXPECT_TRUE(TMyProc::ShowBalloonHint("Sync folder missing", htWarning, true, &shown));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(TMyProc::ShowBalloonHint("Sync folder missing", htWarning, true, &shown));
  EXPECT_EQ(hints->hints.size(), 1u);
  EXPECT_EQ(Delivered(), std::vector<std::uintptr_t>{kShowHints}) << "no second post either";

  bool notQueued = false;
  TMyProc::ShowBalloonHint("", htWarning, true, &notQueued);
  EXPECT_FALSE(notQueued) << "set only once something was queued";
}

// No options object is set in this test and mustShow is false, yet the announcement goes out. A
// missing hint manager must not leave a log line either.
TEST_F(NotificationsTest, WithoutOptionsOrHintManagerNotificationsStillAnnounce) {
  SetHintManager(nullptr);
  EXPECT_TRUE(TMyProc::ShowBalloonHint("Update ready", htInfo, false));
  EXPECT_EQ(Delivered(), std::vector<std::uintptr_t>{kShowHints});
  EXPECT_EQ(CountContaining(LoggedLines(), "ShowBalloonHint"), 0);
}

TEST_F(NotificationsTest, DiskSpaceWindowIsShownWithoutWaitingAndNotOpenedTwice) {
  EXPECT_TRUE(TMyProc::NotEnoughtDiskSpaceQMess());
  ASSERT_EQ(forms.size(), 1u);
  const FakeMessageForm& form = *forms[0];
  EXPECT_EQ(form.mess, "Errors.spaceNotEnoughQueue");
  EXPECT_EQ(form.caption, "Errors.NeedMoreSpace");
  EXPECT_EQ(form.buttons, TMsgDlgButtons({mbOK}));
  EXPECT_FALSE(form.callback);
  EXPECT_FALSE(form.DontShow());
  EXPECT_TRUE(form.shown);
  EXPECT_EQ(form.modalShows, 0);

  // The first window still counts as open, and that blocks all the space warnings, modal ones
  // included. Setting the counter to zero below stands for the user closing it.
  EXPECT_FALSE(TMyProc::NotEnoughtDiskSpaceQMess());
  EXPECT_FALSE(TMyProc::NotEnoughtAccountSpaceQMess(false));
  EXPECT_FALSE(TMyProc::NotEnoughtAccountSpaceQMess(true));
  EXPECT_EQ(forms.size(), 1u) << "one message window at a time";
  main->openMessageWindows = 0;
  EXPECT_TRUE(TMyProc::NotEnoughtDiskSpaceQMess());
}

TEST_F(NotificationsTest, ProductNameGoesIntoTheSpaceTexts) {
  texts.given["Errors.spaceNotEnoughQueue"] = "Move your %s folder";
  TMyProc::NotEnoughtDiskSpaceQMess();
  EXPECT_EQ(forms.at(0)->mess, "Move your Vexil folder");
}

// The premium question is modal, so the answer is acted on within the call. The Yes button carries
// its own caption, and after one No and one Yes the recycle bin has been opened once.
TEST_F(NotificationsTest, PremiumAccountIsAskedAndYesOpensTheRecycleBin) {
  for (const int answer : {mrNo, mrYes}) {
    modalAnswer = answer;
    EXPECT_TRUE(TMyProc::NotEnoughtAccountSpaceQMess(true));
    const FakeMessageForm& form = *forms.back();
    EXPECT_EQ(form.mess, "Errors.spaceNotEnoughOnSiteQueue");
    EXPECT_EQ(form.caption, "Errors.NeedMoreSpace");
    EXPECT_EQ(form.buttons, TMsgDlgButtons({mbYes, mbNo}));
    EXPECT_EQ(form.captions, std::vector<std::string>{std::to_string(mbYes) + "=PopupMenus.Open"});
    EXPECT_EQ(form.modalShows, 1);
    EXPECT_FALSE(form.DontShow());
  }
  EXPECT_EQ(recycleBinsOpened, 1) << "only after Yes";
}

// The offer is modeless, so its answer arrives later through the callback, which returns caFree to
// have the form released. Premium status is looked up again at that moment: No opens nothing, Yes
// from an account that is premium by now opens nothing, and Yes from a free account opens the
// payment page. Three answers therefore give one recorded call.
TEST_F(NotificationsTest, FreeAccountGetsTheOfferWhoseYesOpensThePaymentPage) {
  test::RecordingOpener opener(sandbox);
  EXPECT_TRUE(TMyProc::NotEnoughtAccountSpaceQMess(false));
  FakeMessageForm& form = *forms.at(0);
  EXPECT_EQ(form.mess, "Errors.spaceNotEnoughOnSiteQueue2");
  EXPECT_EQ(form.caption, "Errors.NeedMoreSpace2");
  EXPECT_EQ(form.buttons, TMsgDlgButtons({mbYes, mbNo}));
  EXPECT_TRUE(form.shown);
  ASSERT_TRUE(form.callback);

  EXPECT_EQ(form.callback(&form, mbNo), caFree);
  bool premium = true;  // the account was upgraded meanwhile
  SetAccountPremiumSource([&] { return premium; });
  EXPECT_EQ(form.callback(&form, mbYes), caFree);
  premium = false;
  EXPECT_EQ(form.callback(&form, mbYes), caFree);
  const auto calls = opener.WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::vector<std::string>{std::string(build::kWebSite) + "/payment.jsp"});
  // The opening thread reads the environment, which the next test changes.
  EXPECT_TRUE(WaitForShellThreads(std::chrono::seconds(10)));
}

// With no factory bound, both the modeless and the modal warning report false instead of failing.
TEST_F(NotificationsTest, WithoutMessageWindowsNothingIsShown) {
  controller.PNGMessageForms.Bind(nullptr);
  EXPECT_FALSE(TMyProc::NotEnoughtDiskSpaceQMess());
  EXPECT_FALSE(TMyProc::NotEnoughtAccountSpaceQMess(true));
}

}  // namespace
}  // namespace vexil
