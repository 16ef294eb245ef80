// The tray window's controller against a fake window on the fake clock, over
// the sync history's real list of recent updates with real files in the
// sandbox: the refresh requests and their threads, which files the rows
// show, the greeting, the status line and the clicks, carried out by the
// program's main controller.
#include "app/tray/TrayWinController.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/QuietSyncForm.h"
#include "app/tests/RecordingMainForm.h"
#include "app/tests/WindowStandIns.h"
#include "foundation/DateTime.h"
#include "foundation/TextTable.h"
#include "serverapi/Account.h"
#include "sync/SyncHistory.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingOpener.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// The tray window: what the controller asked of it, its refresh timer on
// the fake clock, and the rows it would show at each refresh.
class TFakeTrayWin : public ITrayWinForm, public TQuietSyncForm {
 public:
  // The fake reports itself to the controller as a real window would; from then on the controller
  // calls it through the interface.
  TFakeTrayWin(TTrayWinController& owner, FakeClock& clock) : owner_(owner), clock_(clock) {
    owner_.OnFormCreate(this);
  }

  void AlignToTray(const TRect& ATrayRect) override { aligned.push_back(ATrayRect); }
  void SetStatus(const TTrayWinStatus& Value) override { status.push_back(Value.Text); }
  void SetNiceDayText(const std::string& Text) override { niceDay = Text; }
  void SetNiceDayName(const std::string& Name) override { niceDayName = Name; }
  void AlignNiceDay() override { ++aligns; }
  void ShowOthersPopupMenu(int X, int Y) override {
    popups.push_back(std::to_string(X) + "," + std::to_string(Y));
  }
  // One call counts as one refresh: its time is noted and the rows are read anew from the
  // controller. The tests count refreshes by the size of refreshedAt, and a test's direct call
  // adds to that count too.
  void GetLastUpdatedFiles() override {
    refreshedAt.push_back(NowMs());
    rows.clear();
    for (TTrayWinRow& row : owner_.ShownRows()) rows.push_back(row.Title + " | " + row.Description);
  }
  // Switching on a running timer leaves its due time alone. On at 1000 ms it is due at 3000, and a
  // request at 2000 does not move that; otherwise a request each second would put the refresh off
  // forever.
  void SetUpdateTimerEnabled(bool Value) override {
    if (Value && !timerOn) due = NowMs() + 2000;
    timerOn = Value;
  }

  void SetControls() override { ++layouts; }
  void SetTranslation() override { ++translations; }
  // Showing hands over to the controller's OnFormShow. Hiding asks OnFormClose what to do, and for
  // caFree the window is detached but not destroyed: the fixture owns it, so a test may go on
  // reading it.
  void SetVisible(bool Value) override {
    if (Value) {
      visible = true;
      owner_.OnFormShow();
      return;
    }
    visible = false;
    if (owner_.OnFormClose() == caFree) owner_.DetachForm(this);
  }
  bool IsFormVisible() override { return visible; }

  // Simulated time from the steady clock, so differences between refreshes depend on how far the
  // test advanced it and not on how fast it ran.
  std::int64_t NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               clock_.SteadyNow().time_since_epoch())
        .count();
  }

  std::vector<TRect> aligned;
  std::vector<std::string> status, popups, rows;
  std::vector<std::int64_t> refreshedAt;
  std::string niceDay, niceDayName;
  int aligns = 0, layouts = 0, translations = 0;
  bool visible = false, timerOn = false;
  std::int64_t due = 0;

 private:
  TTrayWinController& owner_;
  FakeClock& clock_;
};

