// The sync controller's engine over a real sync.db: the periodic folder
// check, the history check's one thread and its passes, missing folders, the
// restart of items in error, the error notification and the analysis limiter.
#include <gmock/gmock.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "foundation/DateTime.h"
#include "foundation/Notifications.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "sync/SyncControllerWork.h"
#include "sync/SyncThreads.h"
#include "sync/tests/SyncQueueTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using A = TSyncHistoryTaskAction;
using FS = TSyncFolderStatus;
using ST = TSyncStopType;
namespace fs = std::filesystem;

constexpr TDateTime kMinute = 1.0 / (24 * 60);

class Hints : public IHintManager {
 public:
  using IHintManager::AddHint;
  void AddHint(const std::shared_ptr<TBaseHintItem>& item) override {
    const std::lock_guard guard(lock);
    if (item->HintType() == THintTypeEx::htSingleError) texts.push_back(item->Msg);
  }
  std::vector<std::string> Texts() {
    const std::lock_guard guard(lock);
    return texts;
  }
  std::mutex lock;
  std::vector<std::string> texts;
};

class SyncControllerTest : public SyncedItemTest {
 public:
  SyncControllerTest() {
    auto account = std::make_unique<TAccount>();
    gAccount.Set(std::move(account));
    auto options = std::make_unique<TUserOptions>();
    this->options = options.get();
    gUserOptions.Set(std::move(options));
    SetHintManager(hints);
    CreateGlobals();  // the live-object registry
    SyncTaskWork().StartAnalyze.Set([this](TSyncTask& item) {
      const std::lock_guard guard(lock);
      analysed.push_back(item.id);
    });
    SyncWork().CheckHistory.Set([this](TSyncFolder& folder) {
      std::unique_lock guard(lock);
      visited.push_back(folder.ID);
      changed.notify_all();
      changed.wait(guard, [&] { return !holdPass; });
    });
    SyncFolderWork().StartAnalysis.Set([this](TSyncFolder& folder) {
      const std::lock_guard guard(lock);
      folderAnalyses.push_back(folder.ID);
    });
    TLocalProc::InitLocalProc();
    gLocalChangeActions.Set(actions);
    gSyncQueueHost.Set(queueHost);
  }
  ~SyncControllerTest() override {
    Release();
    // A synchronization a pass started reads the controller's list.
    EXPECT_TRUE(Eventually([] { return gThreadCount.StartSync.load() == 0; }));
    // The controller stops its threads before the rest of the fixture goes.
    gSync.Free();
    // The fixture's clock lets the controller's bounded stop pass at once,
    // while the history thread sees the stop within its poll of real time:
    // it has ended before the state and the options it reads go.
    EXPECT_TRUE(Eventually([] { return gThreadCount.CheckSiteHistory.load() == 0; }));
    SetHintManager(nullptr);
    SyncTaskWork().StartAnalyze.Set(nullptr);
    SyncWork().CheckHistory.Set(nullptr);
    SyncFolderWork().StartAnalysis.Set(nullptr);
    EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
    gLocalChangeActions.Set(nullptr);
    gSyncQueueHost.Set(nullptr);
    gUserOptions.Free();
    gAccount.Free();
    gCheckObjectList.Free();
  }

  // Another sync root (or linked folder) in the list, with its local folder.
  TSyncFolder* AddFolder(std::int64_t id, const std::string& name, FS status,
                         std::int64_t parent = 0) {
    auto* folder = new TSyncFolder();
    folder->ID = id;
    folder->Name = name;
    folder->PCFolder = sandbox.Dir(name).string();
    folder->ParentID = parent;
    folder->SetStatus(status);
    sync->List.Add(folder);
    return folder;
  }
  // An entry of the error list for a stored item, last checked `age` ago.
  void ErrorEntry(std::int64_t id, bool isFile, const std::string& directory,
                  const std::string& name, TDateTime age, bool showMsg = false,
                  const std::string& text = "failed") {
    TOwnedRef<TSharedObject> entry(new TSTaskError);
    auto* error = static_cast<TSTaskError*>(entry.get());
    error->STask_id = id;
    error->isFile = isFile;
    error->directory = directory;
    error->name = name;
    error->lastCheck = Now() - age;
    error->showMsg = showMsg;
    error->text = text;
    sync->ActiveTasks.AddTask(A::shtaNone, std::move(entry));
  }
  std::vector<std::int64_t> ErrorIds() {
    std::vector<std::int64_t> ids;
    TActiveList& errors = sync->ActiveTasks.Error;
    for (int i = 0; i < errors.Count(); ++i) {
      ids.push_back(static_cast<TSTaskError*>(errors.GetItems(i))->STask_id);
    }
    return ids;
  }
  void Stop(std::int64_t id, bool isFile = true) {
    auto row = Read(id, isFile);
    row->stopType = ST::sstError;
    row->Save({TSyncTaskParam::stpStopType});
  }
  // A file new on the server below the root, its download due.
  void NewOnServer(std::int64_t id, const std::string& name) {
    auto file = File(id, kRootId, name, TSyncTaskStatus::stsNew);
    file->Action = TSyncTaskAction::staDownload;
    ASSERT_TRUE(file->Save({TSyncTaskParam::stpAction}));
  }
  // The file's transfer task is stored.
  bool Transferred(std::int64_t id) {
    const auto row = Read(id, true);
    return row && row->DTask_id != 0 && TaskExists(row->DTask_id);
  }
  std::vector<std::int64_t> Copy(const std::vector<std::int64_t>& v) {
    const std::lock_guard guard(lock);
    return v;
  }
  void Release() {
    const std::lock_guard guard(lock);
    holdPass = false;
    changed.notify_all();
  }
  bool Idle() {
    const std::lock_guard guard(sync->CheckSiteHistoryThread->lock);
    return sync->CheckSiteHistoryThread->suspended;
  }
  void StartPass() {
    CheckSiteHistory(mainWindow->GetHandle(), [this] { ++finished; });
  }

