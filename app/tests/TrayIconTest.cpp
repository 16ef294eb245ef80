// The tray icon's rules through the null tray on the fake clock, with the
// test's thread as the main thread, a small real tray window under the
// offscreen platform, and one smoke test of the desktop's tray.
#include <QSystemTrayIcon>

#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/controller/MainController.h"
#include "app/forms/SyncForm.h"
#include "app/notify/HintManager.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tray/CorvaneTrayIcon.h"
#include "app/tray/QtTrayIconView.h"
#include "app/tray/TrayWinController.h"
#include "foundation/BuildSettings.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/WindowMessages.h"
#include "model/InterfaceControllerLinks.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/SystemMessages.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingOpener.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the tray icon through its component: the tests send presses, balloon reports and
// activation messages, then read the icon number, tooltip and tray window that result. Time stands
// still until a test advances the fake clock, and work posted by timers or other threads takes
// effect when the main loop is pumped. A test calls MakeTray first, which also binds the icon for
// code that asks the factories for it. The icon, tray window and main controllers are shared
// through global functions, so the fixture takes them down in a fixed order.
const std::string kTipPrefix = "Vexil v" + std::to_string(build::kVersionMajor) + "." +
                               std::to_string(build::kVersionMinor) + "." +
                               std::to_string(build::kVersionRelease) + "." +
                               std::to_string(build::kVersionBuild) + "\r";
// The tooltip's prefix as the desktop gets it.
const std::string kShownTipPrefix = kTipPrefix.substr(0, kTipPrefix.size() - 1) + "\n";

// A tray window with a handle on the test's loop that records its messages.
class TfTestTrayWin : public TSyncForm {
 public:
  TfTestTrayWin(ISyncFormController* controller, MessageLoop& loop) : TSyncForm(controller) {
    // The handler captures nothing and writes to the static list, so a message can be checked
    // without a pointer to the window that the controller created.
    window_ = Bus().CreateWindow(loop, [](Message& m) {
      received.push_back(m.msg);
      return LResult{0};
    });
    SetHandle(window_);
  }
  ~TfTestTrayWin() override { Bus().DestroyWindow(window_); }
  // Shared by all instances and kept after a window is gone, which is why the fixture empties it
  // before each test.
  static inline std::vector<std::uint32_t> received;

 private:
  WindowHandle window_ = 0;
};

class TrayIconTest : public ServerApiTest {
 protected:
  // Tray windows are widgets, and Qt needs its application object before the first widget is made.
  static void SetUpTestSuite() { EnsureQtApplication(); }

  TrayIconTest() {
    desktop->OSType = TOSVersion::vwWin7;
    TfTestTrayWin::received.clear();
    // The tray window controller creates its window by this name, so registering it here puts the
    // small test window in place of the program's own. The window gets the fixture's loop, and its
    // messages wait for a Pump.
    TSyncFormClasses::Register("TfTrayWin", [this](ISyncFormController* creator) -> ISyncForm* {
      return TSyncForm::Make<TfTestTrayWin>(creator, main.Loop());
    });
    TrayIconServices().RestoreForms.Set([this] { ++restores; });
  }
  ~TrayIconTest() override {
    WaitForShellThreads(10s);  // the file manager's threads end before the sandbox goes
    // The icon goes while the tray window controller still exists, because its destructor makes
    // that controller forget it. The window is freed next, then the controllers. The registrations
    // are cleared as well, since their lambdas point to this fixture.
    tray.reset();
    if (ISyncForm* form = TrayWinController().CurrentSyncForm()) {
      dynamic_cast<TSyncForm*>(form)->Free();
    }
    FreeTrayWinController();
    FreeMainController();
    TSyncFormClasses::Register("TfTrayWin", nullptr);
    TrayIconServices().RestoreForms.Set(nullptr);
    gSync.Free();
  }

