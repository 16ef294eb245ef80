// Queue passes over a real sync_queue.db: rows in, the local change actions
// called out (recorded), rows left for the next pass.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "sync/FolderMonitor.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncQueue.h"
#include "sync/tests/SyncQueueTestSupport.h"
#include "tests/support/CaseNames.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using A = TSyncHistoryTaskAction;

// One row of the merge table: a state to build, then what a single pass must do with it. Entries
// are small texts read by the fixture's helpers. A queued row gives the action (add, del, old,
// new, upd), the kind (f file, d folder, u unknown) and the name, which may hold spaces. A
// trailing # part adds a property, such as #@200 for another sync folder or #+4 for a later time.
// Rows left over are written without the kind, so "upd f a.txt" reads back as "upd a.txt".
struct MergeCase {
  const char* name;
  std::vector<std::string> disk;    // what is on the disk now
  // The order matters because calls quote ids. With {"d sub", "f a.txt"} the folder sub gets 1000
  // and a.txt 1001, so "move a.txt sub 1000" ends with the id of the target folder, not of the
  // moved file.
  std::vector<std::string> synced;  // the synced items (ids from 1000 in this order)
  // Order and time both decide what rows mean together. A deletion followed by an add of the same
  // file at #+4 becomes one update, while at #+5 the two stay a delete and an add.
  std::vector<std::string> rows;    // the queue, in arrival order
  // Compared in order and in full, so an empty list states that the rows must cause no call.
  // "content X" follows "add X" for a new folder unless rows for its content are queued too, as in
  // the A10 folder case. "moving" is the separate call that starts the moves collected so far.
  std::vector<std::string> calls;   // what one pass asks of the engine
  // This can hold a row that was never queued. In the A9 case the rename of report to report.xlsx
  // meets a name already synced, and the pass leaves "upd report.xlsx" in place of the add and the
  // rename pair.
  std::vector<std::string> left;    // the rows the pass leaves for the next one
};