class TrayWinControllerTest : public SyncedItemTest {
 protected:
  TrayWinControllerTest() {
    // Time moves only as the test says: the window's timer is the test's.
    clock.SetMode(FakeClock::Mode::Manual);
    // At noon the entries, at most a few minutes old, do not cross midnight.
    clock.SetLocalNow(2026, 6, 1, 12, 0, 0);
    auto account = std::make_unique<TAccount>();
    account->FLogin = "user@example.com";
    gAccount.Set(std::move(account));
    // Each new window is added to the vector and the old ones stay, which keeps a test's reference
    // valid and shows whether a second window was really made. The downcast relies on the tray
    // window's controller being the one that creates this form.
    TSyncFormClasses::Register(kTrayWinForm, [this](ISyncFormController* creator) {
      windows.push_back(
          std::make_unique<TFakeTrayWin>(*static_cast<TTrayWinController*>(creator), clock));
      return static_cast<ISyncForm*>(windows.back().get());
    });
    TFormFactories& forms = gInterfaceController.Get()->Forms;
    forms.Bind<IFileShareOpener>(kFileShareForm,
                                 [this] { return std::make_shared<ShareStandIn>(record); });
    forms.Bind<ITasksController>(kTasksController,
                                 [this] { return std::make_shared<TasksStandIn>(record); });
    forms.Bind<ISecondaryWindow>(
        kSyncHistoryForm, [this] { return std::make_shared<WindowStandIn>(record, "history"); });
    MainController().AttachForm(&mainForm);
  }
  ~TrayWinControllerTest() override {
    // Asks for an existing controller, so the teardown does not make one just to free it.
    if (TTrayWinController* controller = TrayWinControllerIfMade()) {
      if (ISyncForm* form = controller->CurrentSyncForm()) controller->DetachForm(form);
    }
    // The refresh threads must be over before the controller, the recent updates and the account
    // they work on are freed.
    EXPECT_TRUE(NoRefreshRuns());
    FreeTrayWinController();
    // The factory captures this and would otherwise point to a dead fixture.
    TSyncFormClasses::Register(kTrayWinForm, nullptr);
    MainController().DetachForm(&mainForm);
    FreeMainController();
    SyncHistory()->LastUpdates.ClearItems();
    gAccount.Free();
  }

  TTrayWinController& Controller() { return TrayWinController(); }
  // Waits for the refresh threads, whose end handlers run on this thread.
  ::testing::AssertionResult NoRefreshRuns() {
    // The queue is pumped inside the polled condition because the count drops to 0 through work
    // done on this thread; sleeping alone would never get there.
    return Eventually([&] {
      loop.Pump();
      return gThreadCount.LastUpdatedFiles.load() == 0;
    });
  }
  TFakeTrayWin* Window() { return windows.empty() ? nullptr : windows.back().get(); }

  // A recent update of a file (written to disk unless told, its synced
  // item in `status`) or a folder, finished `ago` before now; the list
  // keeps it, newest last.
  TSyncHistoryTask* Recent(const std::string& name, bool onDisk = true, bool isFile = true,
                           std::int64_t size = 1024, std::chrono::seconds ago = 10s,
                           TSyncTaskStatus status = TSyncTaskStatus::stsSynced) {
    // Each file takes the next id, from 5000 on, even if it is not written to disk; a folder takes
    // none. Tests that look an item up by id depend on this count.
    if (isFile) File(nextFileId++, kRootId, name, status);
    auto* entry = new TSyncHistoryTask;
    entry->directory = rootPath;
    entry->name = name;
    entry->isFile = isFile;
    entry->size = size;
    // Times are counted in days: 10 seconds are 10 / 86400, about 0.000116.
    entry->TimeFinish = Now() - static_cast<double>(ago.count()) / 86400.0;
    // The file holds just its name, so the size shown in a row comes from the record and not from
    // the disk.
    if (onDisk && isFile) std::ofstream(fs::path(rootPath) / name) << name;
    if (onDisk && !isFile) fs::create_directories(fs::path(rootPath) / name);
    // The list takes over the reference from new; the returned pointer is borrowed and good as
    // long as the list or a slot holds the record.
    SyncHistory()->LastUpdates.Add(entry);
    return entry;
  }
  // Starts well above the ids that tests pass to File by hand, such as 7.
  std::int64_t nextFileId = 5000;
  // The window made and its first refresh shown.
  TFakeTrayWin& Open() {
    Controller().InitTrayWinForm();
    TFakeTrayWin* window = Window();
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(WaitForRefreshes(1));
    return *window;
  }
  ::testing::AssertionResult WaitForRefreshes(std::size_t count) {
    // count is the total of the newest window since it was made, not the number of refreshes after
    // this call. The thread count has to be 0 as well, so that a test does not go on while a
    // refresh still runs.
    return Eventually([&] {
      loop.Pump();
      return Window() && Window()->refreshedAt.size() >= count &&
             gThreadCount.LastUpdatedFiles.load() == 0;
    });
  }
  // Lets time pass in steps of `step`, ticking the controller when the
  // window's timer is due; `each` runs at every step.
  void RunFor(std::chrono::milliseconds total, std::chrono::milliseconds step,
              const std::function<void()>& each) {
    for (std::chrono::milliseconds t{0}; t < total; t += step) {
      clock.Advance(step);
      // Read again at each step, since a tick or the test's callback may have closed or replaced
      // the window.
      TFakeTrayWin* window = Window();
      if (window && window->timerOn && window->due <= window->NowMs()) {
        // Switched off before the tick, as the timer fires once per request. Done afterwards, it
        // would wipe out a new request made during the tick.
        window->timerOn = false;
        Controller().OnUpdateTimer();
      }
      if (each) each();
    }
  }