  // The icon as the factories hand it out (they keep a reference that does
  // not own it).
  void MakeTray(TTrayIconSetup setup = {}) {
    // Set here whatever the caller passed, so the setups in the tests can leave the loop null.
    setup.loop = &main.Loop();
    tray = std::make_unique<TCorvaneTrayIcon>(std::move(setup));
    // The empty deleter leaves ownership with `tray`. The binding does not notice tray.reset(), so
    // the icon must not be fetched from the factories after that.
    std::shared_ptr<ICorvaneTrayIcon> bound(tray.get(), [](ICorvaneTrayIcon*) {});
    gInterfaceController.Get()->Forms.Bind<ICorvaneTrayIcon>(kTrayIconForm,
                                                             [bound] { return bound; });
    GetCorvaneTrayIcon();
  }
  // Not for use after a failed creation, when TrayIcon() is null.
  TTrayIconExt& Component() { return *tray->TrayIcon(); }
  // Moves the clock once the timers' threads wait, then lets the main thread
  // handle what they posted until `done` holds.
  ::testing::AssertionResult AdvanceUntil(std::chrono::milliseconds d,
                                          const std::function<bool()>& done) {
    return main.AdvanceUntil(clock, d, done);
  }
  void AddSyncFolder(const std::string& path) {
    auto sync = std::make_unique<TSync>();
    auto* folder = new TSyncFolder();
    folder->ID = 7;
    folder->PCFolder = path;
    sync->List.Add(folder);
    // A double click looks for this name among the favourites, while PCFolder is the path it falls
    // back to.
    sync->activeRootName = "Vexil";
    gSync.Set(std::move(sync));
  }
  bool TrayWindowVisible() { return TrayWinController().FormVisible(); }

  // The clock and the loop are declared before the icon, so they outlive it even without the
  // explicit reset.
  FakeClock clock{FakeClock::Mode::Manual};
  MainThreadLoop main;
  int restores = 0;
  std::unique_ptr<TCorvaneTrayIcon> tray;
};

TEST_F(TrayIconTest, CreationRegistersShowsTheDefaultIconAndTheNamedTooltip) {
  MakeTray();
  EXPECT_EQ(TrayWinController().Tray(), tray.get());
  // The position in this list is the number minus 101, the same relation that the icon index
  // follows in the verification test.
  EXPECT_THAT(Component().Icons(), ElementsAre(101, 102, 103, 104, 105, 106));
  EXPECT_TRUE(Component().Visible());
  EXPECT_EQ(tray->GetTrayIconId(), 101);
  EXPECT_EQ(tray->GetHint(), kTipPrefix + "Vexil");
  EXPECT_FALSE(tray->GetAnimated());
  // Before the first press the rectangle is the point 0,0 widened by one on each side.
  EXPECT_EQ(tray->ClickRect(), (TRect{-1, -1, 1, 1}));

  tray.reset();
  EXPECT_EQ(TrayWinController().Tray(), nullptr) << "the tray window forgets the icon";
}

TEST_F(TrayIconTest, AFailedCreationIsLoggedAndTheIconStaysUsable) {
  // The view's factory throws during construction. The constructor catches that, logs it and
  // leaves the component null, while the registration made earlier stays in force.
  MakeTray(
      {nullptr,
       [](TTrayIconExt&) -> std::unique_ptr<ITrayIconView> { throw std::runtime_error("no tray"); },
       {}});
  EXPECT_EQ(tray->TrayIcon(), nullptr);
  EXPECT_EQ(TrayWinController().Tray(), tray.get()) << "the steps before the failure stand";
  // Without a component these calls do nothing, and the getters below return zero, an empty text
  // or false instead of failing.
  tray->ChangeTrayIcon(103);
  tray->SetHint("text");
  tray->StartAnimate(true);
  tray->ShowTrayBalloon(htError, "text", "title");
  EXPECT_EQ(tray->GetTrayIconId(), 0);
  EXPECT_EQ(tray->GetHint(), "");
  EXPECT_FALSE(tray->GetAnimated());
  EXPECT_FALSE(tray->CloseTrayWindow());
  EXPECT_TRUE(Contains(WaitForText("TCorvaneTrayIcon.Create"), "no tray"));
}