// Case names become test names, so each must be unique and use letters, digits and underscores
// alone. Where two rules could both match, the pair of cases shows which one wins, so a changed
// expectation here is a change in how user files are treated.
const MergeCase kMergeCases[] = {
    // ---- added ----
    {"A1_TemporaryAddStaysLocal", {"f ~a.tmp"}, {}, {"add f ~a.tmp #tmp"}, {}, {}},
    {"A1_HiddenAddStaysLocal", {"f .env"}, {}, {"add f .env #hid"}, {}, {}},
    {"A2_NewFolderRenamedIsAddedOnceUnderItsName",
     {"d Docs"},
     {},
     {"add d New folder", "upd d New folder", "upd d New folder", "old u New folder", "new d Docs"},
     {"add Docs", "content Docs"},
     {}},
    {"A5_O7_AFolderAddedAndRenamedAwayIsAddedUnderItsNewName",
     {"d Docs"},
     {},
     {"add d Stuff", "old u Stuff", "new d Docs"},
     {"add Docs", "content Docs"},
     {}},
    {"A3_FileRenamedInPlaceIsAddedUnderItsNewName",
     {"f report.txt"},
     {},
     {"add f draft.txt", "old u draft.txt", "new f report.txt"},
     {"add report.txt"},
     {}},
    {"A3_ARenameInAnotherDirectoryIsNotTheAddedFile",
     {"f a/x.txt", "f b/y.txt"},
     {"d a", "d b", "f b/x.txt"},
     {"add f a/x.txt", "old u b/x.txt", "new f b/y.txt"},
     {"add a/x.txt", "rename b/x.txt y.txt"},
     {}},
    {"A3_NamesThatDifferInCaseAreTwoFiles",
     {"f X.txt", "f y.txt"},
     {"f x.txt"},
     {"add f X.txt", "old u x.txt", "new f y.txt"},
     {"add X.txt", "rename x.txt y.txt"},
     {}},
    {"A4_AnAddThatSawNothing", {}, {}, {"add u gone.txt"}, {}, {}},
    {"A5_AFolderThatIsGone", {}, {}, {"add d Gone"}, {}, {}},
    {"A7_AddThenDeleteIsNothing", {}, {}, {"add f a.txt", "del u a.txt"}, {}, {}},
    {"A8_ADeleteInAnotherSyncFolderIsAppliedFirst",
     {"f a.txt"},
     {"f /Other/a.txt"},
     {"add f a.txt", "del u /Other/a.txt #@200"},
     {"move /Other/a.txt . 100", "moving"},
     {}},
    {"A9_AWorkbookSavedThroughANameWithoutExtension",
     {"f report.xlsx", "f other.txt"},
     {"f report.xlsx", "f other.txt"},
     {"add f report", "upd f other.txt", "old u report", "new f report.xlsx"},
     {"update other.txt"},
     {"upd report.xlsx"}},
    {"A10_AnAddTakesTheLaterUpdatesWithIt",
     {"f a.txt"},
     {},
     {"add f a.txt", "upd f a.txt", "upd f a.txt"},
     {"add a.txt"},
     {}},
    {"A10_AFolderWhoseContentIsQueuedComesRowByRow",
     {"f D/x.txt"},
     {},
     {"add d D", "add f D/x.txt"},
     {"add D", "add D/x.txt"},
     {}},
    {"A10_UnknownSyncFolderIsDropped", {"f a.txt"}, {}, {"add f a.txt #@999"}, {}, {}},
    // ---- deleted ----
    {"D1_TemporaryDelete", {}, {"f ~x.tmp"}, {"del u ~x.tmp #tmp"}, {}, {}},
    {"D2_AFileThatCameAndWent", {}, {"f a.txt"}, {"add u a.txt", "del f a.txt"}, {}, {}},
    {"D3_D4_SavedThroughATemporaryFileIsAnUpdate",
     {"f a.doc"},
     {"f a.doc"},
     {"del u a.doc", "old f ~t.tmp #tmp", "new f a.doc"},
     {"update a.doc"},
     {}},
    {"D4_DeleteAndAddInPlaceIsAnUpdate",
     {"f it's.txt"},
     {"f it's.txt"},
     {"del u it's.txt", "add f it's.txt #+4"},
     {"update it's.txt"},
     {}},
    {"D4_AnAddFiveSecondsLaterIsNotTheSameChange",
     {},
     {"f a.txt"},
     {"del u a.txt", "add f a.txt #+5"},
     {"delete a.txt", "add a.txt"},
     {}},
    {"D5_DeleteAndAddElsewhereIsOneMove",
     {"f sub/a.txt"},
     {"d sub", "f a.txt"},
     {"del u a.txt", "add f sub/a.txt"},
     {"move a.txt sub 1000", "moving"},
     {}},
    {"D5_TheArrivalIsTheAddOfTheItemNotTheNextRow",
     {"f sub/a.txt", "f b.txt"},
     {"d sub", "f a.txt", "f b.txt"},
     {"del u a.txt", "upd f b.txt", "add f sub/a.txt"},
     {"move a.txt sub 1000", "update b.txt", "moving"},
     {}},
    {"D5_AnAddOfAnotherKindIsNoArrival",
     {"d sub/a.txt"},
     {"d sub", "f a.txt"},
     {"del u a.txt", "add d sub/a.txt"},
     {"delete a.txt", "add sub/a.txt", "content sub/a.txt"},
     {}},
    {"D4_AFileReplacedByAFolderIsDeletedAndTheFolderAdded",
     {"d thing"},
     {"f thing"},
     {"del u thing", "add d thing"},
     {"delete thing", "add thing", "content thing"},
     {}},
    {"D4_AFolderReplacedByAFileIsDeletedAndTheFileAdded",
     {"f thing"},
     {"d thing"},
     {"del u thing", "add f thing"},
     {"delete thing", "add thing"},
     {}},
    {"D6_ASyncedFileDeleted", {}, {"f a.txt"}, {"del u a.txt"}, {"delete a.txt"}, {}},
    {"D6_ASyncedFolderDeleted", {}, {"d D"}, {"del u D"}, {"delete D"}, {}},
    {"D6_AFolderStillThereIsNotDeleted", {"d D"}, {"d D"}, {"del u D"}, {}, {}},
    {"D6_NothingSyncedThere", {}, {}, {"del u z.txt"}, {}, {}},
    // ---- renamed ----
    {"O1_AnOldNameAlone", {}, {"f a.txt"}, {"old u a.txt"}, {}, {}},
    {"O2_ANewNameInAnotherDirectory",
     {"f sub/b.txt"},
     {"f a.txt"},
     {"old u a.txt", "new f sub/b.txt"},
     {},
     {}},
    {"O3_ATemporaryFileRenamedToAName",
     {"f a.txt"},
     {},
     {"old u ~t.tmp #tmp", "new f a.txt"},
     {"add a.txt"},
     {}},
    {"O3_TemporaryToTemporary", {}, {}, {"old u ~1.tmp #tmp", "new f ~2.tmp #tmp"}, {}, {}},
    {"O4_SavedThroughATemporaryNameIsOneUpdate",
     {"f a.doc", "f ~t1.tmp"},
     {"f a.doc"},
     {"old u a.doc", "new f ~t1.tmp #tmp", "old u ~t2.tmp #tmp", "new f a.doc"},
     {"update a.doc"},
     {}},
    {"O4b_RenamedToATemporaryNameAndGone",
     {"f ~t1.tmp"},
     {"f a.doc"},
     {"old u a.doc", "new f ~t1.tmp #tmp"},
     {"delete a.doc"},
     {}},
    {"O6_RenamedAwayRecreatedAndTheCopyDeletedIsAnUpdate",
     {"f a.txt"},
     {"f a.txt"},
     {"old u a.txt", "new f b.txt", "del u b.txt"},
     {"update a.txt"},
     {}},
    {"O7_ASyncedFileRenamed",
     {"f b.txt"},
     {"f a.txt"},
     {"old u a.txt", "new f b.txt"},
     {"rename a.txt b.txt"},
     {}},
    {"O7_RenamedOverASyncedNameWaitsAsItsUpdate",
     {"f b.txt"},
     {"f b.txt"},
     {"old u a.txt", "new f b.txt"},
     {},
     {"upd b.txt"}},
    {"O7_AnUnsyncedItemThatCameAndWasRenamedIsAdded",
     {"f b.txt"},
     {},
     {"add u a.txt", "old u a.txt", "new f b.txt"},
     {"add b.txt"},
     {}},
    {"O8_AHiddenFileRenamedToAVisibleNameIsAdded",
     {"f visible.txt"},
     {},
     {"old u .part.tmp", "new f visible.txt"},
     {"add visible.txt"},
     {}},
    {"O8_AHiddenFolderRenamedToAVisibleNameIsAddedWithItsContent",
     {"d staged"},
     {},
     {"old u .stage", "new d staged"},
     {"add staged", "content staged"},
     {}},
    {"O8_RenamedToAHiddenNameStaysLocal",
     {"f .hidden"},
     {},
     {"old u seen.txt", "new f .hidden #hid"},
     {},
     {}},
    {"O8_ARenameWhoseNewNameWentAtOnceRenamesTheSyncedFile",
     {"f c.txt"},
     {"f a.txt"},
     {"old u a.txt", "new u b.txt"},
     {"rename a.txt b.txt"},
     {}},
    {"NewNameAlone", {"f b.txt"}, {}, {"new f b.txt"}, {}, {}},
    // ---- updated ----
    {"U1_TemporaryUpdate", {"f ~t.tmp"}, {}, {"upd f ~t.tmp #tmp"}, {}, {}},
    {"U1_UnknownUpdate", {}, {"f a.txt"}, {"upd u a.txt"}, {}, {}},
    {"U2_ASyncedHiddenFileChangesLikeAnyOther",
     {"f .gitignore"},
     {"f .gitignore"},
     {"upd f .gitignore #hid"},
     {"update .gitignore"},
     {}},
    {"U2_ANewHiddenFileStaysLocal", {"f .env"}, {}, {"upd f .env #hid"}, {}, {}},
    {"U3_AnAddThatSawNothingThenItsUpdate",
     {"f a.txt"},
     {},
     {"add u a.txt", "upd f a.txt"},
     {"add a.txt"},
     {}},
    {"U4_AnUpdateOfAnUnsyncedFileAddsIt",
     {"f new.txt"},
     {},
     {"upd f new.txt"},
     {"add new.txt"},
     {}},
    {"U5_FolderChangesAreNotApplied", {"d D"}, {"d D"}, {"upd d D"}, {}, {}},
    {"U6_U7_SeveralUpdatesApplyTheLast",
     {"f a.txt"},
     {"f a.txt"},
     {"upd f a.txt", "upd f a.txt", "upd f a.txt"},
     {"update a.txt"},
     {}},
    {"U8_AFileThatIsGoneAndNotSynced", {}, {}, {"upd f gone.txt"}, {}, {}},
    // ---- the active root ----
    {"ActiveRootIsDroppedWithItsPartner",
     {"f a.txt"},
     {"f a.txt"},
     {"del u /Vexil", "add d /Vexil", "upd f a.txt"},
     {"update a.txt"},
     {}},
};

