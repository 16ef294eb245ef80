// A sync folder over a real sync.db: pausing and resuming its monitor, the
// start of its queue and of its synchronization, its items and transfers,
// its row and its end. Its analyses are asked for for real and held at the
// analysis limiter; its queue passes, its placement in the shell and its
// history record are real, and its transfers start and stop for real (no
// scheduler runs here, so a task stays as that left it).
#include <gmock/gmock.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/UserOptions.h"
#include "model/TransferRow.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncFolderTransfers.h"
#include "sync/SyncHistory.h"
#include "sync/SyncTransferThreads.h"
#include "sync/tests/PlacementTestSupport.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/RecordingIconQueue.h"
#include "transfer/DownloadTaskCompletion.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using DTS = TDownloadTaskStatus;
using S = TSyncTaskStatus;
using SFS = TSyncFolderStatus;
namespace fs = std::filesystem;

// The bounded wait for another thread.
template <class Done>
bool WaitUntil(Done done) {
  // Polls up to 5000 times with a sleep of at least 1 ms after each miss, so a condition that
  // never comes true fails the test after five seconds or more instead of hanging it.
  for (int i = 0; i < 5000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One more look after the last sleep, so a condition that came true during that sleep is not
  // reported as a timeout.
  return done();
}

// A folder monitor that records its start, stop and end, and the thread it
// ended on.
class RecordingMonitor : public IFolderMonitor {
 public:
  // Both references are kept for the monitor's whole life, and its end may come on another thread,
  // so the record and the thread id must outlive each monitor made with them.
  RecordingMonitor(Calls& calls, std::int64_t id, std::thread::id& endedOn)
      : calls_(calls), id_(std::to_string(id)), endedOn_(endedOn) {}
  // The thread id is stored before the call is recorded, so a test that has seen "monitor gone"
  // reads an id already written.
  ~RecordingMonitor() override {
    endedOn_ = std::this_thread::get_id();
    calls_.Add("monitor gone " + id_);
  }
  void Start() override { calls_.Add("monitor start " + id_); }
  void Stop() override { calls_.Add("monitor stop " + id_); }

 private:
  Calls& calls_;
  std::string id_;
  std::thread::id& endedOn_;
};

// The folders' monitors, recorded as "monitor <what> <folder id>" while it
// lives, and their analyses, held (the fixture ends them before the options
// go); made after the interface controller and the engine.
class FolderRecorders {
 public:
  explicit FolderRecorders(Calls& calls) : calls_(calls) {
    // An analysis starts only for a folder the live-object registry holds.
    CreateGlobals();
    // Registers the folders in the list at this moment. A folder that a test adds later does not
    // pass through this loop.
    for (int i = 0; i < Sync().List.Count(); ++i) {
      gCheckObjectList.Get()->RegObject(Sync().List.GetItems(i));
    }
    // The factory captures this object, so the binding must not outlive it; the destructor takes
    // it back. Each call makes a new monitor named after its folder's id.
    gInterfaceController.Get()->FolderMonitors.Bind([this](TSyncFolder* f) {
      return std::make_shared<RecordingMonitor>(calls_, f->ID, monitorEndedOn);
    });
  }
  // The factory goes first, because it refers to this object; the live-object registry that the
  // constructor created goes after it.
  ~FolderRecorders() {
    gInterfaceController.Get()->FolderMonitors.Bind(nullptr);
    gCheckObjectList.Free();
  }

  // Written by a monitor's destructor. Until one has ended it holds the default id, which stands
  // for no thread, so it says something only after a "monitor gone" call.
  std::thread::id monitorEndedOn;
  // As a member with an initializer it is built before the constructor's body, so analyses are
  // already being held when the monitor factory is bound.
  HeldFolderAnalyses analyses{Sync()};

 private:
  Calls& calls_;
};

// Fixture for the tests that work directly on the root folder, id 100, and on linked folders added
// under it. It owns the options, the record of monitor calls and the held analyses, and takes them
// down in a fixed order.
class SyncFolderTest : public SyncedItemTest {
 public:
  // The members, recorders included, are already built when this body runs; it then installs fresh
  // options and picks the first folder of the list, which the tests use as the sync root.
  SyncFolderTest() {
    auto options = std::make_unique<TUserOptions>();
    options->General.OpenFolderOnStartup = false;
    gUserOptions.Set(std::move(options));
    folder = sync->List.GetItems(0);
  }
  // The order matters: the held analyses end while the options still exist, then the root's
  // monitor stops while its record is still there, and only then do the options go. The recorders
  // themselves are destroyed after this body.
  ~SyncFolderTest() override {
    recorders.analyses.End();
    folder->StopMonitor();
    gUserOptions.Free();
  }

  // A linked folder of the root, in the folder list.
  TSyncFolder* Linked(std::int64_t id) {
    // The list is given a raw pointer. A test that wants to end such a folder itself first removes
    // it from the list and then deletes it. Its local directory lies outside the root's, and its
    // status stays as constructed unless the test sets one.
    auto* linked = new TSyncFolder();
    linked->ID = id;
    linked->ParentID = kRootId;
    linked->PCFolder = sandbox.Dir("Elsewhere").string();
    sync->List.Add(linked);
    return linked;
  }
  // A transfer task row with the item that refers to it.
  void TaskOf(std::int64_t itemId, std::int64_t taskId, DTS status,
              TSyncTaskAction action = TSyncTaskAction::staDownload) {
    // Works in two steps: GiveTask ties a task to the item, then StoreTask overwrites that task's
    // status and direction. The task must exist before the second step, which reads it back by its
    // id.
    auto item = File(itemId, kRootId, "f" + std::to_string(itemId));
    GiveTask(*item, taskId);
    StoreTask(taskId, status, action);
  }
  // Writes a file task's status and direction, as a transfer's step does.
  void StoreTask(std::int64_t taskId, DTS status,
                 TSyncTaskAction action = TSyncTaskAction::staDownload) {
    // The ASSERT macros return from this helper only, so after a failure here the calling test is
    // marked as failed but goes on with its next line.
    TOwnedRef<TDownloadTask> task = db->GetDTaskById(taskId, true);
    ASSERT_TRUE(task);
    task->Status = status;
    task->Action = action;
    ASSERT_TRUE(db->UpdateItem(TTableList::tlDTask, task.get(), 0));
  }
  // A null list gives no ids, so a query that returned nothing shows up as a failed comparison
  // rather than a crash.
  static std::vector<std::int64_t> Ids(const std::unique_ptr<TDownloadTaskList>& tasks) {
    std::vector<std::int64_t> ids;
    for (int i = 0; tasks && i < tasks->Count(); ++i) ids.push_back(tasks->GetItems(i)->id);
    return ids;
  }

  TSyncFolder* folder = nullptr;
  Calls calls;
  // Declared after the calls it refers to, so it is built after them and destroyed before them.
  FolderRecorders recorders{calls};
};

TEST_F(SyncFolderTest, PausingAndResumingActOnlyOnAChange) {
  // At first the folder is neither paused nor watched, so this resume finds no change to make and
  // must not start a monitor.
  Resume(*folder);
  EXPECT_THAT(calls.Take(), IsEmpty()) << "a running folder resumes nothing";
  Pause(*folder);
  Pause(*folder);
  EXPECT_TRUE(folder->Paused());
  Resume(*folder);
  Resume(*folder);
  // Neither of the two pauses left a trace, as there was no monitor to stop yet, and the second
  // resume found the folder already running. Of the four calls only the first resume shows.
  EXPECT_THAT(calls.Take(), ElementsAre("monitor start 100"));
  EXPECT_EQ(recorders.analyses.Asked(), 1) << "the resumed folder is analysed";
  Pause(*folder);
  // Nothing waits between the pause and this check, so the monitor's end must be recorded by the
  // time Pause returns, even though it happens on another thread.
  EXPECT_THAT(calls.Take(), ElementsAre("monitor stop 100", "monitor gone 100"));
  EXPECT_NE(recorders.monitorEndedOn, std::this_thread::get_id())
      << "the monitor's last reference goes on a thread of its own";
  EXPECT_FALSE(folder->MonitorRuns());
}

TEST_F(SyncFolderTest, AMonitorIsStartedOnceAndAFailedStartLeavesNone) {
  folder->StartMonitor();
  folder->StartMonitor();
  EXPECT_THAT(calls.Take(), ElementsAre("monitor start 100"));
  folder->StopMonitor();
  // Throws away the stop and the end recorded by the line before, so they cannot be mistaken for
  // calls made later.
  calls.Take();
  struct FailingMonitor : IFolderMonitor {
    void Start() override { throw std::runtime_error("no watch"); }
    void Stop() override {}
  };
  // Replaces the recording factory for the rest of this test; the recorders' destructor unbinds
  // whatever is bound. The exception thrown by Start must stay inside StartMonitor, which logs it
  // and keeps no monitor.
  gInterfaceController.Get()->FolderMonitors.Bind(
      [](TSyncFolder*) { return std::make_shared<FailingMonitor>(); });
  folder->StartMonitor();
  EXPECT_FALSE(folder->MonitorRuns());
  EXPECT_TRUE(Contains(LogUpToNow(), "TSyncFolder.StartMonitor"));
}

// The program's end tells every monitor to stop once, then waits for the
// workers while the main thread's queued work still runs: a start among
// that work (the sign-in's first sync) leaves no monitor to run on.
TEST_F(SyncFolderTest, AStoppingProgramStartsNoMonitor) {
  desktop->stopProcess = true;
  folder->StartMonitor();
  // The pause makes the resume after it a real change. Without the stop flag that change would
  // start a monitor and ask for an analysis, as in the pausing test; with it, neither may happen.
  Pause(*folder);
  Resume(*folder);
  // Cleared before the checks, so that the fixture's teardown does not run as if the program were
  // stopping.
  desktop->stopProcess = false;
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_EQ(recorders.analyses.Asked(), 0) << "nor any analysis";
  EXPECT_FALSE(folder->MonitorRuns());
}

TEST_F(SyncFolderTest, ALinkedFolderWithoutItsRootStartsAndWaitsForNothing) {
  auto* orphan = new TSyncFolder();
  orphan->ID = 300;
  // No folder in the list has this id, so the lookup of the root finds nothing.
  orphan->ParentID = 999;
  orphan->SetStatus(SFS::sfsAnalyzed);
  sync->List.Add(orphan);
  // Set on the orphan itself, where it must not count: the wait looks at the root's flag. If it
  // looked here it would never return, because nothing clears this flag.
  orphan->CheckHistoryInProcess = true;
  StartQueue(*orphan);
  WaitIfCheckHistory(*orphan);  // returns at once
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_EQ(gThreadCount.SyncQueue.load(), 0) << "no pass started";
  EXPECT_EQ(GetParent(*orphan).get(), nullptr);
  EXPECT_EQ(GetParent(*folder).get(), nullptr) << "a sync root has no parent";
}

TEST_F(SyncFolderTest, AWaitForTheHistoryCheckEndsWithTheProgram) {
  TSyncFolder* linked = Linked(200);
  folder->CheckHistoryInProcess = true;
  // Set before the wait begins. The test has a single thread, so nobody could clear the root's
  // flag during the wait, and the program's end is the only way out of it.
  desktop->stopProcess = true;
  EXPECT_THROW(WaitIfCheckHistory(*linked), TExitException)
      << "the linked folder waits on its root";
  desktop->stopProcess = false;
  folder->CheckHistoryInProcess = false;
  // With both flags cleared the wait has nothing to wait for, so coming back from this call is the
  // check.
  WaitIfCheckHistory(*linked);
}

TEST_F(SyncFolderTest, SubFoldersAreTheLiveLinkedFoldersHeld) {
  TSyncFolder* first = Linked(200);
  // A folder out of sync stays in the list but must be left out of the result, which is why one
  // entry of two is expected.
  Linked(201)->SetStatus(SFS::sfsDeleted);
  const std::vector<TSyncFolderRef> subs = GetSubSFolders(*folder);
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0].get(), first);
  // The one reference is the one held in subs. The list's own raw pointer does not count as a
  // holder.
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_EQ(GetParent(*first).get(), folder);
}

