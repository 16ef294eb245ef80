// The sync controller's engine over a real sync.db: the periodic folder
// check, missing folders, the restart of items in error, the error
// notification and the analysis limiter; the history check's one thread and
// its passes against the stand-in service.
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/DateTime.h"
#include "foundation/Notifications.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncControllerWork.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncThreads.h"
#include "sync/tests/AnalysisTestSupport.h"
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

// An entry of the error list for a stored item, last checked `age` ago.
void AddError(TSync& sync, std::int64_t id, bool isFile, const std::string& directory,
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
  sync.ActiveTasks.AddTask(A::shtaNone, std::move(entry));
}
std::vector<std::int64_t> ErrorIds(TSync& sync) {
  std::vector<std::int64_t> ids;
  TActiveList& errors = sync.ActiveTasks.Error;
  for (int i = 0; i < errors.Count(); ++i) {
    ids.push_back(static_cast<TSTaskError*>(errors.GetItems(i))->STask_id);
  }
  return ids;
}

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
    TLocalProc::InitLocalProc();
    gLocalChangeActions.Set(actions);
    gSyncQueueHost.Set(queueHost);
  }
  ~SyncControllerTest() override {
    // The controller stops its threads before the rest of the fixture goes.
    gSync.Free();
    SetHintManager(nullptr);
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
  TUserOptions* options = nullptr;
  std::shared_ptr<Hints> hints = std::make_shared<Hints>();
  // The queue passes: the rows they hand on, and their ends.
  Calls queued;
  std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>(
      queued, [](const std::string& p) { return fs::path(p).filename().string(); });
  std::shared_ptr<RecordingQueueHost> queueHost = std::make_shared<RecordingQueueHost>(
      queued, [](const std::string& p) { return fs::path(p).filename().string(); });
};

TEST_F(SyncControllerTest, TheFolderCheckStartsQueuesOfAnalysedRootsAndAnalysesOfNewOnes) {
  sync->List.GetItems(0)->SetStatus(FS::sfsAnalyzed);
  AddFolder(200, "New", FS::sfsNew);
  AddFolder(300, "Linked", FS::sfsAnalyzed, kRootId);
  QueueAddedFile(*sync->List.GetItems(0), rootPath, "a.txt");
  gThreadCount.AnalyzeSFolder.fetch_add(1);  // another folder's analysis runs
  CheckSFolders(sync->List);
  gThreadCount.AnalyzeSFolder.fetch_sub(1);
  EXPECT_EQ(gThreadCount.AnalyzeSFolder.load(), 0) << "one folder analysis at a time";
  EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
  EXPECT_THAT(queued.Take(), ::testing::Contains("add a.txt"));
  EXPECT_EQ(queueHost->idle.load(), 1) << "one pass: the analysed root's";
}

// Which folders the check analyses: each case beside the analysed root,
// its analysis held where it would wait for its turn.
TEST_F(SyncControllerTest, TheFolderCheckAnalysesNewFailedAndReanalysedFolders) {
  sync->List.GetItems(0)->SetStatus(FS::sfsAnalyzed);
  const struct {
    const char* name;
    FS status;
    bool paused;
    int analysed;
  } cases[] = {
      {"New", FS::sfsNew, false, 1},
      {"Failed", FS::sfsError, false, 1},
      {"Reanalyse", FS::sfsNewReanalize, false, 1},
      {"Paused", FS::sfsNew, true, 0},
      {"Synced", FS::sfsSynced, false, 0},
      {"Analysing", FS::sfsAnalyzing, false, 0},
  };
  std::int64_t id = 200;
  for (const auto& c : cases) {
    TSyncFolder* added = AddFolder(id++, c.name, c.status);
    if (c.paused) Pause(*added);
    {
      HeldFolderAnalyses held(*sync);
      CheckSFolders(sync->List);
      EXPECT_EQ(held.Asked(), c.analysed) << c.name;
    }
    desktop->stopProcess = false;
    added->SetStatus(FS::sfsSynced);  // out of the later cases
  }
  EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
}

TEST_F(SyncControllerTest, OneRestartThreadAtMost) {
  AddError(*sync, 5, true, rootPath, "a.txt", 30 * kMinute);
  gThreadCount.RestartErrors.fetch_add(1);
  RestartErrors(sync->ActiveTasks);
  EXPECT_THROW(TRestartErrorsThread(), TMyException);
  EXPECT_EQ(gThreadCount.RestartErrors.load(), 1);
  gThreadCount.RestartErrors.fetch_sub(1);
  EXPECT_THAT(ErrorIds(*sync), ElementsAre(5)) << "no restart met the item gone";
}