class MergeRuleTest : public SyncQueueTest, public ::testing::WithParamInterface<MergeCase> {};

// Builds the state, runs exactly one pass and compares both outputs. Checking the leftover rows as
// well as the calls separates a row that was dropped on purpose from one that was merely
// postponed, since neither causes a call.
TEST_P(MergeRuleTest, OnePassCallsTheActionsTheRowsMean) {
  const MergeCase& c = GetParam();
  for (const auto& d : c.disk) Disk(d);
  // Added in list order, because the ids in the expected calls depend on it.
  for (const auto& s : c.synced) Synced(s);
  for (const auto& r : c.rows) Queue(r);
  Pass();
  // Take also empties the record, which is what lets the tests with several passes check each pass
  // by itself.
  EXPECT_THAT(calls.Take(), ElementsAreArray(c.calls));
  EXPECT_THAT(Left(), ElementsAreArray(c.left));
}

// The generator returns the case name, so a failure names the broken rule instead of an index into
// the table.
INSTANTIATE_TEST_SUITE_P(Rules, MergeRuleTest, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

class QueuePassTest : public SyncQueueTest {};

// Three rows, two of them for the open file. The first pass must skip both a.txt rows yet still
// reach b.txt behind them. After the close, the second pass makes a single "add a.txt" out of the
// two rows, because an add takes the later updates with it.
TEST_F(QueuePassTest, AFileStillOpenHoldsBackOnlyItsOwnRows) {
  Disk("f a.txt");
  Disk("f b.txt");
  Queue("add f a.txt");
  Queue("upd f a.txt");
  Queue("add f b.txt");
  // The file must exist already, since there is no O_CREAT. An open descriptor for writing is the
  // whole obstacle here: nothing is written and no lock is taken.
  const int writer = open(Abs("a.txt").c_str(), O_WRONLY);
  Pass();
  EXPECT_THAT(calls.Take(), ElementsAre("add b.txt"));
  EXPECT_THAT(Left(), ElementsAre("add a.txt", "upd a.txt"));
  close(writer);
  Pass();
  EXPECT_THAT(calls.Take(), ElementsAre("add a.txt"));
  EXPECT_THAT(Left(), IsEmpty());
  // Left is empty as soon as no row is waiting, but the count also includes finished rows that are
  // still stored, so this checks that they were really removed.
  EXPECT_EQ(SyncQueueOf(*folder).TasksCount(), 0);
}

// The lock sits on the old name, but the rename pair and the later update of b.txt must wait
// together: updating b.txt first would act on a name the rename has not produced yet. c.txt is
// unrelated and goes through.
TEST_F(QueuePassTest, ALockedFileHoldsBackItsRenameAndTheRowsOfBothNames) {
  Disk("f a.txt");
  Disk("f b.txt");
  Disk("f c.txt");
  Synced("f a.txt");
  Synced("f c.txt");
  Queue("old u a.txt");
  Queue("new f b.txt");
  Queue("upd f b.txt");
  Queue("upd f c.txt");
  // flock belongs to this open file description, so the pass meets the lock when it opens the file
  // itself, even though both run in one process. Reading access is enough to take it.
  const int holder = open(Abs("a.txt").c_str(), O_RDONLY);
  // Without the lock the first pass would apply the rename, and the checks below would fail for
  // the wrong reason, so the test stops here.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  Pass();
  EXPECT_THAT(calls.Take(), ElementsAre("update c.txt"));
  EXPECT_THAT(Left(), ElementsAre("old a.txt", "new b.txt", "upd b.txt"));
  // Closing the only descriptor releases the lock as well.
  close(holder);
  Pass();
  // The waiting update comes out as an add because the setup syncs a.txt and c.txt but nothing
  // named b.txt, the same outcome as in the U4 case.
  EXPECT_THAT(calls.Take(), ElementsAre("rename a.txt b.txt", "add b.txt"));
  EXPECT_THAT(Left(), IsEmpty());
}

// How a pass may end, and what it leaves.
struct Ending {
  const char* name;
  // With false the row stays queued and the pass goes on: b.txt is left, while c.txt is still
  // updated.
  bool answer;  // of the second row's update
  // With true the pass stops at b.txt, so c.txt is never called and both rows are left.
  bool raises;  // the second row's update fails
  std::vector<std::string> calls;
  std::vector<std::string> left;
  int rowsStored;  // finished rows go only after a pass that got to its end
};

// Runs the three endings one after another on the same fixture. A hook inside the second update
// looks at the locks and the transaction while the pass is busy, and the checks after the pass
// look at them again. Both halves are needed, since a lock that was never taken would also appear
// released.
TEST_F(QueuePassTest, EveryEndingReleasesTheLocksTheTransactionAndTheDisplay) {
  const Ending endings[] = {
      {"to the end", true, false, {"update a.txt", "update b.txt", "update c.txt"}, {}, 0},
      {"kept for later",
       false,
       false,
       {"update a.txt", "update b.txt", "update c.txt"},
       {"upd b.txt"},
       1},
      {"failed", true, true, {"update a.txt", "update b.txt"}, {"upd b.txt", "upd c.txt"}, 3},
  };
  for (const char* f : {"a.txt", "b.txt", "c.txt"}) {
    Disk(std::string("f ") + f);
    Synced(std::string("f ") + f);
  }
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    // Drops what the previous ending left. Otherwise the row kept by the second ending would make
    // the third store 4 rows instead of 3.
    SyncQueueOf(*folder).ClearTasks(0);
    Queue("upd f a.txt");
    Queue("upd f b.txt");
    Queue("upd f c.txt");
    // The counter runs on across the endings, so each one is measured against its own starting
    // value.
    const int idleBefore = host->idle.load();
    // The flags start as false, so a hook that is never reached fails the check after the pass
    // instead of slipping through.
    bool heldSTasks = false;
    bool heldQueueLock = false;
    bool inTransaction = false;
    actions->answer["update b.txt"] = e.answer;
    // Set anew on each turn because it refers to that turn's flags and ending.
    actions->during = [&](const std::string& call, TSyncTask&) {
      if (call != "update b.txt") return;
      // The attempt to lock has to come from another thread. The hook runs inside the pass, and a
      // thread that tries a mutex it already holds gets undefined behaviour, or success if the
      // mutex is recursive. Whatever this thread does get is released when it ends, and the join
      // makes its results visible before they are read.
      std::thread([&] {
        std::unique_lock a(folder->csSTasks, std::try_to_lock);
        std::unique_lock b(folder->csSyncQueueThread, std::try_to_lock);
        heldSTasks = !a.owns_lock();
        heldQueueLock = !b.owns_lock();
      }).join();
      inTransaction = db->GetConnection(TTableList::tlSyncQueue)->InTransaction();
      // Thrown last, so the three observations are already stored when the pass fails.
      if (e.raises) throw std::runtime_error("update failed");
    };
    Pass();
    EXPECT_THAT(calls.Take(), ElementsAreArray(e.calls));
    EXPECT_THAT(Left(), ElementsAreArray(e.left));
    // The failed ending shows the difference between the two views: Left lists b.txt and c.txt,
    // while 3 rows are stored because the finished a.txt row is not removed.
    EXPECT_EQ(SyncQueueOf(*folder).TasksCount(), e.rowsStored);
    EXPECT_TRUE(heldSTasks && heldQueueLock && inTransaction);
    std::unique_lock a(folder->csSTasks, std::try_to_lock);
    std::unique_lock b(folder->csSyncQueueThread, std::try_to_lock);
    EXPECT_TRUE(a.owns_lock() && b.owns_lock());
    EXPECT_FALSE(db->GetConnection(TTableList::tlSyncQueue)->InTransaction());
    // Exactly one return to idle per pass, the failed one included.
    EXPECT_EQ(host->idle.load(), idleBefore + 1);
  }
  const auto log = LogUpToNow();
  // The failure of the third ending must be logged under the action as well as under the pass that
  // it ended.
  EXPECT_TRUE(Contains(log, "TSyncQueueThread.OnUpdated"));
  EXPECT_TRUE(Contains(log, "TSyncQueueThread.Execute"));
}