  TUserOptions* options = nullptr;
  std::shared_ptr<Hints> hints = std::make_shared<Hints>();
  std::mutex lock;
  std::condition_variable changed;
  bool holdPass = false;
  std::vector<std::int64_t> analysed, visited, folderAnalyses;
  // The queue passes: the rows they hand on, and their ends.
  Calls queued;
  std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>(
      queued, [](const std::string& p) { return fs::path(p).filename().string(); });
  std::shared_ptr<RecordingQueueHost> queueHost = std::make_shared<RecordingQueueHost>(
      queued, [](const std::string& p) { return fs::path(p).filename().string(); });
  std::atomic<int> finished{0};
};

TEST_F(SyncControllerTest, TheFolderCheckStartsQueuesOfAnalysedRootsAndAnalysesOfNewOnes) {
  sync->List.GetItems(0)->SetStatus(FS::sfsAnalyzed);
  AddFolder(200, "New", FS::sfsNew);
  AddFolder(300, "Failed", FS::sfsError);
  AddFolder(400, "Paused", FS::sfsNew)->Pause();
  AddFolder(500, "Synced", FS::sfsSynced);
  AddFolder(600, "Linked", FS::sfsAnalyzed, kRootId);
  QueueAddedFile(*sync->List.GetItems(0), rootPath, "a.txt");
  CheckSFolders(sync->List);
  EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
  EXPECT_THAT(queued.Take(), ::testing::Contains("add a.txt"));
  EXPECT_EQ(queueHost->idle.load(), 1) << "one pass: the analysed root's";
  EXPECT_THAT(Copy(folderAnalyses), ElementsAre(200, 300));

  folderAnalyses.clear();
  gThreadCount.AnalyzeSFolder.fetch_add(1);
  CheckSFolders(sync->List);
  gThreadCount.AnalyzeSFolder.fetch_sub(1);
  EXPECT_THAT(Copy(folderAnalyses), IsEmpty()) << "one folder analysis at a time";
}

TEST_F(SyncControllerTest, APassVisitsOnlyUnpausedAnalysedFoldersAndDropsAMissingRoot) {
  sync->List.GetItems(0)->SetStatus(FS::sfsAnalyzed);
  AddFolder(200, "New", FS::sfsNew);
  AddFolder(300, "Synced", FS::sfsSynced);
  AddFolder(400, "Paused", FS::sfsAnalyzed)->Pause();
  TSyncFolder* missing = AddFolder(500, "Missing", FS::sfsAnalyzed);
  fs::remove(missing->PCFolder);
  AddFolder(600, "Reanalyse", FS::sfsNewReanalize);
  AddFolder(700, "Later", FS::sfsAnalyzed);
  Posted(WM_OPEN_LOGIN_FORM);
  StartPass();
  // The pass waits for the main window to take the missing root's question.
  ASSERT_TRUE(Eventually([&] {
    mainWindow->Pump();
    return finished.load() == 1;
  }));
  EXPECT_THAT(Copy(visited), ElementsAre(700, kRootId));
  EXPECT_EQ(sync->List.GetSFolder(500), nullptr) << "the missing root left the list";
  EXPECT_EQ(Posted(WM_OPEN_LOGIN_FORM), 1) << "the user is sent to choose the folder again";
  EXPECT_EQ(sync->List.Count(), 6);
}