TEST_F(TrayIconTest, TheIconShownFollowsTheNumberAndTheAccountsVerification) {
  MakeTray();
  struct Case {
    bool verified;
    int asked;
    int shown;
  };
  // For an unverified account 101 and 102 are both replaced by 106, while 103 and 104 pass
  // unchanged. The last row ends on 101, which the check of the ignored numbers relies on.
  const Case cases[] = {
      {true, 102, 102},  {true, 103, 103},  {true, 106, 106},  {false, 101, 106},
      {false, 102, 106}, {false, 103, 103}, {false, 104, 104}, {true, 101, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked) + (c.verified ? " verified" : " unverified"));
    account->Verified = c.verified;
    tray->ChangeTrayIcon(static_cast<std::uint8_t>(c.asked));
    EXPECT_EQ(tray->GetTrayIconId(), c.shown);
    EXPECT_EQ(Component().IconIndex(), c.shown - 101);
  }
  // The values lie just outside 101 to 106 on both sides and at the ends of the byte that the
  // parameter can hold.
  for (const int outside : {0, 100, 107, 255})
    tray->ChangeTrayIcon(static_cast<std::uint8_t>(outside));
  EXPECT_EQ(tray->GetTrayIconId(), 101) << "numbers outside the six are ignored";
  EXPECT_TRUE(Contains(WaitForText("No tray icon 107"), "TCorvaneTrayIcon.ChangeTrayIcon"));

  desktop->stopProcess = true;
  tray->ChangeTrayIcon(103);
  EXPECT_EQ(tray->GetTrayIconId(), 101) << "nothing while the program stops";
}

TEST_F(TrayIconTest, TheTooltipCarriesNameAndVersionAndTheTrayGetsAtMost127Characters) {
  MakeTray();
  tray->SetHint("");
  EXPECT_EQ(tray->GetHint(), kTipPrefix);
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "\xC3\xBC";  // "ü", two bytes each
  tray->SetHint(longText);
  EXPECT_EQ(tray->GetHint(), kTipPrefix + longText) << "the whole tooltip is kept";
  // The limit counts characters, not bytes. If the prefix had 15 characters, 112 would be left for
  // the two-byte letters, which is 224 bytes. A cut at 127 bytes would come too early and could
  // split a letter.
  const std::string shown = Component().TrayHint();
  const std::size_t prefixChars = kTipPrefix.size();  // ASCII only
  // The desktop's tooltips break lines at "\n" where the hint has CR or CR LF.
  EXPECT_EQ(shown, kShownTipPrefix + longText.substr(0, 2 * (127 - prefixChars)));
  tray->SetHint("Up to date");
  EXPECT_EQ(Component().TrayHint(), kShownTipPrefix + "Up to date");
  // A CR LF pair becomes one line break; replacing the CR alone would leave two.
  tray->SetHint("Synchronized\r\nUploading 'a.txt'\r\nDownloading 'b.txt'");
  EXPECT_EQ(Component().TrayHint(),
            kShownTipPrefix + "Synchronized\nUploading 'a.txt'\nDownloading 'b.txt'");
}

TEST_F(TrayIconTest, BalloonsGetTheirKindAndKeepTheirTextOnlyInTheFirstHalfOfTheirTime) {
  MakeTray();
  // Permission errors share the error flag, and summaries share the information flag. The last
  // five kinds get no flag.
  const std::pair<THintTypeEx, TBalloonFlags> kinds[] = {
      {htError, bfError},         {htErrorPermission, bfError}, {htWarning, bfWarning},
      {htInfo, bfInfo},           {htSummaryInfo, bfInfo},      {htSingleError, bfNone},
      {htScreenshotInfo, bfNone}, {htFileInfo, bfNone},         {htUpdate, bfNone},
  };
  for (const auto& [kind, flags] : kinds) {
    tray->ShowTrayBalloon(kind, "text", "title");
    EXPECT_EQ(Component().BalloonFlags, flags) << kind;
  }
  EXPECT_EQ(Component().BalloonTitle, "title");
  EXPECT_EQ(Component().BalloonTimeout, 3000);

  // Feeds the component the callback message that the desktop would send, with the kind of report
  // in its last parameter.
  const auto report = [&](LParam what) {
    Message callback{WM_TRAY_CALLBACK, 0, what, {}};
    Component().WindowProc(callback);
  };
  tray->ShowTrayBalloon(htInfo, "synced", "Vexil");
  // Half of the 3000 ms timeout. A report at exactly 1500 ms still counts as early and leaves the
  // text; one millisecond later the same report clears it.
  clock.Advance(1500ms);
  report(NIN_BALLOONHIDE);
  report(NIN_BALLOONTIMEOUT);
  EXPECT_EQ(Component().BalloonHint, "synced") << "reported within half the time";
  clock.Advance(1ms);
  report(NIN_BALLOONHIDE);
  EXPECT_EQ(Component().BalloonHint, "");

  tray->ShowTrayBalloon(htWarning, "low space", "Vexil");
  report(0x402);  // another report of the tray
  EXPECT_EQ(Component().BalloonHint, "low space");
  // An explicit hide clears the text at once, although no time has passed since the balloon was
  // shown.
  tray->HideBalloonHint();
  EXPECT_EQ(Component().BalloonHint, "");
}