// The hook in the first update starts a second writer, which can get in only when the pass gives
// up its transaction. The pass must then wait for the event, see the new row and handle it in the
// same run, which is why "update c.txt" appears after a single Pass.
TEST_F(QueuePassTest, APassWaitsForTheMonitorsAndLetsThemWriteMeanwhile) {
  for (const char* f : {"a.txt", "b.txt", "c.txt"}) {
    Disk(std::string("f ") + f);
    Synced(std::string("f ") + f);
  }
  Queue("upd f a.txt");
  Queue("upd f b.txt");
  TEvent& writing = gInterfaceController.Get()->StartSQueueEvent();
  std::thread monitor;
  bool setWhenGoingOn = false;
  actions->during = [&](const std::string& call, TSyncTask&) {
    // By the time b.txt is updated the writer must be done. The count of 3 is the finished a.txt
    // row, b.txt and the writer's c.txt.
    if (call == "update b.txt")
      setWhenGoingOn = writing.IsSet() && SyncQueueOf(*folder).TasksCount() == 3;
    // The call for c.txt comes through here too. Starting a second thread in a variable whose
    // first thread is not joined would end the program.
    if (call != "update a.txt") return;
    // A monitor starts writing while the pass works: its transaction waits
    // for the pass's, which the pass gives up at its next row.
    writing.ResetEvent();
    // Started after the event is reset. The other way round, a quick writer could set the event
    // first and the reset would erase it, leaving the pass to wait for a signal already given.
    monitor = std::thread([&] {
      // An immediate transaction asks for the write lock at once, so the wait happens here and not
      // at the first insert.
      db->BeginTransaction(TTableList::tlSyncQueue, TSQLBeginTransactionType::btImmediate);
      Queue("upd f c.txt");
      db->EndTransaction(TTableList::tlSyncQueue);
      // Set after the transaction has ended, so that whoever waits for the event finds the row
      // committed.
      writing.SetEvent();
    });
  };
  Pass();
  monitor.join();
  EXPECT_THAT(calls.Take(), ElementsAre("update a.txt", "update b.txt", "update c.txt"));
  EXPECT_TRUE(setWhenGoingOn);
}