  MainThreadLoop loop;
  std::vector<std::unique_ptr<TFakeTrayWin>> windows;
  // Declared before mainForm, which takes it in its initializer.
  TRecord record;
  TRecordingMainForm mainForm{record};
};

TEST_F(TrayWinControllerTest, TheRowsShowTheNewestFilesStillOnDiskAtMostThree) {
  TSyncHistoryTask* oldest = Recent("a.txt");
  // 1572864 bytes are 1.5 times 1024 times 1024, shown as 1.5 MB; the default of 1024 gives 1.0
  // KB.
  Recent("b.txt", true, true, 1572864);
  Recent("gone.txt", false);
  Recent("Photos", true, false);
  TSyncHistoryTask* c = Recent("c.txt");
  TSyncHistoryTask* deletedNewest = Recent("d.txt");
  // Removed before the first refresh, so the newest record is passed over when the slots are
  // filled and does not use one up.
  fs::remove(fs::path(rootPath) / "d.txt");

  TFakeTrayWin& window = Open();
  const std::string justNow = TranslatedText("FilePropertiesForm", "TimeJustNow");
  EXPECT_THAT(window.rows,
              ElementsAre("c.txt | " + justNow + ", 1.0 KB", "b.txt | " + justNow + ", 1.5 MB",
                          "a.txt | " + justNow + ", 1.0 KB"))
      << "the deleted newest file, the folder and the missing file are left out";
  EXPECT_TRUE(Controller().LastTasksExists());
  EXPECT_EQ(c->RefCount(), 2) << "the list's and the slot's share";
  EXPECT_EQ(oldest->RefCount(), 2);
  EXPECT_EQ(deletedNewest->RefCount(), 1) << "never taken";

  // The file of a shown record goes: the rows leave it out at once, and the
  // next refresh gives its slot back.
  fs::remove(fs::path(rootPath) / "c.txt");
  // Re-reads the rows without a new search: c.txt drops out, but its slot still holds the record.
  // This direct call is the second refresh the window counts.
  window.GetLastUpdatedFiles();
  EXPECT_EQ(window.rows.size(), 2u);
  Controller().StartGetLastUpdatedFiles(true);
  // The three are the one from Open, the direct call above and the search just started.
  ASSERT_TRUE(WaitForRefreshes(3));
  EXPECT_EQ(c->RefCount(), 1) << "released when its slot was refilled";
  EXPECT_THAT(window.rows,
              ElementsAre("b.txt | " + justNow + ", 1.5 MB", "a.txt | " + justNow + ", 1.0 KB"));
}

// A record is written when a change is taken up: a file whose upload has
// not reached the service yet, or failed, is no recently synced file, and
// is listed once its synced item is in sync.
TEST_F(TrayWinControllerTest, OnlyFilesTheServiceConfirmedAreListed) {
  using S = TSyncTaskStatus;
  // In the order of these calls the files get the ids 5000 to 5005: failed.txt is 5004 and
  // unknown.txt is 5005, both used below.
  Recent("synced.txt");
  Recent("uploading.txt", true, true, 1024, 10s, S::stsNew);
  Recent("changed.txt", true, true, 1024, 10s, S::stsUpdated);
  Recent("conflicted.txt", true, true, 1024, 10s, S::stsConflicted);
  Recent("failed.txt", true, true, 1024, 10s, S::stsError);
  Recent("unknown.txt");
  // The synced item goes while the recent update and the file on disk stay, so the missing item is
  // the sole reason to leave it out.
  db->DeleteItemById(TTableList::tlSTask, 5005, true, kRootId);
  ASSERT_FALSE(Read(5005, true)) << "a record of no synced file";

  TFakeTrayWin& window = Open();
  const std::string justNow = TranslatedText("FilePropertiesForm", "TimeJustNow");
  EXPECT_THAT(window.rows, ElementsAre("synced.txt | " + justNow + ", 1.0 KB"));

  // The failed upload goes through: the file joins the list.
  TOwnedRef<TSyncTask> failed = Read(5004, true);
  ASSERT_TRUE(failed);
  failed->Status = S::stsSynced;
  ASSERT_TRUE(failed->Save({TSyncTaskParam::stpStatus}));
  Controller().StartGetLastUpdatedFiles(true);
  ASSERT_TRUE(WaitForRefreshes(2));
  // failed.txt stands first because its record was added later; the moment its status changed
  // plays no part in the order.
  EXPECT_THAT(window.rows, ElementsAre("failed.txt | " + justNow + ", 1.0 KB",
                                       "synced.txt | " + justNow + ", 1.0 KB"));
}