TEST_F(TrayIconTest, TheComponentReportsTheBalloonsTimeOutItself) {
  MakeTray();
  tray->ShowTrayBalloon(htInfo, "synced", "Vexil");
  // The clock moves once the timer's thread is asleep; moved sooner, the timer would start
  // counting from the later time. After 2999 ms the pump finds nothing to do, and the next
  // millisecond completes the 3000.
  ASSERT_TRUE(clock.AdvanceOnceAsleep(2999ms));
  main.Pump();
  EXPECT_EQ(Component().BalloonHint, "synced");
  EXPECT_TRUE(AdvanceUntil(1ms, [&] { return Component().BalloonHint.empty(); }));
}

TEST_F(TrayIconTest, TheAnimationRunsOnTheMainThreadAlternatingTheBusyFramesOnce) {
  MakeTray();
  // The request comes from another thread, but the animation starts when the main thread handles
  // it. That is why the test pumps until it is running and joins the worker afterwards.
  std::thread worker([&] { tray->StartAnimate(true); });
  EXPECT_TRUE(Eventually([&] {
    main.Pump();
    return tray->GetAnimated();
  }));
  worker.join();
  // A second animation would change the frame twice in 500 ms and spoil the alternation checked
  // below.
  tray->StartAnimate(true);  // already running: no second animation
  std::vector<int> frames;
  for (int i = 0; i < 4; ++i) {
    // Taken before the clock moves, so the wait ends at the first change and each round records
    // one frame.
    const int before = tray->GetTrayIconId();
    EXPECT_TRUE(AdvanceUntil(500ms, [&] { return tray->GetTrayIconId() != before; }));
    frames.push_back(tray->GetTrayIconId());
  }
  EXPECT_THAT(frames, ElementsAre(104, 105, 104, 105));

  tray->StartAnimate(false);
  EXPECT_FALSE(tray->GetAnimated());
  EXPECT_EQ(tray->GetTrayIconId(), 101) << "no sync folder: the default icon";
  // With a sync folder present, stopping the animation picks 102 instead of the default 101.
  AddSyncFolder(sandbox.Dir("Vexil").string());
  tray->StartAnimate(true);
  tray->StartAnimate(false);
  EXPECT_EQ(tray->GetTrayIconId(), 102) << "in sync";
  account->Verified = false;
  // No animation is running at this point, yet the call still chooses the icon anew, and so the
  // lost verification shows.
  tray->StartAnimate(false);
  EXPECT_EQ(tray->GetTrayIconId(), 106);
  // Pausing outranks the missing verification: the main icon is 101, not 106.
  desktop->SetAppStatus(TApplicationStatus::asPaused);
  EXPECT_EQ(TMainController::GetTrayMainIcon(), 101);

  desktop->stopProcess = true;
  tray->StartAnimate(true);
  EXPECT_FALSE(tray->GetAnimated()) << "nothing while the program stops";
}