// The move is first in line, then b.txt and c.txt are the two other actions, so "moving" falls
// before d.txt. It is not repeated at the end because no further move was collected. The D5 cases
// cover the other half: with fewer than two actions after the move, it starts when the pass ends.
TEST_F(QueuePassTest, MovesAreStartedAfterTwoOtherActionsAndAtTheEnd) {
  // Synced first to get id 1000, which the expected move names as its target.
  Synced("d sub");
  for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"}) Synced(std::string("f ") + f);
  for (const char* f : {"sub/a.txt", "b.txt", "c.txt", "d.txt"}) Disk(std::string("f ") + f);
  Queue("del u a.txt");
  Queue("add f sub/a.txt");
  Queue("upd f b.txt");
  Queue("upd f c.txt");
  Queue("upd f d.txt");
  Pass();
  EXPECT_THAT(calls.Take(), ElementsAre("move a.txt sub 1000", "update b.txt", "update c.txt",
                                        "moving", "update d.txt"));
}

// The rows name files that are neither on the disk nor synced, so no action runs and the row count
// alone matters. 30 rows show no progress and 40 rows do; where the limit lies between them is not
// fixed here.
TEST_F(QueuePassTest, ALongPassShowsItsProgressAndTheLostActionsAreLogged) {
  desktop->Params.debugMode = true;
  // The counters are global, so all five are set to make the logged line predictable. The 30 and
  // 40 update rows of the two passes bring this one from 45 to 45 - 70 = -25.
  gLostActions.Updated = 45;
  gLostActions.Added = 0;
  gLostActions.Deleted = 0;
  gLostActions.RenamedOld = 0;
  gLostActions.RenamedNew = 0;
  for (int i = 0; i < 30; ++i) Queue("upd f gone" + std::to_string(i) + ".txt");
  Pass();
  EXPECT_THAT(host->progress, IsEmpty()) << "30 rows are no long pass";
  for (int i = 0; i < 40; ++i) Queue("upd f gone" + std::to_string(i) + ".txt");
  Pass();
  // One report per row, which makes the positions below easy to work out.
  ASSERT_EQ(host->progress.size(), 40u);
  // The first of 40 rows is 2.5 percent, shown rounded up as 3. Index 19 is the twentieth row, 20
  // of 40, hence 50.
  EXPECT_EQ(host->progress.front(), 3);
  EXPECT_EQ(host->progress[19], 50);
  EXPECT_EQ(host->progress.back(), 100);
  // The short pass returns the display to idle too, although it showed no progress.
  EXPECT_EQ(host->idle.load(), 2);
  const std::string line =
      "TSyncQueueThread -> Check lost actions: Added - 0, Deleted - 0, RenamedOld - 0, "
      "RenamedNew - 0, Updated - -25";
  // The line is waited for because the log is written by its own thread.
  EXPECT_TRUE(Contains(WaitForText(line), line));
  // The debug flag stays: the log's thread still reads it, and the state goes
  // with the fixture once the log has stopped.
  gLostActions.Updated = 0;
}