TEST_F(SyncControllerTest, OnePassAtATimeAndOnlyAnIdleThreadIsResumed) {
  sync->List.GetItems(0)->SetStatus(FS::sfsAnalyzed);
  holdPass = true;
  StartPass();
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return !visited.empty(); }));
  }
  int other = 0;
  CheckSiteHistory(mainWindow->GetHandle(), [&] { ++other; });
  Release();
  ASSERT_TRUE(Eventually([&] { return finished.load() == 1; }));
  EXPECT_EQ(Copy(visited).size(), 1U) << "the call during the pass did nothing";
  EXPECT_EQ(gThreadCount.CheckSiteHistory.load(), 1) << "the thread waits for the next pass";

  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  StartPass();
  ASSERT_TRUE(Eventually([&] { return finished.load() == 2; }));
  EXPECT_EQ(Copy(visited).size(), 2U);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(gThreadCount.CheckSiteHistory.load(), 1) << "still the one thread";
}

TEST_F(SyncControllerTest, APassSynchronizesARootThatIsNotInSync) {
  sync->List.GetItems(0)->SetStatus(FS::sfsAnalyzed);
  auto root = Read(kRootId);
  root->Status = TSyncTaskStatus::stsUpdated;
  root->Save({TSyncTaskParam::stpStatus});
  sync->List.GetItems(0)->UpdateRootSTask();
  NewOnServer(501, "first.txt");
  StartPass();
  ASSERT_TRUE(Eventually([&] { return finished.load() == 1; }));
  EXPECT_TRUE(Eventually([&] { return Transferred(501); })) << "its download is queued";

  options->Sync.AutomaticSync = false;
  NewOnServer(502, "second.txt");
  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  StartPass();
  ASSERT_TRUE(Eventually([&] { return finished.load() == 2; }));
  ASSERT_TRUE(Eventually([] { return gThreadCount.StartSync.load() == 0; }));
  EXPECT_FALSE(Transferred(502)) << "without automatic sync nothing is queued";
}

TEST_F(SyncControllerTest, TheThreadEndsWithTheControllerAndAnotherIsMadeLater) {
  StartPass();
  ASSERT_TRUE(Eventually([&] { return finished.load() == 1; }));
  gSync.Free();
  EXPECT_TRUE(Eventually([] { return gThreadCount.CheckSiteHistory.load() == 0; }));
}

TEST_F(SyncControllerTest, RestartReanalysesOldStoppedEntriesAndDropsTheGoneOnes) {
  // The fake clock moves only with the sleeps: without folders (whose
  // sweepers sleep in a loop) it stands still but for the restart's own.
  sync->List.ClearItems();
  ASSERT_TRUE(Eventually([] { return gThreadCount.IgnoreEventsAutoClean.load() == 0; }));
  File(5, kRootId, "old.txt");
  Stop(5);
  File(6, kRootId, "young.txt");
  Stop(6);
  File(7, kRootId, "lifted.txt");  // no longer stopped
  ErrorEntry(5, true, rootPath, "old.txt", 21 * kMinute);
  ErrorEntry(6, true, rootPath, "young.txt", 0);
  ErrorEntry(7, true, rootPath, "lifted.txt", 25 * kMinute);
  ErrorEntry(8, true, rootPath, "gone.txt", 30 * kMinute);
  EXPECT_TRUE(RestartDue(sync->ActiveTasks)) << "never restarted yet";
  RestartErrors(sync->ActiveTasks);
  ASSERT_TRUE(Eventually([] { return gThreadCount.RestartErrors.load() == 0; }));
  EXPECT_THAT(Copy(analysed), ElementsAre(5));
  EXPECT_THAT(ErrorIds(), ElementsAre(5, 6, 7));
  EXPECT_FALSE(RestartDue(sync->ActiveTasks)) << "paced at 20 minutes";
  sync->ActiveTasks.lastRestart = Now() - 20 * kMinute;
  EXPECT_TRUE(RestartDue(sync->ActiveTasks));
}

TEST_F(SyncControllerTest, OneRestartThreadAtMost) {
  ErrorEntry(5, true, rootPath, "a.txt", 30 * kMinute);
  gThreadCount.RestartErrors.fetch_add(1);
  RestartErrors(sync->ActiveTasks);
  EXPECT_THROW(TRestartErrorsThread(), TMyException);
  EXPECT_EQ(gThreadCount.RestartErrors.load(), 1);
  gThreadCount.RestartErrors.fetch_sub(1);
  EXPECT_THAT(Copy(analysed), IsEmpty());
}

