// The tray menu as the main controller prepares it, the press on the tray
// icon and the pause command, against a recording main window.
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/StatusTestSupport.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "serverapi/ConnectionGate.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The items of the tray menu in the menu's order, separators included.
const char* const kMenuOrder[] = {"miTVerifyAcc",
                                  "miTVerifyDelim",
                                  "miTOpenFolder",
                                  "miTLaunchCorvane",
                                  "miTViewHistory",
                                  "miN2",
                                  "miLastUpdateFiles",
                                  "miTFreeSpace",
                                  "miN4",
                                  "miTPremiumFeatures",
                                  "miTUploadStatus",
                                  "miTDownloadStatus",
                                  "miTStatus",
                                  "miTOtherStatus",
                                  "miTErrorStatus",
                                  "miN5",
                                  "miPauseSync",
                                  "miN3",
                                  "miTPreferences",
                                  "miTHelp",
                                  "miN1",
                                  "miTExit"};

// The tests share one starting point: a free, unverified account, default options and a gauge
// text. The members form, controller, desktop, sync and tray come from the base fixture; a test
// changes them, runs a controller call and reads the outcome back from form, desktop or tray.
class TrayMenuTest : public StatusTest {
 protected:
  // gAccount and gUserOptions are globals that outlive a single test, so what is put in here is
  // freed again in the destructor. The gauge text is the caption the first test expects to find on
  // miTFreeSpace.
  TrayMenuTest() {
    auto account = std::make_unique<TAccount>();
    account->premium = false;
    account->Verified = false;
    gAccount.Set(std::move(account));
    gUserOptions.Set(std::make_unique<TUserOptions>());
    form.SetGaugeText("12.5% of 10 GB used");
  }
  ~TrayMenuTest() override {
    // The pause flag is global as well and would carry over into the next test. It is cleared
    // while the options and the account still exist, because a listener set by the pause test may
    // react to the resume.
    if (IsPausedFlag()) SetPausedFlag(false);
    // The pause test's listener captures this, so an empty one has to replace it before the
    // fixture is gone.
    SetGateListener({});
    gUserOptions.Free();
    gAccount.Free();
  }

  void PrepareMenu() { PrepareTrayMenu(controller); }
  // The items that show, in the menu's order.
  std::vector<std::string> Shown() {
    // Going through kMenuOrder gives the result a fixed order to compare with; an item that the
    // array does not name is not looked at.
    std::vector<std::string> shown;
    for (const char* name : kMenuOrder) {
      if (form.Control(name).visible) shown.emplace_back(name);
    }
    return shown;
  }
};