TEST_F(QueuePassTest, TheRootIsSyncedOnceTheQueueIsEmpty) {
  auto root = Read(kRootId);
  root->Status = TSyncTaskStatus::stsUpdated;
  // The changed status has to be stored before the pass; if the save failed, the final check could
  // succeed without the pass having done anything.
  ASSERT_TRUE(root->Save({TSyncTaskParam::stpStatus}));
  // A row that leads to no action, so the queue runs empty without any call that might touch the
  // root.
  Queue("upd f gone.txt");
  Pass();
  EXPECT_EQ(StatusOf(kRootId), TSyncTaskStatus::stsSynced);
}

// The sync folder deleted with its content (its content goes first) or
// replaced by another folder of its name: no queued deletion is carried
// out, and the rows are withdrawn for the missing-folder rule.
class MissingRootTest : public SyncQueueTest, public ::testing::WithParamInterface<bool> {};

// The queued rows look just like the user deleting everything. The parameter picks how the root
// went: false removes it, true puts an empty folder of the same name in its place, where a check
// for mere existence would find nothing wrong.
TEST_P(MissingRootTest, NoDeletionIsCarriedOutAndTheQueuedRowsAreWithdrawn) {
  Synced("f a.txt");
  Synced("d D");
  Synced("f D/b.txt");
  // Has to come before the root is removed or swapped, while the original folder is still the one
  // at that path.
  folder->NoteRootIdentity();
  // Content before its folder, the order in which a recursive removal reports it.
  Queue("del u D/b.txt");
  Queue("del u D");
  Queue("del u a.txt");
  if (GetParam()) {
    // The old folder stays elsewhere, so the new one cannot reuse its inode.
    std::filesystem::rename(rootPath, rootPath + " before");
    std::filesystem::create_directories(rootPath);
  } else {
    std::filesystem::remove_all(rootPath);
  }
  Pass();
  // Other calls are allowed here, and an empty list passes as well; what must not appear is a
  // deletion.
  EXPECT_THAT(calls.Take(), ::testing::Each(::testing::Not(::testing::StartsWith("delete"))));
  EXPECT_THAT(Left(), IsEmpty());
  // Puts the root back after the removal. In the replaced case it exists already and the call
  // changes nothing.
  std::filesystem::create_directories(rootPath);
}