TEST_F(TrayWinControllerTest, RequestsEverySecondForTenSecondsRefreshAtMostEveryTwoSeconds) {
  Recent("a.txt");
  TFakeTrayWin& window = Open();
  // Waiting inside each step lets a refresh end while the clock stands at the step that started
  // it, so its noted time is exact.
  RunFor(10s, 1s, [&] {
    Controller().OnUpdateLastFiles();
    ASSERT_TRUE(NoRefreshRuns());
  });
  // Through the 2000 ms timer the request at 1 s is served at 3 s, the following ones at 5, 7 and
  // 9 s. With the refresh from Open that makes five, and the bounds leave one to either side.
  ASSERT_GE(window.refreshedAt.size(), 4u) << "the requests were served";
  EXPECT_LE(window.refreshedAt.size(), 6u);
  for (std::size_t i = 1; i < window.refreshedAt.size(); ++i)
    EXPECT_GE(window.refreshedAt[i] - window.refreshedAt[i - 1], 2000) << i;
}

TEST_F(TrayWinControllerTest, TheTimerStartsNoSecondRefreshWhileOneRuns) {
  Recent("a.txt");
  TSyncHistoryList& recent = SyncHistory()->LastUpdates;
  // While the test holds the write lock the refresh thread cannot read the list and keeps running.
  // Open cannot be used here, as it would wait for that refresh to end.
  recent.RWLock(TLockType::ltLockForWrite);  // the first refresh waits for it
  Controller().InitTrayWinForm();
  // The thread has to be counted before time moves, or the steps below could pass before a refresh
  // runs at all.
  ASSERT_TRUE(Eventually([] { return gThreadCount.LastUpdatedFiles.load() == 1; }));
  int most = 0;
  RunFor(10s, 1s, [&] {
    Controller().OnUpdateLastFiles();
    most = std::max(most, gThreadCount.LastUpdatedFiles.load());
  });
  EXPECT_EQ(most, 1) << "never two at once";
  EXPECT_TRUE(Window()->timerOn) << "the request still waits for its refresh";
  // Has to come before the wait, which needs the blocked thread to finish.
  recent.RWUnLock(TLockType::ltLockForWrite);
  ASSERT_TRUE(WaitForRefreshes(1));
  // Two seconds are the timer's full period, so the request left over is due by the end at the
  // latest.
  RunFor(2s, 1s, nullptr);
  ASSERT_TRUE(WaitForRefreshes(2)) << "the waiting request is served at the next tick";
  EXPECT_EQ(Window()->rows.size(), 1u);
}

TEST_F(TrayWinControllerTest, NothingIsRefreshedForAUserWhoSignedOut) {
  Recent("a.txt");
  // Set before the window opens, because the first refresh is the one under test. It still reaches
  // the window, or Open would fail, but brings no rows.
  desktop->FLoggedIn = false;
  TFakeTrayWin& window = Open();
  EXPECT_THAT(window.rows, IsEmpty());
  EXPECT_FALSE(Controller().LastTasksExists());
}