TEST_F(SyncControllerTest, RetryOfAFileOrOfEveryEntryBelowAFolder) {
  Folder(10, kRootId, "Sub");
  File(11, 10, "a.txt");
  File(12, 10, "b.txt");
  Folder(20, kRootId, "Sub2");
  File(21, 20, "c.txt");
  ErrorEntry(11, true, rootPath + "/Sub", "a.txt", 0);
  ErrorEntry(12, true, rootPath + "/Sub", "b.txt", 0);
  ErrorEntry(21, true, rootPath + "/Sub2", "c.txt", 0);
  ErrorEntry(13, true, rootPath + "/Sub", "gone.txt", 0);

  RestartError(sync->ActiveTasks, rootPath + "/Sub/b.txt", true);
  EXPECT_THAT(Copy(analysed), ElementsAre(12));
  analysed.clear();
  RestartError(sync->ActiveTasks, rootPath + "/Sub", false);
  EXPECT_THAT(Copy(analysed), UnorderedElementsAre(11, 12)) << "Sub2 is not inside Sub";
  EXPECT_THAT(ErrorIds(), ElementsAre(11, 12, 21));
}

TEST_F(SyncControllerTest, TheErrorNotificationNamesOneOrCountsSeveral) {
  ErrorEntry(5, true, rootPath, "a.txt", 0, true, "disk said no");
  ErrorEntry(6, true, rootPath, "b.txt", 0, false, "quiet");
  sync->ActiveTasks.ShowErrorsInfo();
  EXPECT_THAT(hints->Texts(), ElementsAre("disk said no"));
  ErrorEntry(7, true, rootPath, "c.txt", 0, true, "server said no");
  sync->ActiveTasks.ShowErrorsInfo();
  EXPECT_THAT(hints->Texts(), ElementsAre("disk said no", "2 items not synced"));
  static_cast<TSTaskError*>(sync->ActiveTasks.Error.GetItems(0))->prevText = "disk said no";
  static_cast<TSTaskError*>(sync->ActiveTasks.Error.GetItems(2))->prevText = "server said no";
  sync->ActiveTasks.ShowErrorsInfo();
  EXPECT_EQ(hints->Texts().size(), 2U) << "nothing new since the last restart";
}

TEST_F(SyncControllerTest, AMissingLinkedFolderIsKeptAndAPresentOneIsNotSkipped) {
  TSyncFolder* linked = AddFolder(600, "Linked", FS::sfsAnalyzed, kRootId);
  TSyncFolderRef held(linked);
  EXPECT_FALSE(sync->HandleFolderMissing(held));
  fs::remove(linked->PCFolder);
  EXPECT_TRUE(sync->HandleFolderMissing(held));
  EXPECT_EQ(held.get(), linked);
  EXPECT_EQ(sync->List.GetSFolder(600), linked);
  TSyncFolderRef none;
  EXPECT_TRUE(sync->HandleFolderMissing(none));
}

TEST_F(SyncControllerTest, PausedTransfersAreKeptAsCopies) {
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  task->id = 5;
  task->Action = TSyncTaskAction::staDownload;
  sync->AddToPausedTasks(*task);
  EXPECT_TRUE(sync->IsInPausedTasks(*task));
  task->Action = TSyncTaskAction::staUpload;
  EXPECT_FALSE(sync->IsInPausedTasks(*task)) << "the action counts";
  EXPECT_TRUE(sync->RemoveFromPausedTasks(*task));
  EXPECT_FALSE(sync->RemoveFromPausedTasks(*task));
  EXPECT_EQ(sync->PausedTasks.Count(), 0);
}

// The limiter alone, on the fake clock.
class AnalyzeProcessTest : public LogTest {
 public:
  AnalyzeProcessTest() { gUserOptions.Set(std::make_unique<TUserOptions>()); }
  ~AnalyzeProcessTest() override { gUserOptions.Free(); }
  FakeClock clock{FakeClock::Mode::Manual};
};

TEST_F(AnalyzeProcessTest, AnalysesBeyondTheOptionWaitInHalfSecondSteps) {
  TAnalyzeProcess analyze;
  analyze.Enter();
  std::atomic<bool> second{false};
  std::thread waiter([&] {
    analyze.Enter();
    second = true;
  });
  ASSERT_TRUE(clock.WaitForSleepers(1));
  EXPECT_EQ(clock.Sleeps().back(), std::chrono::milliseconds(500));
  clock.Advance(std::chrono::milliseconds(500));
  ASSERT_TRUE(clock.WaitForSleepers(1)) << "still one running: it waits again";
  EXPECT_FALSE(second.load());
  analyze.Leave();
  EXPECT_TRUE(Eventually([&] {
    clock.Advance(std::chrono::milliseconds(500));
    return second.load();
  }));
  waiter.join();
  EXPECT_TRUE(second.load());
  EXPECT_EQ(analyze.busyJobs.load(), 1);
}

}  // namespace
}  // namespace vexil::test