TEST_F(TrayMenuTest, TheMenuShowsWhatTheAccountAndTheFoldersAllow) {
  const std::vector<std::string> signedIn = {
      "miTVerifyAcc",       "miTVerifyDelim", "miTFreeSpace", "miN4",
      "miTPremiumFeatures", "miN5",           "miPauseSync",  "miN3",
      "miTPreferences",     "miTHelp",        "miN1",         "miTExit"};
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::vector<std::string> shown;
    bool pauseEnabled;
  };
  // The cases must keep their order, since each setup works on the state the one before it left.
  // The lockResume of the second case, for example, still holds in the third and is taken back in
  // the fourth.
  const Case cases[] = {
      {"signed in, free account not verified, a linked folder", [] {}, signedIn, true},
      {"the pause locked by the system", [&] { desktop->lockResume = true; }, signedIn, false},
      {"busy with the processing line",
       [&] {
         // With both set, miTFreeSpace and miN4 leave the menu, and the pause item stays visible
         // but disabled.
         desktop->InProcess = true;
         form.processing = {"Unlinking...", true};
       },
       {"miTVerifyAcc", "miTVerifyDelim", "miTPremiumFeatures", "miN5", "miPauseSync", "miN3",
        "miTPreferences", "miTHelp", "miN1", "miTExit"},
       false},
      {"premium, verified, not linked",
       [&] {
         // The two flags of the earlier cases are undone first. The three changes after them then
         // take away the verify pair, the premium item, the pause item and miN5; pauseEnabled is
         // not compared here because the item is hidden.
         desktop->InProcess = false;
         desktop->lockResume = false;
         Account().premium = true;
         Account().Verified = true;
         desktop->SetLinked(false);
       },
       {"miTFreeSpace", "miN4", "miN3", "miTPreferences", "miTHelp", "miN1", "miTExit"},
       true},
      {"signed out without a sync folder",
       [&] {
         // The account is free and unverified again, yet the verify and premium items do not come
         // back: they need a signed-in user too.
         Account().premium = false;
         Account().Verified = false;
         desktop->FLoggedIn = false;
         sync->List.ClearItems();
       },
       {"miN3", "miTPreferences", "miTHelp", "miN1", "miTExit"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    // Cleared on each pass, so that the check below proves this preparation set it and not an
    // earlier one.
    controller.trayClick = false;
    PrepareMenu();
    EXPECT_THAT(Shown(), ElementsAreArray(c.shown));
    EXPECT_TRUE(controller.trayClick);
    // Checked in each case, also where the item is hidden: the caption is filled in regardless of
    // visibility.
    const TControlState& freeSpace = form.Control("miTFreeSpace");
    EXPECT_FALSE(freeSpace.enabled);
    EXPECT_EQ(freeSpace.text, "12.5% of 10 GB used");
    if (form.Control("miPauseSync").visible) {
      EXPECT_EQ(form.Control("miPauseSync").enabled, c.pauseEnabled);
    }
  }
}

// The activity items never show; they keep the captions of the lines the
// window shows, unless a long operation holds the processing line.
TEST_F(TrayMenuTest, TheActivityItemsTakeTheVisibleLinesCaptionsAndStayHidden) {
  form.upload = {"Uploading 2 files", true};
  form.download = {"Downloading a.txt", false};
  form.other = {"Moving b.txt", true};
  form.error = {"1 error", false};
  // form.error is hidden, like form.download, but with an entry in the error list its caption
  // reaches the menu all the same.
  AddError(5);
  PrepareMenu();
  for (const char* item :
       {"miTUploadStatus", "miTDownloadStatus", "miTStatus", "miTOtherStatus", "miTErrorStatus"}) {
    EXPECT_FALSE(form.Control(item).visible) << item;
  }
  EXPECT_EQ(form.Control("miTUploadStatus").text, "Uploading 2 files");
  EXPECT_EQ(form.Control("miTDownloadStatus").text, "") << "the line is hidden";
  EXPECT_EQ(form.Control("miTOtherStatus").text, "Moving b.txt");
  EXPECT_EQ(form.Control("miTErrorStatus").text, "1 error") << "the error list decides";

  // The line now says 3 files, but the processing line is visible during the operation, so the
  // item keeps the caption of the first preparation.
  form.upload.text = "Uploading 3 files";
  desktop->InProcess = true;
  form.processing = {"Moving the sync folder...", true};
  PrepareMenu();
  EXPECT_EQ(form.Control("miTUploadStatus").text, "Uploading 2 files");
}

TEST_F(TrayMenuTest, APressOpensTheTrayWindowWithTheSummaryOrClosesTheOpenOne) {
  // No activity line is visible yet, so the summary falls back to the folder status. Take hands
  // over the calls since the last Take, which is why each step below lists its own calls alone.
  form.folderStatus.text = "Folder is synchronized";
  controller.OnTrayPopup();
  EXPECT_THAT(tray->Take(),
              ElementsAre("close tray window", "show tray window \"Folder is synchronized\""));

  // A single visible line lends the window its own text.
  form.download = {"Downloading a.txt", true};
  controller.OnTrayPopup();
  EXPECT_THAT(tray->Take(),
              ElementsAre("close tray window", "show tray window \"Downloading a.txt\""));

  // Three lines are visible now, and the summary becomes the general text from the table instead
  // of one line's caption.
  form.upload = {"Uploading 2 files", true};
  form.other = {"Moving b.txt", true};
  controller.OnTrayPopup();
  EXPECT_THAT(tray->Take(),
              ElementsAre("close tray window",
                          "show tray window \"" + Text("SyncTranslation", "SyncFolder") + "\""));

  // This makes the close report that a window was open, so the press ends there and no show
  // follows.
  tray->trayWindowClosed = true;
  controller.OnTrayPopup();
  EXPECT_THAT(tray->Take(), ElementsAre("close tray window")) << "the open window only closes";
}

TEST_F(TrayMenuTest, PauseFlipsTheItemAndResumingRestartsTheHistoryCheck) {
  // As the program wires the gate: its status goes to the application
  // state, a resume restarts the server-history check.
  SetGateListener({[](TApplicationStatus status) { Desktop().SetAppStatus(status); },
                   [this] { controller.OnCheckSiteHistoryFinished(); }});
  UserOptions().Sync.RepeatAnalyze = 7;
  controller.OnPauseMenuClick();
  EXPECT_TRUE(form.Control("miPauseSync").checked);
  EXPECT_TRUE(IsPausedFlag());
  EXPECT_EQ(desktop->AppStatus(), TApplicationStatus::asPaused);
  WaitForText("Paused: True");

  // The click still resumes although the lock is set, and the lock is gone afterwards.
  desktop->lockResume = true;
  controller.OnPauseMenuClick();
  EXPECT_FALSE(form.Control("miPauseSync").checked);
  EXPECT_FALSE(IsPausedFlag());
  EXPECT_EQ(desktop->AppStatus(), TApplicationStatus::asNormal);
  EXPECT_FALSE(desktop->lockResume);
  // RepeatAnalyze counts seconds and the timer takes milliseconds: 7 becomes 7000.
  EXPECT_EQ(form.historyInterval, 7000);
  EXPECT_THAT(form.historyEnabled, ElementsAre(true));

  // Without this flag the third click would pause again. It is taken back before the check so that
  // the teardown runs in the normal state.
  desktop->stopProcess = true;
  controller.OnPauseMenuClick();
  desktop->stopProcess = false;
  EXPECT_FALSE(form.Control("miPauseSync").checked) << "nothing while the program stops";
}

}  // namespace
}  // namespace vexil::test