TEST_F(TrayWinControllerTest, TheDescriptionAgesWhileTheWindowStaysOpen) {
  // At 280 seconds the file still counts as just updated. After 30 more it is 310 seconds old, 5
  // minutes and 10 seconds, and the text begins with 5; the description is worked out at each call
  // and not stored.
  TSyncHistoryTask* entry = Recent("a.txt", true, true, 2048, 280s);
  EXPECT_EQ(Controller().GetItemDescription(entry),
            TranslatedText("FilePropertiesForm", "TimeJustNow") + ", 2.0 KB");
  clock.Advance(30s);
  EXPECT_THAT(
      Controller().GetItemDescription(entry),
      ::testing::Not(::testing::HasSubstr(TranslatedText("FilePropertiesForm", "TimeJustNow"))));
  EXPECT_THAT(Controller().GetItemDescription(entry), ::testing::StartsWith("5"));
  EXPECT_EQ(Controller().GetItemDescription(nullptr), "");
}

TEST_F(TrayWinControllerTest, TheGreetingNamesTheSignedInUserOnlyWhenTheAccountHasAName) {
  const std::string greeting = TranslatedText("PopupMenus", "NiceDay");
  Controller().SetNiceDay();  // no window: nothing to do
  TFakeTrayWin& window = Open();
  // The comma belongs to the text and appears when a name follows it. Either a missing name or a
  // signed-out user leaves the bare greeting, and the name is emptied rather than kept from the
  // case before.
  struct Case {
    std::string name;
    bool loggedIn;
    std::string text, shownName;
  } cases[] = {
      {"Ann Lee", true, greeting + ", ", "Ann Lee"},
      {"Ann Lee", false, greeting, ""},
      {"", true, greeting, ""},
  };
  for (const Case& c : cases) {
    Account().Name = c.name;
    desktop->FLoggedIn = c.loggedIn;
    // Compared with the count before the call, since opening the window may already have centred
    // the greeting.
    const int aligns = window.aligns;
    Controller().SetNiceDay();
    EXPECT_EQ(window.niceDay, c.text) << c.name << c.loggedIn;
    EXPECT_EQ(window.niceDayName, c.shownName);
    EXPECT_EQ(window.aligns, aligns + 1) << "centred again";
  }
}

TEST_F(TrayWinControllerTest, TheWindowsMessagesReachTheirHandlers) {
  TFakeTrayWin& window = Open();
  // The message carries no text; the handler takes the status from the main controller's record,
  // so that has to be filled first.
  MainController().StatusesRec.TrayWinStatus = {"Synced", TTrayWinStatusIcon::siOK};
  Message status{WM_UPDATE_SFOLDER_STATUS, 0, 0, {}};
  // A handled message returns 1, an unknown one 0, as the check further down shows.
  EXPECT_EQ(Controller().WindowProc(status), 1);
  EXPECT_THAT(window.status, ElementsAre("Synced"));

  Message language{WM_CHANGE_LANGUAGE, 0, 0, {}};
  Controller().WindowProc(language);
  EXPECT_EQ(window.translations, 1);
  EXPECT_GE(window.layouts, 1);
  EXPECT_TRUE(window.timerOn) << "a refresh was asked for";

  Message files{WM_UPDATE_LAST_FILES, 0, 0, {}};
  // The language message left the timer on; switching it off lets the next check prove that this
  // message asks for a refresh by itself.
  window.timerOn = false;
  Controller().WindowProc(files);
  EXPECT_TRUE(window.timerOn);

  Message other{WM_USER + 999, 0, 0, {}};
  EXPECT_EQ(Controller().WindowProc(other), 0);

  // Losing the activation closes and frees it; the recent files stay with
  // the controller and the next window refreshes at once.
  Recent("a.txt");
  Controller().StartGetLastUpdatedFiles(true);
  // The timer is on, but the clock stands still, so the second refresh can come from the direct
  // start alone.
  ASSERT_TRUE(WaitForRefreshes(2));
  Message deactivated{WM_APP_DEACTIVATED, 0, 0, {}};
  Controller().WindowProc(deactivated);
  EXPECT_EQ(Controller().CurrentSyncForm(), nullptr);
  EXPECT_TRUE(Controller().LastTask(0)) << "kept between windows";
  Controller().InitTrayWinForm();
  // The closed window is still held by the fixture, so its address cannot be reused and the
  // comparison is reliable.
  ASSERT_NE(Window(), &window);
  // The new window counts its refreshes from zero.
  ASSERT_TRUE(WaitForRefreshes(1));
  EXPECT_EQ(Window()->rows.size(), 1u);
  // This message closes the window as losing the activation does.
  Message close{WM_USER + 202, 0, 0, {}};
  Controller().WindowProc(close);
  EXPECT_EQ(Controller().CurrentSyncForm(), nullptr);
}