INSTANTIATE_TEST_SUITE_P(Root, MissingRootTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "Replaced" : "DeletedWithItsContent");
                         });

// When the queue of a folder starts: a row of the root waits for a pass.
struct QueueCase {
  const char* what;
  TSyncFolderStatus status;
  bool linked;     // asked of a linked folder of the root
  bool queueRuns;  // QueueInProcess already set
  bool queueHeld;  // another thread holds csQueue
  bool starts;     // a pass over the root's rows starts
};

// GoogleTest finds this through the namespace of QueueCase, so it must stay beside the type.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const QueueCase& c, std::ostream* os) {
  *os << c.what;
}

class StartQueueTest : public SyncQueueTest, public ::testing::WithParamInterface<QueueCase> {};

// Every case queues one row and asks for a start once. Either a thread runs and applies the row,
// or none starts and the row is still waiting, so a refused start must not lose work.
TEST_P(StartQueueTest, StartsOneThreadForAnActiveRoot) {
  const QueueCase& c = GetParam();
  Disk("f a.txt");
  Queue("add f a.txt");
  folder->SetStatus(c.status);
  // Created in every case, though asked only in the linked one. Its parent id ties it to the root,
  // whose row must then be the one applied.
  auto* linked = new TSyncFolder();
  linked->ID = 300;
  linked->ParentID = kRootId;
  linked->PCFolder = sandbox.Dir("Elsewhere").string();
  linked->SetStatus(TSyncFolderStatus::sfsAnalyzed);
  sync->List.Add(linked);
  folder->QueueInProcess = c.queueRuns;
  // Used as a gate: the test holds it from the start, and the helper thread blocks on it while
  // keeping csQueue.
  std::mutex release;
  release.lock();
  std::thread holder;
  if (c.queueHeld) {
    std::atomic<bool> held{false};
    holder = std::thread([&] {
      const std::lock_guard queue(folder->csQueue);
      held = true;
      const std::lock_guard wait(release);
    });
    // Waits until csQueue is really taken. Otherwise StartQueue could get there first and start a
    // pass in the case that expects none.
    ASSERT_TRUE(Eventually([&] { return held.load(); }));
  }
  // In the held case this must return without waiting for csQueue, because the holder lets go only
  // after the gate opens on the next line. A blocking lock would hang the test here.
  StartQueue(*(c.linked ? linked : folder));
  // Opened before the join, since the holder cannot end while the gate is shut.
  release.unlock();
  if (holder.joinable()) holder.join();
  if (c.starts) {
    // The calls are read after the thread has gone, so the pass cannot still be adding to them.
    EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
    EXPECT_THAT(calls.Take(), ElementsAre("add a.txt"));
    EXPECT_THAT(Left(), IsEmpty());
  } else {
    EXPECT_EQ(gThreadCount.SyncQueue.load(), 0) << "no pass started";
    EXPECT_THAT(calls.Take(), IsEmpty());
    EXPECT_THAT(Left(), ElementsAre("add a.txt"));
  }
}