TEST_F(SyncFolderTest, TheRootItemIsACopyOfTheCacheUntilItIsDropped) {
  TOwnedRef<TSyncTask> root = GetRoot(*folder);
  ASSERT_TRUE(root);
  // Never saved, so the next GetRoot must still give the stored name. If both calls shared one
  // object, the change would leak into it.
  root->name = "changed in the copy";
  EXPECT_EQ(GetRoot(*folder)->name, "Vexil");
  auto row = Read(kRootId);
  row->size = 42;
  // Goes straight to the database, past the folder, so the cached root item knows nothing of the
  // 42 and still answers -1 until UpdateRootSTask drops it.
  ASSERT_TRUE(db->UpdateItem(TTableList::tlSTask, row.get(), 0));
  EXPECT_EQ(GetRoot(*folder)->size, -1) << "cached";
  folder->UpdateRootSTask();
  EXPECT_EQ(GetRoot(*folder)->size, 42);
  root = GetRoot(*folder);
  root->size = 43;
  // Here the write goes through the item's own Save, which has to drop the cache itself; no
  // UpdateRootSTask follows.
  ASSERT_TRUE(root->Save({TSyncTaskParam::stpSize}));
  EXPECT_EQ(GetRoot(*folder)->size, 43) << "saving the root item drops the cache";
  // With true the root's row is deleted as well and the cache must not bring it back. With false
  // the row stays, as the item list test shows.
  ClearSTasks(*folder, true);
  EXPECT_FALSE(GetRoot(*folder)) << "no root row, no root item";
}