TEST_F(TrayIconTest, APressClosesTheOpenTrayWindowAndOnlyALaterPressOpensIt) {
  MakeTray();
  EXPECT_EQ(tray->TrayWindowHandle(), 0u);
  EXPECT_FALSE(tray->GetMenuVisible());
  tray->UpdateTrayWinLastFiles();  // no tray window: nothing to tell

  // The click rectangle is the pressed point widened by one pixel on each side: 640 becomes 639 to
  // 641.
  Component().MouseDown(640, 780);
  EXPECT_EQ(tray->ClickRect(), (TRect{639, 779, 641, 781}));
  EXPECT_EQ(restores, 1);
  ASSERT_TRUE(TrayWindowVisible()) << "the press opens the tray window";
  EXPECT_TRUE(tray->GetMenuVisible());
  EXPECT_NE(tray->TrayWindowHandle(), 0u);
  tray->UpdateTrayWinLastFiles();
  // The message waits on the loop until this pump. Exactly one arrives, so the earlier update
  // without a window left nothing behind.
  main.Pump();
  EXPECT_THAT(TfTestTrayWin::received, ElementsAre(WM_UPDATE_LAST_FILES));

  Component().MouseDown(640, 780);
  EXPECT_FALSE(TrayWindowVisible()) << "a press while it is open closes it";
  // The refused press at 100 ms does not restart the wait. The one at 101 ms, counted from the
  // closing, opens the window.
  clock.Advance(100ms);
  Component().MouseDown(640, 780);
  EXPECT_FALSE(TrayWindowVisible()) << "100 ms after closing a press does not reopen it";
  clock.Advance(1ms);
  Component().MouseDown(640, 780);
  EXPECT_TRUE(TrayWindowVisible()) << "101 ms after it does";

  // Showing a window that is already open leaves it open, unlike a second press. The successful
  // close below returns true, in contrast to the icon whose creation failed.
  tray->ShowTrayWindow("ignored", true);
  EXPECT_TRUE(TrayWindowVisible());
  EXPECT_TRUE(tray->CloseTrayWindow());
  desktop->stopProcess = true;
  // A full second puts the press well past the 100 ms wait, so the stop flag alone keeps the
  // window shut.
  clock.Advance(1s);
  Component().MouseDown(10, 20);
  // Five presses reached the component in this test, two of them refused. ShowTrayWindow adds
  // nothing to the count.
  EXPECT_EQ(restores, 5) << "minimized windows come back on every press";
  EXPECT_FALSE(TrayWindowVisible()) << "no popup while the program stops";
}

TEST_F(TrayIconTest, ADoubleClickOpensTheRootsFavouriteEntryOrElseItsFolder) {
  RecordingOpener opener(sandbox);
  MakeTray();
  // If this click opened something, there would be an extra call beside the one awaited below.
  Component().DblClick();  // no sync folder: nothing opens
  const std::string root = sandbox.Dir("Vexil").string();
  AddSyncFolder(root);
  Component().DblClick();
  const auto first = opener.WaitForCalls(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].back(), root + "/") << "no such entry: the root's own folder";
  // The path depends on the system version that the fixture sets and ends with the active root's
  // name. Creating the directory is enough for the next double click to prefer it to the root's
  // own folder.
  const std::string favourite = FavouritesFolder(desktop->OSType) + "/Vexil/";
  std::filesystem::create_directories(favourite);
  Component().DblClick();
  const auto calls = opener.WaitForCalls(2);
  ASSERT_EQ(calls.size(), 2u);
  // The calls come in no fixed order, so the favourite is searched for among both of them.
  EXPECT_THAT(calls, ::testing::Contains(::testing::Contains(favourite)));
}

// A recording stand-in of the desktop's tray, for the host that comes and goes.
class TRecordingView : public ITrayIconView {
 public:
  // The view keeps a reference to the test's list, so the view has to be destroyed before the list
  // is.
  explicit TRecordingView(std::vector<std::string>& calls) : calls_(calls) {}
  void SetVisible(bool Value) override { calls_.push_back(Value ? "shown" : "hidden"); }
  void SetIcon(int IconNumber) override { calls_.push_back("icon " + std::to_string(IconNumber)); }
  void SetToolTip(const std::string& Text) override { calls_.push_back("tip " + Text); }
  void ShowMessage(const std::string&, const std::string& Text, TBalloonFlags, int) override {
    calls_.push_back("balloon " + Text);
  }

 private:
  std::vector<std::string>& calls_;
};