// The values after the status are linked, queueRuns, queueHeld and starts. The last two cases keep
// a status that would start a pass, so the flag or the lock alone must be what stops it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartQueueTest,
    ::testing::Values(
        QueueCase{"analyzed root", TSyncFolderStatus::sfsAnalyzed, false, false, false, true},
        QueueCase{"error root", TSyncFolderStatus::sfsError, false, false, false, true},
        QueueCase{"re-analysis asked", TSyncFolderStatus::sfsNewReanalize, false, false, false,
                  true},
        QueueCase{"linked acts on its root", TSyncFolderStatus::sfsAnalyzed, true, false, false,
                  true},
        QueueCase{"new", TSyncFolderStatus::sfsNew, false, false, false, false},
        QueueCase{"analyzing", TSyncFolderStatus::sfsAnalyzing, false, false, false, false},
        QueueCase{"deleted", TSyncFolderStatus::sfsDeleted, false, false, false, false},
        QueueCase{"moving", TSyncFolderStatus::sfsMoving, false, false, false, false},
        QueueCase{"a queue runs", TSyncFolderStatus::sfsAnalyzed, false, true, false, false},
        QueueCase{"queue lock held", TSyncFolderStatus::sfsAnalyzed, false, false, true, false}),
    CaseNamed());

// Sets QueueInProcess by hand instead of running a real pass, which makes the moment of each
// request exact. An end with no request starts nothing, an end after a request starts one pass,
// and the request is then used up.
TEST_F(QueuePassTest, AStartAskedWhileAPassRunsStartsTheNextPassOnceItEnds) {
  Disk("f a.txt");
  Queue("add f a.txt");
  folder->QueueInProcess = true;
  QueuePassEnded(*folder);
  EXPECT_FALSE(folder->QueueInProcess);
  EXPECT_EQ(gThreadCount.SyncQueue.load(), 0) << "nothing asked meanwhile";

  // The monitor's last rows of a file still being written come while the
  // pass that stopped at that file runs.
  folder->QueueInProcess = true;
  // Refused for now because the flag is set, but it must be remembered: without that, a.txt would
  // stay queued until something else asked.
  StartQueue(*folder);
  EXPECT_EQ(gThreadCount.SyncQueue.load(), 0) << "one pass at a time";
  QueuePassEnded(*folder);
  EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
  EXPECT_THAT(calls.Take(), ElementsAre("add a.txt"));

  Disk("f b.txt");
  Queue("add f b.txt");
  // A waiting row is no reason to start by itself. b.txt stays queued because nobody called
  // StartQueue since the last pass.
  QueuePassEnded(*folder);
  EXPECT_EQ(gThreadCount.SyncQueue.load(), 0) << "asked once, started once";
  EXPECT_THAT(Left(), ElementsAre("add b.txt"));
}

// Calls Run directly, past the decision made in StartQueue, so the thread itself has to notice
// that the folder is not ready. This matters when the state changes between the request and the
// start.
TEST_F(QueuePassTest, NoPassWhileTheFolderIsAnalysedOrPaused) {
  Disk("f a.txt");
  Queue("add f a.txt");
  folder->SetStatus(TSyncFolderStatus::sfsAnalyzing);
  TSyncQueueThread::Run(*folder);
  EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
  // Restored before the pause, so that the pause is the one obstacle left for the second run.
  folder->SetStatus(TSyncFolderStatus::sfsAnalyzed);
  Pause(*folder);
  TSyncQueueThread::Run(*folder);
  EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_THAT(Left(), ElementsAre("add a.txt"));
  Resume(*folder);
  // The same row is applied now, which shows that the two refused runs kept it intact.
  Pass();
  EXPECT_THAT(calls.Take(), ElementsAre("add a.txt"));
}

}  // namespace
}  // namespace vexil::test