TEST_F(SyncControllerTest, TheErrorNotificationNamesOneOrCountsSeveral) {
  AddError(*sync, 5, true, rootPath, "a.txt", 0, true, "disk said no");
  AddError(*sync, 6, true, rootPath, "b.txt", 0, false, "quiet");
  sync->ActiveTasks.ShowErrorsInfo();
  EXPECT_THAT(hints->Texts(), ElementsAre("disk said no"));
  AddError(*sync, 7, true, rootPath, "c.txt", 0, true, "server said no");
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
  EXPECT_FALSE(HandleFolderMissing(*sync, held));
  fs::remove(linked->PCFolder);
  EXPECT_TRUE(HandleFolderMissing(*sync, held));
  EXPECT_EQ(held.get(), linked);
  EXPECT_EQ(sync->List.GetSFolder(600), linked);
  TSyncFolderRef none;
  EXPECT_TRUE(HandleFolderMissing(*sync, none));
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

// The history check's passes against the stand-in service. Each sync root
// there holds a folder this computer made, an event the check passes
// without a change: a root the pass checked has its cursor at the service's
// last event, one it left alone has none.
class HistoryPassTest : public AnalysisTest {
 protected:
  HistoryPassTest() {
    folder->Name = "Vexil";
    folder->SetStatus(FS::sfsAnalyzed);
    MadeHere(rootId);
  }
  ~HistoryPassTest() override {
    // A synchronization a pass started reads the controller's list.
    EXPECT_TRUE(Eventually([] { return gThreadCount.StartSync.load() == 0; }));
    // The controller stops its threads before the rest of the fixture goes;
    // the history thread sees the stop within its poll of real time.
    gSync.Free();
    EXPECT_TRUE(Eventually([] { return gThreadCount.CheckSiteHistory.load() == 0; }));
    // A check's refresh of the free space waits on the held clock first.
    EXPECT_TRUE(WaitUntil([&] {
      clock.Advance(std::chrono::seconds(1));
      return gThreadCount.GetAccountFreeSpace.load() == 0;
    }));
  }

  // Another sync root, on the service and here.
  TSyncFolder* OtherRoot(const std::string& name, FS status) {
    const std::int64_t id = Service().CreateFolder(login, accountRoot, name);
    TSyncFolder* added = AddFolder(id, sandbox.Dir(name).string());
    added->Name = name;
    added->SetStatus(status);
    MadeHere(id);
    return added;
  }
  // A folder this computer made in `dir`; the request log starts after it.
  void MadeHere(std::int64_t dir) {
    const IMyWeb web = AcquireMyWeb();
    ASSERT_GT(web->createNewFolder(dir, "Made here"), 0);
    lastEvents[dir] = web->getHistoryLastId(dir);
    Service().Admin("/admin/requests/clear");
  }
  // The roots whose history the passes have checked, in list order.
  std::vector<std::string> Checked() {
    std::vector<std::string> names;
    for (int i = 0; i < sync->List.Count(); ++i) {
      const TSyncFolder& f = *sync->List.GetItems(i);
      if (f.siteSHId != 0 && f.siteSHId == lastEvents[f.ID]) {
        names.push_back(f.Name);
      }
    }
    return names;
  }
  void StartPass() {
    CheckSiteHistory(mainWindow->GetHandle(), [this] { ++finished; });
  }
  // Waits for the end of pass `n`, moving the held clock on for the queue
  // passes and refreshes the passes start; counts the messages that send the
  // user to sign in again.
  bool PassEnded(int n) {
    return WaitUntil([&] {
      clock.Advance(std::chrono::milliseconds(100));
      loginForms += static_cast<int>(mainWindow->Messages(WM_OPEN_LOGIN_FORM).size());
      return finished.load() == n;
    });
  }
  // The checks' questions for a folder's history: each asks its last event
  // first (and its events only when there are new ones).
  static std::size_t HistoryAsks() { return PathCalls("/rest/history"); }
  bool Idle() {
    const std::lock_guard guard(sync->CheckSiteHistoryThread->lock);
    return sync->CheckSiteHistoryThread->suspended;
  }
  // A file new on the service below the root, its download due here.
  std::int64_t NewOnServer(const std::string& name) {
    const std::int64_t id = Service().CreateFile(login, rootId, name, 1, "aa");
    File(id, rootId, name, "aa", 1, TSyncTaskStatus::stsNew, TSyncTaskAction::staDownload);
    return id;
  }
  // The file's transfer task is stored.
  bool Transferred(std::int64_t id) {
    const auto row = Read(id, true);
    return row && row->DTask_id != 0 && GlobalDB()->GetDTaskById(row->DTask_id, true);
  }

  std::map<std::int64_t, std::int64_t> lastEvents;  // of each root's history
  std::atomic<int> finished{0};
  int loginForms = 0;
};

TEST_F(HistoryPassTest, APassVisitsOnlyUnpausedAnalysedFoldersAndDropsAMissingRoot) {
  OtherRoot("New", FS::sfsNew);
  OtherRoot("Synced", FS::sfsSynced);
  Pause(*OtherRoot("Paused", FS::sfsAnalyzed));
  TSyncFolder* missing = OtherRoot("Missing", FS::sfsAnalyzed);
  const std::int64_t missingId = missing->ID;
  fs::remove(missing->PCFolder);
  OtherRoot("Reanalyse", FS::sfsNewReanalize);
  OtherRoot("Later", FS::sfsAnalyzed);
  // The pass's folder check asks for the new root's analysis, which waits.
  HeldFolderAnalyses analyses(*sync);
  StartPass();
  // The pass waits for the main window to take the missing root's question.
  ASSERT_TRUE(PassEnded(1));
  EXPECT_THAT(Checked(), UnorderedElementsAre("Vexil", "Later"));
  EXPECT_EQ(HistoryAsks(), 2U) << "no other folder's history was asked";
  EXPECT_EQ(sync->List.GetSFolder(missingId), nullptr) << "the missing root left the list";
  EXPECT_EQ(loginForms, 1) << "the user is sent to choose the folder again";
  EXPECT_EQ(sync->List.Count(), 6);
  EXPECT_EQ(analyses.Asked(), 1);
  analyses.End([&] { clock.Advance(std::chrono::milliseconds(500)); });
}

TEST_F(HistoryPassTest, OnePassAtATimeAndOnlyAnIdleThreadIsResumed) {
  // The first pass's history answer is slow: the second call meets it running.
  Service().ScriptFault("/rest/history", "delay", 1, "", 3000);
  StartPass();
  ASSERT_TRUE(Eventually([&] { return HistoryAsks() == 1; }));
  int other = 0;
  CheckSiteHistory(mainWindow->GetHandle(), [&] { ++other; });
  ASSERT_TRUE(PassEnded(1));
  EXPECT_EQ(HistoryAsks(), 1U) << "the call during the pass did nothing";
  EXPECT_THAT(Checked(), ElementsAre("Vexil"));
  EXPECT_EQ(gThreadCount.CheckSiteHistory.load(), 1) << "the thread waits for the next pass";

  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  StartPass();
  ASSERT_TRUE(PassEnded(2));
  EXPECT_EQ(HistoryAsks(), 2U);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(gThreadCount.CheckSiteHistory.load(), 1) << "still the one thread";
}

TEST_F(HistoryPassTest, APassSynchronizesARootThatIsNotInSync) {
  const std::int64_t first = NewOnServer("first.txt");
  auto root = Root();
  root->Status = TSyncTaskStatus::stsUpdated;
  root->Save({TSyncTaskParam::stpStatus});
  folder->UpdateRootSTask();
  StartPass();
  ASSERT_TRUE(PassEnded(1));
  EXPECT_TRUE(Eventually([&] { return Transferred(first); })) << "its download is queued";

  userOptions->Sync.AutomaticSync = false;
  const std::int64_t second = NewOnServer("second.txt");
  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  StartPass();
  ASSERT_TRUE(PassEnded(2));
  ASSERT_TRUE(Eventually([] { return gThreadCount.StartSync.load() == 0; }));
  EXPECT_FALSE(Transferred(second)) << "without automatic sync nothing is queued";
}

TEST_F(HistoryPassTest, TheThreadEndsWithTheControllerAndAnotherIsMadeLater) {
  StartPass();
  ASSERT_TRUE(PassEnded(1));
  gSync.Free();
  EXPECT_TRUE(Eventually([] { return gThreadCount.CheckSiteHistory.load() == 0; }));
}

// The restart of items in error against the stand-in service: the files are
// there as they are here, so the analysis of a restarted one lifts its stop.
class ErrorRestartTest : public AnalysisTest {
 protected:
  ~ErrorRestartTest() override { EXPECT_TRUE(RestartsEnded()); }

  // A file on the service and here whose row an error stopped.
  std::int64_t StoppedFile(std::int64_t parent, const std::string& name) {
    const std::string content = "content of " + name;
    const std::string md5 =
        Write(fs::relative(paths.at(parent) + "/" + name, rootPath).string(), content);
    const auto size = static_cast<std::int64_t>(content.size());
    const std::int64_t id = Service().CreateFile(login, parent, name, size, md5);
    auto row = File(id, parent, name, md5, size);
    row->stopType = ST::sstError;
    EXPECT_TRUE(row->Save({TSyncTaskParam::stpStopType}));
    return id;
  }
  std::int64_t ServiceFolder(const std::string& name) {
    const std::int64_t id = Service().CreateFolder(login, rootId, name);
    Folder(id, rootId, name);
    fs::create_directories(paths.at(id));
    return id;
  }
  ST StopOf(std::int64_t id) { return Read(id, true)->stopType; }
  // The restart's thread and the analyses it started have ended; their
  // waits are on the held clock.
  bool RestartsEnded() {
    return WaitUntil([&] {
      clock.Advance(std::chrono::milliseconds(100));
      return gThreadCount.RestartErrors.load() == 0 && gThreadCount.AnalyzeSTask.load() == 0;
    });
  }

  static constexpr std::int64_t kGone = 777777;  // an item no longer stored
};

TEST_F(ErrorRestartTest, RestartReanalysesOldStoppedEntriesAndDropsTheGoneOnes) {
  const std::int64_t old = StoppedFile(rootId, "old.txt");
  const std::int64_t young = StoppedFile(rootId, "young.txt");
  const std::int64_t lifted = StoppedFile(rootId, "lifted.txt");
  {
    auto row = Read(lifted, true);  // no longer stopped
    row->stopType = ST::sstNone;
    row->Save({TSyncTaskParam::stpStopType});
  }
  AddError(*sync, old, true, rootPath, "old.txt", 21 * kMinute);
  AddError(*sync, young, true, rootPath, "young.txt", 0);
  AddError(*sync, lifted, true, rootPath, "lifted.txt", 25 * kMinute);
  AddError(*sync, kGone, true, rootPath, "gone.txt", 30 * kMinute);
  EXPECT_TRUE(RestartDue(sync->ActiveTasks)) << "never restarted yet";
  RestartErrors(sync->ActiveTasks);
  ASSERT_TRUE(RestartsEnded());
  EXPECT_EQ(StopOf(old), ST::sstNone) << "analysed again";
  EXPECT_EQ(StopOf(young), ST::sstError) << "checked too recently";
  EXPECT_THAT(ErrorIds(*sync), ElementsAre(young, lifted))
      << "old.txt's error went with its stop, gone.txt's with its row";
  EXPECT_FALSE(RestartDue(sync->ActiveTasks)) << "paced at 20 minutes";
  sync->ActiveTasks.lastRestart = Now() - 20 * kMinute;
  EXPECT_TRUE(RestartDue(sync->ActiveTasks));
}

TEST_F(ErrorRestartTest, RetryOfAFileOrOfEveryEntryBelowAFolder) {
  const std::int64_t sub = ServiceFolder("Sub");
  const std::int64_t a = StoppedFile(sub, "a.txt");
  const std::int64_t b = StoppedFile(sub, "b.txt");
  const std::int64_t c = StoppedFile(ServiceFolder("Sub2"), "c.txt");
  AddError(*sync, a, true, rootPath + "/Sub", "a.txt", 0);
  AddError(*sync, b, true, rootPath + "/Sub", "b.txt", 0);
  AddError(*sync, c, true, rootPath + "/Sub2", "c.txt", 0);
  AddError(*sync, kGone, true, rootPath + "/Sub", "gone.txt", 0);

  RestartError(sync->ActiveTasks, rootPath + "/Sub/b.txt", true);
  ASSERT_TRUE(RestartsEnded());
  EXPECT_EQ(StopOf(b), ST::sstNone);
  EXPECT_EQ(StopOf(a), ST::sstError) << "only that file";
  RestartError(sync->ActiveTasks, rootPath + "/Sub", false);
  ASSERT_TRUE(RestartsEnded());
  EXPECT_EQ(StopOf(a), ST::sstNone);
  EXPECT_EQ(StopOf(c), ST::sstError) << "Sub2 is not inside Sub";
  EXPECT_THAT(ErrorIds(*sync), ElementsAre(c)) << "the errors went with the stops, or the row";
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