TEST_F(TrayWinControllerTest, ShowingPlacesTheWindowAndShowsTheTrayStatus) {
  TFakeTrayWin& window = Open();
  // Set after Open and before Show, as the status is read at the moment of showing.
  MainController().StatusesRec.TrayWinStatus = {"Uploading 2 files", TTrayWinStatusIcon::siProcess};
  window.Show();
  ASSERT_EQ(window.aligned.size(), 1u);
  EXPECT_EQ(window.aligned[0], TRect{}) << "no tray icon: an empty click rectangle";
  EXPECT_THAT(window.status, ElementsAre("Uploading 2 files"));
}

TEST_F(TrayWinControllerTest, TheClicksRunTheMainControllersCommands) {
  // Made before the first click, so that opening a folder is recorded in place of reaching the
  // desktop.
  RecordingOpener opener(sandbox);
  File(7, kRootId, "a.txt");
  TSyncHistoryTask* shown = Recent("a.txt");
  TFakeTrayWin& window = Open();
  // Slot 0 holds the newest file. The reference taken here keeps the record alive for the clicks
  // below.
  const TOwnedRef<TSyncHistoryTask> slot = Controller().LastTask(0);
  ASSERT_EQ(slot.get(), shown);

  Controller().OnRowClick(slot.get());
  ASSERT_EQ(opener.WaitForCalls(1).size(), 1u);
  EXPECT_EQ(opener.Calls()[0].back(), rootPath) << "the file's folder";

  Controller().OnbShareClick(slot.get());
  ASSERT_TRUE(Eventually([&] {
    loop.Pump();
    return !record.empty();
  }));
  EXPECT_THAT(record, ElementsAre("share a.txt"));
  record.clear();

  // A record that left the recent updates opens nothing.
  TOwnedRef<TSyncHistoryTask> unlisted(new TSyncHistoryTask);
  // Same folder and name as the listed record, so the row click has to go by the record itself and
  // not by its path.
  unlisted->directory = rootPath;
  unlisted->name = "a.txt";
  Controller().OnRowClick(unlisted.get());
  Controller().OnbShareClick(unlisted.get());
  Controller().OnbShareClick(nullptr);
  // Its share thread finds nothing; it reads the state the fixture frees, so
  // the test waits until that thread has let go of the record.
  EXPECT_TRUE(Eventually([&] {
    loop.Pump();
    return unlisted->RefCount() == 1;
  }));

  // The errors click opens the task window with shtaNone, while scNone leaves no trace in the
  // record.
  Controller().OnStatusClick(TTrayWinLayout::TStatusClick::scErrors);
  Controller().OnStatusClick(TTrayWinLayout::TStatusClick::scNone);
  // The transfers click looks at the upload text: with one it opens the uploaded tasks, and once
  // the text is cleared the downloaded ones.
  MainController().StatusesRec.uploadStatusText = "Uploading 1 file";
  Controller().OnStatusClick(TTrayWinLayout::TStatusClick::scTransfers);
  MainController().StatusesRec.uploadStatusText.clear();
  Controller().OnStatusClick(TTrayWinLayout::TStatusClick::scTransfers);
  Controller().OnOtherTasksClick();
  using A = TSyncHistoryTaskAction;
  // Five lines come from four of the clicks, as the history window is both shown and brought to
  // the front. Waiting for at least five lets a surplus line fail the exact comparison below.
  EXPECT_TRUE(Eventually([&] {
    loop.Pump();
    return record.size() >= 5u;
  }));
  EXPECT_THAT(record,
              ElementsAre("task window " + std::to_string(static_cast<int>(A::shtaNone)),
                          "task window " + std::to_string(static_cast<int>(A::shtaUploaded)),
                          "task window " + std::to_string(static_cast<int>(A::shtaDownloaded)),
                          "history shown", "history to the front with focus"));
  EXPECT_EQ(opener.Calls().size(), 1u) << "the unlisted record opened nothing";

  // The click position goes through to the window's menu unchanged.
  Controller().OnOthersClick(300, 400);
  EXPECT_THAT(window.popups, ElementsAre("300,400"));
}

}  // namespace
}  // namespace vexil::test