TEST_F(TrayIconTest, ATrayHostThatComesBackGetsTheIconAgain) {
  // Atomic, so that the host check can read it from another thread while the test changes it.
  std::atomic<bool> host{false};
  std::vector<std::string> drawn;
  // The last member of the setup answers whether a tray host runs. While it says no, the view
  // draws nothing, but the icon number set next is remembered and shows up in the first drawing.
  MakeTray({nullptr,
            [&](TTrayIconExt&) -> std::unique_ptr<ITrayIconView> {
              return std::make_unique<TRecordingView>(drawn);
            },
            [&] { return host.load(); }});
  tray->ChangeTrayIcon(103);
  EXPECT_THAT(drawn, IsEmpty()) << "no host: a null tray";

  const std::uint32_t taskbarCreated = Bus().RegisterWindowMessage(kTaskbarCreated);
  // Lets the host appear and advances the two seconds after which its presence is noticed. The
  // announcement goes to the main window, which records it here, so the messages are then handed
  // to a main controller, and that brings the icon back.
  const auto hostAppears = [&] {
    host = true;
    std::vector<Message> posted;
    EXPECT_TRUE(AdvanceUntil(2000ms, [&] {
      for (Message& m : mainWindow->Messages(taskbarCreated)) posted.push_back(m);
      return !posted.empty();
    }));
    TMainController controller({});
    for (Message& m : posted) controller.WindowProc(m);
  };
  hostAppears();
  // The current state is drawn from the start: icon first, then tooltip, and visible last.
  EXPECT_THAT(drawn, ElementsAre("icon 103", "tip " + kShownTipPrefix + "Vexil", "shown"));

  drawn.clear();
  host = false;
  // The loss of the host has to be noticed first, or its return would not count as a change. The
  // list checked below holds three entries only, so losing the host sends nothing to the view.
  EXPECT_TRUE(AdvanceUntil(2000ms, [&] { return !Component().HostRuns(); }));
  hostAppears();
  EXPECT_THAT(drawn, ElementsAre("icon 103", "tip " + kShownTipPrefix + "Vexil", "shown"));
  tray.reset();  // its view records into this test's locals
}

using QtTrayIconTest = QtTest;

TEST_F(QtTrayIconTest, TheProgramsSixPicturesDiffer) {
  std::vector<QImage> pictures;
  // Two numbers with the same picture would make two states of the program look alike, so each
  // pair is compared once at tray size.
  for (int number = 101; number <= 106; ++number) {
    const QIcon icon = ProgramTrayIcon(number);
    ASSERT_FALSE(icon.isNull()) << number;
    pictures.push_back(icon.pixmap(16, 16).toImage());
  }
  for (std::size_t a = 0; a < pictures.size(); ++a) {
    for (std::size_t b = a + 1; b < pictures.size(); ++b) EXPECT_NE(pictures[a], pictures[b]);
  }
}

TEST_F(QtTrayIconTest, TheDesktopsTrayShowsTheIcon) {
  // The tray belongs to the desktop session. Where none runs, as on a display without a panel, the
  // test is skipped rather than failed.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    GTEST_SKIP() << "no tray host runs on this display (QSystemTrayIcon::isSystemTrayAvailable)";
  }
  TCorvaneTrayIcon icon(QtTrayIconSetup());
  ASSERT_NE(icon.TrayIcon(), nullptr);
  icon.ChangeTrayIcon(102);
  icon.ShowTrayBalloon(htInfo, "synced", "Vexil");
  EXPECT_TRUE(icon.TrayIcon()->Visible());
  icon.Hide();
  EXPECT_FALSE(icon.TrayIcon()->Visible());
}

TEST_F(TrayIconTest, AnOpenTrayWindowHoldsNotificationsBackAndLeavingTheProgramClosesIt) {
  MakeTray();
  // The test keeps its own reference, so the manager survives being removed from the global holder
  // and its notices can still be awaited at the end.
  const auto hints = std::make_shared<THintManager>();
  SetHintManager(hints);
  TMainController& controller = MainController();
  int opened = 0;
  // Counts the openings in place of showing a window.
  controller.OpenHintWindow = [&] { ++opened; };
  TMyProc::ShowBalloonHint("synced", htInfo, false, nullptr);
  Component().MouseDown(640, 780);
  ASSERT_TRUE(TrayWindowVisible());
  // The same message is sent twice: while the tray window is open it opens nothing, and after the
  // closing it opens the notification, which was held back and not dropped.
  Message queued{WM_SHOW_HINT_EX, 0, 0, {}};
  controller.WindowProc(queued);
  EXPECT_EQ(opened, 0) << "the notification waits while the tray window is open";
  // The first parameter tells the direction: 1 means the program became active and leaves the tray
  // window open, 0 means it was left and closes it.
  Message active{WM_ACTIVATEAPP, 1, 0, {}};
  controller.WindowProc(active);
  EXPECT_TRUE(TrayWindowVisible());
  Message left{WM_ACTIVATEAPP, 0, 0, {}};
  controller.WindowProc(left);
  EXPECT_FALSE(TrayWindowVisible());
  controller.WindowProc(queued);
  EXPECT_EQ(opened, 1);
  SetHintManager(nullptr);
  hints->WaitForNotices();
}

}  // namespace
}  // namespace vexil::test