TEST_F(SyncFolderTest, ItemsAreFoundByNameWithQuotesAndNonAsciiAndShortcutsAsFolders) {
  // Stored as a folder item, yet one of the cases looks it up as a file: on disk a linked folder
  // is a .lnk file, so that search has to find item 5 too.
  Folder(5, kRootId, "Linked \"O'Neil\" ∂.lnk");
  File(6, kRootId, "Grüße 'quoted'.txt");
  File(7, kRootId, "new on server.txt", S::stsNew)->Save({});
  // Item 7 is new and waits for its download, so it exists on the server but not yet on disk. The
  // local search must therefore miss it, while the site search and the combined one find it.
  auto waiting = Read(7, true);
  waiting->Action = TSyncTaskAction::staDownload;
  waiting->Save({TSyncTaskParam::stpAction});
  using T = TSyncAnalysisType;
  struct Case {
    std::string name;
    bool isFile;
    T type;
    std::int64_t found;
  } cases[] = {
      {"Grüße 'quoted'.txt", true, T::satBoth, 6}, {"Linked \"O'Neil\" ∂.lnk", true, T::satBoth, 5},
      {"new on server.txt", true, T::satBoth, 7},  {"new on server.txt", true, T::satLocal, 0},
      {"new on server.txt", true, T::satSite, 7},
  };
  for (const Case& c : cases) {
    const auto item = GetSTaskByName(*folder, c.name, rootPath, c.isFile, c.type);
    EXPECT_EQ(item ? item->id : 0, c.found) << c.name;
  }
}

TEST_F(SyncFolderTest, FindDirNamesTheRootOrTheFolderItemAtAPath) {
  Folder(5, kRootId, "Photos");
  Folder(6, 5, "2024");
  // A trailing slash makes no difference, and an unknown last part gives 0 rather than the nearest
  // folder. The last case only shares its first characters with the root: "<root>2/Photos" begins
  // with the root's text but lies beside it, so a plain prefix comparison would wrongly enter the
  // root.
  const struct {
    std::string dir;
    std::int64_t id;
  } cases[] = {
      {rootPath, kRootId},
      {rootPath + "/", kRootId},
      {rootPath + "/Photos", 5},
      {rootPath + "/Photos/2024/", 6},
      {rootPath + "/Photos/2025", 0},
      {rootPath + "2/Photos", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindDir(*folder, c.dir), c.id) << c.dir;
}

TEST_F(SyncFolderTest, ItemListsFilterCountAndMoveToTheParent) {
  File(5, kRootId, "a.txt", S::stsAnalyzing);
  File(6, kRootId, "b.txt", S::stsAnalyzing);
  File(7, kRootId, "c.txt");
  using P = TSyncTaskParam;
  EXPECT_EQ(GetSTasks(*folder, {P::stpStatus}, 0, {S::stsAnalyzing}, true, {})->Count(), 2);
  // The leading number limits the result: two items match the status, but one is returned.
  EXPECT_EQ(GetSTasks(*folder, 1, {P::stpStatus}, 0, {S::stsAnalyzing}, true, {})->Count(), 1);
  EXPECT_EQ(GetSTasks(*folder, {P::stpIsFile}, 0, {}, true, {})->Count(), 3);
  EXPECT_TRUE(DeleteSTaskById(*folder, 7, true));
  EXPECT_FALSE(Read(7, true));
  // A delete the database file refuses is no success, and the row stays.
  const auto items = GlobalDB()->GetConnection(TTableList::tlSTask);
  // The trigger makes each delete on the table fail inside SQLite, which is how a refusal is
  // produced without a broken file. It has to be dropped again, because ClearSTasks further down
  // deletes rows from the same table.
  ASSERT_TRUE(items->ExecSQL(
      "CREATE TRIGGER refuse BEFORE DELETE ON STask BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_FALSE(DeleteSTaskById(*folder, 6, true));
  EXPECT_TRUE(Read(6, true));
  ASSERT_TRUE(items->ExecSQL("DROP TRIGGER refuse"));

  TSyncFolder* linked = Linked(200);
  auto list = std::make_unique<TSyncTaskList>();
  for (std::int64_t id : {20, 21}) {
    auto* item = new TSyncTask;
    item->id = id;
    item->isFile = true;
    item->name = "l" + std::to_string(id);
    item->SFolder_id = 200;
    list->Add(item);
  }
  EXPECT_TRUE(SaveSTasks(*list, true));
  EXPECT_EQ(GetSTasks(*linked, {}, 0, {}, true, {})->Count(), 2);
  // Only the folder id in the rows changes, from 200 to the parent's. Items 20 and 21 keep their
  // ids and can be read as before, and the linked folder is left with none.
  EXPECT_TRUE(MoveSTasksToParent(*linked));
  EXPECT_EQ(Read(20, true)->SFolder_id, kRootId);
  EXPECT_EQ(GetSTasks(*linked, {}, 0, {}, true, {})->Count(), 0);

  // Five rows are in the table here: the root, 5 and 6, and the moved 20 and 21. The four items
  // go, so the count of 1 also proves that the moved ones now belong to this folder.
  ClearSTasks(*folder, false);
  EXPECT_TRUE(Read(kRootId)) << "the root row stays";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM STask"), 1);
}

TEST_F(SyncFolderTest, ReleasingTransfersTakesTheFolderOwnTasksOnly) {
  // The folder's file 5 uploads under a temporary id; another folder's item
  // refers to task 5, a number the first folder's item ids also use.
  auto mine = File(5, kRootId, "mine.txt");
  // Item 5 refers to task -9 and item 40 to task 5. A release that took item ids for task ids
  // would delete the other folder's task 5 and leave -9 behind.
  GiveTask(*mine, -9);
  TSegment range;
  range.DTask_Id = -9;
  range.Finish = 10;
  ASSERT_TRUE(db->AddItem(TTableList::tlSegmentOk, &range));
  TSyncFolder* other = Linked(200);
  auto theirs = File(40, kRootId, "theirs.txt");
  // The item is made in the root folder first and handed to folder 200 by saving this one field,
  // so its task counts as the other folder's from then on.
  theirs->SFolder_id = 200;
  ASSERT_TRUE(theirs->Save({TSyncTaskParam::stpSFolderId}));
  GiveTask(*theirs, 5);

  EXPECT_EQ(db->GetDTasksCount(kRootId), 1);
  ClearDTasks(*folder);
  EXPECT_FALSE(TaskExists(-9)) << "the folder's upload goes";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SegmentOk"), 0) << "with its finished ranges";
  EXPECT_TRUE(TaskExists(5)) << "another folder's task stays";
  EXPECT_THAT(Ids(GetDTasks(*other, {}, 0, {}, false, TSyncTaskAction::staNone)), ElementsAre(5));
}

TEST_F(SyncFolderTest, TransfersOfTheFolderAreFoundByIdStatusAndDirection) {
  TaskOf(5, 50, DTS::dtsReady);
  TaskOf(6, -60, DTS::dtsLoading, TSyncTaskAction::staUpload);
  TaskOf(7, 70, DTS::dtsLoaded);
  TaskOf(8, 80, DTS::dtsError);
  TSyncFolder* other = Linked(200);
  EXPECT_TRUE(GetDTaskById(*folder, 50, true));
  EXPECT_FALSE(GetDTaskById(*other, 50, true)) << "not a task of that folder";
  EXPECT_FALSE(GetDTaskById(*folder, 50, false)) << "the other kind";
  // Three of the tasks are downloads, but 70 is already loaded and 80 has failed, so only the
  // ready one counts as active. The upload that is loading counts in the next check.
  EXPECT_THAT(Ids(GetActiveTasks(*folder, TSyncHistoryTaskAction::shtaDownloaded)),
              ElementsAre(50));
  EXPECT_THAT(Ids(GetActiveTasks(*folder, TSyncHistoryTaskAction::shtaUploaded)), ElementsAre(-60));
  // An added entry is neither an upload nor a download, so there is no direction to search by, and
  // the answer is no list at all rather than an empty one.
  EXPECT_FALSE(GetActiveTasks(*folder, TSyncHistoryTaskAction::shtaAdded));
  // The leading true lifts the limit to one folder: folder 200 has no tasks of its own, yet 50,
  // -60 and 80 come back.
  EXPECT_EQ(Ids(GetDTasks(*other, true, {}, 0, {}, false, TSyncTaskAction::staNone)).size(), 3u)
      << "every folder's tasks but the loaded one";
  const auto first = GetDTask(*folder, {TDownloadTaskParam::dtpStatus}, 0, {DTS::dtsLoaded}, false,
                              TSyncTaskAction::staNone);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 70);
}

TEST_F(SyncFolderTest, StartingAndStoppingTransfersPicksTheirStatuses) {
  const auto icons = std::make_shared<RecordingIconQueue>();
  SetIconQueue(icons);
  TaskOf(5, 50, DTS::dtsLoading);
  TaskOf(6, 60, DTS::dtsStoped);
  TaskOf(7, 70, DTS::dtsError);
  // Reads the rows afresh on each call, always in the order 50, 60, 70, so the expected lists
  // below can be compared by position.
  auto statuses = [&] {
    std::vector<DTS> stored;
    for (std::int64_t task : {50, 60, 70}) stored.push_back(db->GetDTaskById(task, true)->Status);
    return stored;
  };
  auto loading = [&] {
    std::vector<std::int64_t> shown;
    for (std::int64_t task : {50, 60, 70}) {
      if (icons->Shows(TOverlayIconType::oitLoading, db->GetDTaskById(task, true)->GetPath())) {
        shown.push_back(task);
      }
    }
    return shown;
  };
  // With false, a transfer that is already loading is left alone, so 50 keeps its status while 60
  // and 70 become ready.
  StartDTasks(*folder, false);
  EXPECT_THAT(statuses(), ElementsAre(DTS::dtsLoading, DTS::dtsReady, DTS::dtsReady))
      << "the stopped and the failed ones start";
  EXPECT_THAT(loading(), ElementsAre(60))
      << "a stopped one is counted again and so shows itself; a failed one, still counted, not";
  // With true, the loading one is started over too: 50 goes back to ready, and all three show the
  // loading state, although 60 and 70 were ready before.
  StartDTasks(*folder, true);
  EXPECT_THAT(statuses(), ElementsAre(DTS::dtsReady, DTS::dtsReady, DTS::dtsReady));
  EXPECT_THAT(loading(), ElementsAre(50, 60, 70));
  StoreTask(50, DTS::dtsLoading);  // the scheduler took it meanwhile
  StopAllDTasks(*folder);
  EXPECT_THAT(statuses(), ElementsAre(DTS::dtsLoading, DTS::dtsStoped, DTS::dtsStoped))
      << "only the ready ones stop";
  // The flag that restarts everything is passed again, so it can only be the folder's status that
  // keeps 60 and 70 stopped.
  folder->SetStatus(SFS::sfsDeleted);
  StartDTasks(*folder, true);
  EXPECT_THAT(statuses(), ElementsAre(DTS::dtsLoading, DTS::dtsStoped, DTS::dtsStoped))
      << "a folder out of sync starts nothing";
  SetIconQueue(nullptr);
}

// Starting all of a folder's transfers takes a while, and small transfers
// end within moments: one that ended before its turn is not started again,
// and none that ended around the showing of its loading state keeps it.
TEST_F(SyncFolderTest, StartingAllTransfersLeavesNoLoadingStateOnTheOnesThatEndedMeanwhile) {
  const auto icons = std::make_shared<RecordingIconQueue>();
  SetIconQueue(icons);
  for (std::int64_t task : {50, 60, 70}) TaskOf(task / 10, task, DTS::dtsReady);
  auto pathOf = [&](std::int64_t task) { return db->GetDTaskById(task, true)->GetPath(); };
  // The paths are taken before the start, because a transfer that has ended may have no row left
  // to ask for its path.
  const std::string ending = pathOf(50), ended = pathOf(60), running = pathOf(70);
  // The first start's loading state is shown: that transfer ends right then,
  // and so does the second one, whose turn comes after.
  icons->onSet = [&] {
    icons->onSet = nullptr;
    for (std::int64_t task : {50, 60})
      SetLoaded(*db->GetDTaskById(task, true), TProcessType::ptSync, 0);
  };
  StartDTasks(*folder, true);
  // Only detaches the recorder from the program. The test's own pointer keeps it alive, with the
  // calls it has recorded, for the checks below.
  SetIconQueue(nullptr);
  EXPECT_FALSE(icons->Shows(TOverlayIconType::oitLoading, ending))
      << ::testing::PrintToString(icons->calls);
  EXPECT_FALSE(icons->Shows(TOverlayIconType::oitLoading, ended))
      << ::testing::PrintToString(icons->calls);
  EXPECT_TRUE(icons->Shows(TOverlayIconType::oitLoading, running))
      << ::testing::PrintToString(icons->calls);
  for (std::int64_t task : {50, 60}) {
    // A missing row and a loaded one both mean that the transfer ended; any other status would
    // show that it was started again.
    const auto stored = db->GetDTaskById(task, true);
    EXPECT_TRUE(!stored || stored->Status == DTS::dtsLoaded) << task << " is not started again";
  }
  // The counterpart: the transfer that did not end is still started, so the two above were left
  // out because they had ended and not because the start broke off.
  EXPECT_EQ(db->GetDTaskById(70, true)->Status, DTS::dtsReady);
}

TEST_F(SyncFolderTest, SavingWritesTheRowDeletesItWhenOutOfSyncAndNothingWhileStopping) {
  folder->Name = "Vexil";
  // The first save, with true, adds the row; the later ones, with false, act on the row that is
  // there.
  ASSERT_TRUE(Save(*folder, true));
  folder->siteSHId = 77;
  ASSERT_TRUE(Save(*folder, false));
  EXPECT_EQ(db->GetSFolderById(kRootId)->siteSHId, 77);
  desktop->stopProcess = true;
  folder->siteSHId = 78;
  // While the program stops, the answer is false and the row keeps 77, though the folder in memory
  // already holds 78.
  EXPECT_FALSE(Save(*folder, false));
  desktop->stopProcess = false;
  EXPECT_EQ(db->GetSFolderById(kRootId)->siteSHId, 77);
  folder->SetStatus(SFS::sfsDeleted);
  // Deleting the row counts as a successful save. The stop flag is cleared by now, otherwise
  // nothing would be written.
  EXPECT_TRUE(Save(*folder, false));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SFolder"), 0);
}

TEST_F(SyncFolderTest, WithoutADatabaseOperationsAnswerTheirNeutralValues) {
  // The fixture's own reference is dropped before the global one, so that nothing in the test
  // still holds the database while the operations run without it.
  db.reset();
  FreeGlobalDB();
  EXPECT_FALSE(Save(*folder, false));
  EXPECT_FALSE(GetSTaskByName(*folder, "a.txt", rootPath, true, TSyncAnalysisType::satBoth));
  EXPECT_EQ(FindDir(*folder, rootPath + "/Photos"), 0);
  EXPECT_FALSE(GetDTasks(*folder, {}, 0, {}, false, TSyncTaskAction::staNone));
  ClearDTasks(*folder);
  EXPECT_TRUE(Contains(LogUpToNow(), "TSyncFolder.Save"));
  // The database is opened again on the same path and the fixture's reference renewed, so the
  // teardown finds both in place.
  CreateGlobalDB(desktop->Path.myUserDir + "/sync.db");
  db = GlobalDB();
}

// The start of a folder's synchronization over the real placement in the
// shell (registry hive, overlay rows, default folders) and the real history.
class FolderStartTest : public PlacementTest {
 protected:
  FolderStartTest() { UserOptions().General.OpenFolderOnStartup = false; }
  // The analyses end before the root's monitor stops, as in the other fixture. Only the root's
  // monitor is stopped here, so a test that starts another one has to stop it itself.
  ~FolderStartTest() override {
    recorders.analyses.End();
    folder->StopMonitor();
  }

  // The overlay rows placed since the last call.
  std::vector<std::string> Placed() {
    std::vector<std::string> rows;
    for (std::string& call : overlay->Take()) {
      // Keeps the calls that begin with "Root ". Take has emptied the record by then, so the other
      // calls are dropped, not kept for the next time.
      if (call.rfind("Root ", 0) == 0) rows.push_back(std::move(call));
    }
    return rows;
  }
  // The folders recorded in the sync history, as "<id> <action>".
  static std::vector<std::string> History() {
    std::vector<std::string> lines;
    const auto& entries = SyncHistory()->Tasks;
    for (int i = 0; i < entries.Count(); ++i) {
      const TSyncHistoryTask& e = *entries.GetItems(i);
      lines.push_back(std::to_string(e.id) + " " + std::to_string(static_cast<int>(e.Action)));
    }
    return lines;
  }

  Calls calls;
  FolderRecorders recorders{calls};
};

TEST_F(FolderStartTest, SynchronizingARootRunsItsStepsInOrder) {
  // No folder is active at first, so the active root's name checked below has to come from the
  // synchronization itself.
  sync->SetActiveSFolder(nullptr);
  const WindowHandle source = mainWindow->GetHandle();
  const std::string linked = std::to_string(static_cast<int>(TSyncHistoryTaskAction::shtaLinked));
  ASSERT_TRUE(Synchronize(*folder, source, true, false, false));
  EXPECT_EQ(RegistryPath(kRootId), rootPath);
  // Nothing follows the bar for a root. A linked folder has the path of its shortcut there, as the
  // next test shows.
  EXPECT_THAT(Placed(), ElementsAre("Root " + rootPath + " | "));
  EXPECT_TRUE(fs::is_directory(In("My Music"))) << "a new root gets its default folders";
  EXPECT_THAT(calls.Take(), ElementsAre("monitor start 100"));
  EXPECT_EQ(recorders.analyses.Asked(), 1) << "a root is analysed at its start";
  EXPECT_THAT(History(), ElementsAre("100 " + linked));
  EXPECT_EQ(sync->activeRootName.Get(), "Vexil");
  EXPECT_EQ(Posted(WM_PROCESSING_STATUS), 1);
  // The same root, no longer new and with a re-analysis asked for: the placing and the analysis
  // happen again, while the monitor, which runs already, and the history stay as they are.
  ASSERT_TRUE(Synchronize(*folder, source, false, false, true));
  EXPECT_THAT(Placed(), ElementsAre("Root " + rootPath + " | ")) << "placed again";
  EXPECT_THAT(calls.Take(), IsEmpty()) << "a re-analysis leaves the running monitor alone";
  EXPECT_EQ(recorders.analyses.Asked(), 2);
  EXPECT_THAT(History(), ElementsAre("100 " + linked)) << "only a new folder is recorded";
}

TEST_F(FolderStartTest, ALinkedFolderIsAnalysedOnlyWhenAskedAndItsRootIsAnalysed) {
  const std::string target = sandbox.Dir("elsewhere/Docs").string();
  TSyncFolder* linked = Linked(200, target, "Docs");
  const std::string placed = "Root " + target + " | " + In("Docs.lnk");
  // Empties the overlay record, so that only the rows of the three starts below are counted.
  Placed();
  folder->SetStatus(SFS::sfsAnalyzing);
  // The three starts try the two conditions in turn. Here the analysis is asked for, but the root
  // is still being analysed; in the second the root is done, but nothing is asked for; only the
  // third has both. The monitor starts at the first and keeps running.
  Synchronize(*linked, 0, false, true, false);
  EXPECT_THAT(calls.Take(), ElementsAre("monitor start 200"));
  folder->SetStatus(SFS::sfsAnalyzed);
  Synchronize(*linked, 0, false, false, true);
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_EQ(recorders.analyses.Asked(), 0) << "not while its root is analysed, nor unasked";
  Synchronize(*linked, 0, false, true, true);
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_EQ(recorders.analyses.Asked(), 1) << "asked for, with its root analysed";
  EXPECT_THAT(Placed(), ElementsAre(placed, placed, placed)) << "placed at each start";
  EXPECT_EQ(RegistryPath(200), target);
  EXPECT_THAT(History(), IsEmpty());
  // The teardown stops the root's monitor alone, so this one is stopped while its record still
  // exists.
  linked->StopMonitor();
}

TEST_F(SyncFolderTest, AFolderGoesOnlyAfterItsLastHolderEvenWhileTheProgramStops) {
  TSyncFolder* linked = Linked(200);
  // Taken out of the list, so that the thread below can delete the folder itself.
  sync->List.Remove(linked);
  linked->StartMonitor();
  calls.Take();
  // A holder on the test's thread. The deletion must wait for it even though the program is
  // stopping, a time when other waits are given up.
  TSyncFolderRef held(linked);
  desktop->stopProcess = true;
  std::atomic<bool> destroyed{false};
  std::thread owner([&] {
    delete linked;
    destroyed = true;
  });
  std::vector<std::string> seen;
  // The two calls come from the deleting thread and may fall into separate takes, so they are
  // gathered until both are there.
  EXPECT_TRUE(WaitUntil([&] {
    for (std::string& call : calls.Take()) seen.push_back(std::move(call));
    return seen.size() == 2;
  }));
  EXPECT_THAT(seen, ElementsAre("monitor stop 200", "monitor gone 200"))
      << "the monitor goes first";
  EXPECT_FALSE(destroyed.load());
  // Lets go of the last reference. Only now can the destructor finish, so joining before this line
  // would block for good.
  held = TSyncFolderRef();
  owner.join();
  EXPECT_TRUE(destroyed.load());
  desktop->stopProcess = false;
}

}  // namespace
}  // namespace vexil::test
