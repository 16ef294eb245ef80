/*
 * Tests for the download task functions: which byte ranges are still missing, how a status moves
 * on start and stop, what a save stores or removes, and how locks and transactions behave with
 * several threads. Thread starts go to a recorder instead of a transfer, so a test drives a task
 * by direct calls and then looks at the task, the recorder and the rows read back from the
 * database. Range tests also need segment files on disk, because a stored range counts only as far
 * as its file bears it out. The last fixture talks to the test service instead, for an upload
 * whose held ranges are known there.
 */
#include "model/TransferRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "database/DB.h"
#include "foundation/Globals.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/FakeClock.h"
#include "transfer/ActiveTotals.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/TransferTaskHooks.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using D = TDownloadTaskStatus;
using A = TSyncTaskAction;
using PT = TProcessType;

// The file and segment threads as the task starts them, recorded.
class RecordingThreads : public ITransferTaskHooks {
 public:
  // Returning true tells the caller that the thread started, so StartLoad can succeed although
  // nothing runs.
  bool StartFileThread(TDownloadTask& task, TProcessType, WindowHandle) override {
    files.push_back(task.id);
    return true;
  }
  bool StartSegmentThread(TDownloadTask&, const TSegment& segment, TThread*,
                          const std::string& cookies) override {
    // Range and cookies go into one string, so a test compares both at once, for example "100-199
    // Cookie: a=b".
    segments.push_back(std::to_string(segment.Start) + "-" + std::to_string(segment.Finish) + " " +
                       cookies);
    return true;
  }
  void UpdateTaskWindows() override { ++windowUpdates; }
  void MoveErrorIcon(const std::string& from, const std::string& to) override {
    icons.push_back(from + ">" + to);
  }
  void SyncItemOutcome(TSyncTask&, TSyncItemOutcome, const std::exception&, bool) override {}
  void RemoveFromActiveLists(TDownloadTask&) override {}
  // These vectors have no lock, unlike the atomic counter below, so a test must not reach their
  // hooks from several threads at once.
  std::vector<std::int64_t> files;
  std::vector<std::string> segments;
  std::vector<std::string> icons;
  std::atomic<int> windowUpdates{0};
};

class DownloadTaskTest : public TaskTest<RecordingThreads> {
 protected:
  // Builds the task in memory only. A test that needs a row uses AddTask or calls Save itself.
  static TOwnedRef<TDownloadTask> NewTask(std::int64_t id, A action, std::int64_t size = 400) {
    TOwnedRef<TDownloadTask> task(new TDownloadTask);
    task->id = id;
    task->name = "f" + std::to_string(id);
    task->Action = action;
    task->FileSize = size;
    return task;
  }
  // A started range of task 7 with a segment file of `present` bytes (-1: none).
  void HeldRange(std::int64_t start, std::int64_t finish, std::int64_t present) {
    TSegment range;
    range.DTask_Id = 7;
    range.Start = start;
    range.Finish = finish;
    // A failed ASSERT leaves only this helper, not the calling test, which would then go on
    // without the segment file.
    ASSERT_TRUE(Save(range, PT::ptSync));
    if (present >= 0) WriteSegmentFile(range, present);
  }
  // GetFileName(false) keeps the name it first builds inside the segment, which is why the range
  // is not const. Task id, Start and Finish must be set before the first call.
  fs::path SegmentPath(TSegment& range) {
    return fs::path(desktop->Path.tempDir) / ".crvx" / range.GetFileName(false);
  }
  void WriteSegmentFile(TSegment& range, std::int64_t size) {
    fs::create_directories(SegmentPath(range).parent_path());
    // The temporary stream closes at the end of this statement, so the full size is on disk before
    // the code under test looks at it.
    std::ofstream(SegmentPath(range)) << std::string(static_cast<std::size_t>(size), 'x');
  }
  // Bounds are inclusive and the list order is kept, so a whole file of 400 bytes reads "0-399".
  static std::vector<std::string> Missing(const TDownloadTask& task) {
    std::vector<std::string> ranges;
    for (int i = 0; i < task.SegmentsNO.Count(); ++i) {
      const TSegment* s = task.SegmentsNO.GetItems(i);
      ranges.push_back(std::to_string(s->Start) + "-" + std::to_string(s->Finish));
    }
    return ranges;
  }

  // Borrowed: the base fixture's hooks keeps ownership, and the base is constructed before this
  // member is set.
  RecordingThreads* threads = hooks.get();
};

TEST(SegmentTest, TheFileNameIsTheTaskIdAndTheMD5OfItsRange) {
  TSegment range;
  // Start is left unset, and the expected hash input "123_0-999" shows that it defaults to 0.
  range.DTask_Id = 123;
  range.Finish = 999;
  const std::string name = range.GetFileName(false);
  EXPECT_EQ(name, "123" + TMyProc::GetStringMD5("123_0-999"));
  EXPECT_EQ(name.size(), 3u + 32u);
  // The name does not follow a changed range by itself. Code that alters a range after its name
  // was built must pass true to get the new one.
  range.Finish = 5;
  EXPECT_EQ(range.GetFileName(false), name);  // kept until regenerated
  EXPECT_EQ(range.GetFileName(true), "123" + TMyProc::GetStringMD5("123_0-5"));
}

TEST_F(DownloadTaskTest, TheMissingRangesFollowFromTheHeldRangesAndTheirSegmentFiles) {
  struct Case {
    const char* what;
    std::int64_t size;
    std::vector<std::array<std::int64_t, 3>> held;  // start, finish, bytes in its file
    std::int64_t loadSize;
    std::vector<std::string> missing;
  };
  // In the case of two complete ranges, 0-99 and 200-299 are held with 100 bytes each, so 200
  // bytes are loaded and the gaps are 100-199 and 300-399. With a short file, 40 of 100 bytes, the
  // range is listed whole and its 40 bytes are not in LoadSize. It also stays apart from the gap
  // behind it, so 100-199 and 200-399 are not joined.
  const std::vector<Case> cases{
      {"an empty file", 0, {}, 0, {}},
      {"nothing held", 400, {}, 0, {"0-399"}},
      {"two complete ranges", 400, {{0, 99, 100}, {200, 299, 100}}, 200, {"100-199", "300-399"}},
      {"a short segment file goes on",
       400,
       {{0, 99, 100}, {100, 199, 40}},
       100,
       {"100-199", "200-399"}},
      {"a missing segment file", 400, {{0, 99, -1}}, 0, {"0-99", "100-399"}},
      {"a range whose end is below its start", 400, {{300, 10, 0}}, 0, {"0-399"}},
      {"held out of order", 400, {{200, 399, 200}, {0, 199, 200}}, 400, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share task 7, so the rows of the case before must go first.
    GlobalDB()->DeleteSegmentsOk(7);
    // Ranges are stored in table order. The last case stores 200-399 before 0-199 and still
    // expects no gap, so the result must not depend on the order of saving.
    for (const auto& [start, finish, present] : c.held) HeldRange(start, finish, present);
    auto task = NewTask(7, A::staDownload, c.size);
    GetSegmentsNO(*task, PT::ptSync, false);
    GetSegmentsNO(*task, PT::ptSync, false);  // a second run counts the same bytes
    EXPECT_EQ(task->LoadSize, c.loadSize);
    EXPECT_EQ(Missing(*task), c.missing);
    EXPECT_EQ(task->SegmentsOK, nullptr);
    for (int i = 0; i < task->SegmentsNO.Count(); ++i) {
      // The task id is part of the segment file name, so a missing range without it would be
      // written under the wrong name.
      EXPECT_EQ(task->SegmentsNO.GetItems(i)->DTask_Id, 7);
    }
    // File names depend only on task id and range. A full file for 0-99 left by an earlier case
    // would make that range look held in the case with the missing segment file.
    fs::remove_all(fs::path(desktop->Path.tempDir) / ".crvx");
  }
}

TEST_F(DownloadTaskTest, AShortSegmentFileIsContinuedUnderItsOwnName) {
  HeldRange(0, 99, 30);
  auto task = NewTask(7, A::staDownload, 100);
  GetSegmentsNO(*task, PT::ptSync, false);
  ASSERT_EQ(task->SegmentsNO.Count(), 1);
  TSegment held;
  held.DTask_Id = 7;
  held.Finish = 99;
  // The name is built from the range's start and end. Had the rest been listed as 30-99, it would
  // have got another name and the 30 bytes already on disk would not be continued.
  EXPECT_EQ(task->SegmentsNO.GetItems(0)->GetFileName(false), held.GetFileName(false));
}

TEST_F(DownloadTaskTest, AnUpdateAlwaysMovesTheWholeFileAndATaskOfIdZeroReadsNoRanges) {
  HeldRange(0, 99, 100);
  auto update = NewTask(7, A::staDownload, 400);
  // Range 0-99 is stored with its full 100 bytes, yet under ptUpdate it does not shorten the work:
  // the one missing range is still 0-399.
  GetSegmentsNO(*update, PT::ptUpdate, false);
  EXPECT_EQ(Missing(*update), std::vector<std::string>{"0-399"});

  TSegment other;  // another task's range must not count for task 0
  other.DTask_Id = 9;
  other.Finish = 399;
  ASSERT_TRUE(Save(other, PT::ptSync));
  WriteSegmentFile(other, 400);
  auto unstored = NewTask(0, A::staDownload, 400);
  GetSegmentsNO(*unstored, PT::ptSync, false);
  EXPECT_EQ(Missing(*unstored), std::vector<std::string>{"0-399"});
  // Deleting for id 0 reports success but must not touch stored ranges, so the row of task 9 is
  // still counted afterwards.
  EXPECT_TRUE(DeleteSegmentsOk(*unstored, PT::ptSync));
  EXPECT_EQ(GlobalDB()->GetSegmentsOkCount(9), 1);
}

TEST_F(DownloadTaskTest, TheStatusMachine) {
  struct Case {
    D from;
    bool isFile;
    // Start brings every state in the table to ready except loaded and deleted, which are final.
    // Stop ends an idle or failed task at once with dtsStoped, while a file that is being worked
    // on goes to dtsStoping first.
    D afterStart, afterStop;
  };
  const std::vector<Case> cases{
      {D::dtsReady, true, D::dtsReady, D::dtsStoped},
      {D::dtsError, true, D::dtsReady, D::dtsStoped},
      {D::dtsStoped, true, D::dtsReady, D::dtsStoped},
      {D::dtsLoading, true, D::dtsReady, D::dtsStoping},
      {D::dtsLoading, false, D::dtsReady, D::dtsLoading},  // a folder being created
      {D::dtsCheckingMD5, true, D::dtsReady, D::dtsStoping},
      {D::dtsGettingData, true, D::dtsReady, D::dtsStoping},
      {D::dtsChanging, true, D::dtsReady, D::dtsStoping},
      {D::dtsStoping, true, D::dtsReady, D::dtsStoping},
      {D::dtsLoaded, true, D::dtsLoaded, D::dtsLoaded},
      {D::dtsDeleted, true, D::dtsDeleted, D::dtsDeleted},
  };
  std::int64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.from));
    ++id;
    // The start half uses ids from 1 and the stop half ids from 101, so the rows of the two halves
    // do not collide.
    auto started = AddTask(id, A::staDownload, c.from, c.isFile);
    Start(*started, PT::ptDownload);
    EXPECT_EQ(started->Status, c.afterStart);
    // A loaded or deleted task is left as it was, so there is no saved change to look for.
    if (c.afterStart != D::dtsLoaded && c.afterStart != D::dtsDeleted) {
      EXPECT_EQ(StatusOf(id, c.isFile), c.afterStart);  // saved
    }
    auto stopped = AddTask(100 + id, A::staDownload, c.from, c.isFile);
    Stop(*stopped, PT::ptDownload);
    EXPECT_EQ(stopped->Status, c.afterStop);
  }
}

TEST_F(DownloadTaskTest, StoppedStatesAndTheSilentCheck) {
  auto task = NewTask(1, A::staDownload);
  // Walks the enum by number up to dtsChanging; a value added after that one would not be covered
  // here.
  for (int s = 0; s <= static_cast<int>(D::dtsChanging); ++s) {
    task->Status = static_cast<D>(s);
    const bool stopped = task->Status == D::dtsError || task->Status == D::dtsLoaded ||
                         task->Status == D::dtsStoped || task->Status == D::dtsStoping ||
                         task->Status == D::dtsDeleted || task->Status == D::dtsChanging;
    EXPECT_EQ(GetStopped(*task), stopped) << s;
    // CheckStopped must agree with GetStopped for every value tried: it throws exactly where the
    // other returns true, so a caller can leave its work by exception.
    if (stopped) {
      EXPECT_THROW(CheckStopped(*task), TEmptyException);
    } else {
      EXPECT_NO_THROW(CheckStopped(*task));
    }
  }
}

TEST_F(DownloadTaskTest, ASyncTaskIsCountedOnceAndLeavesTheTotalsWhenStopped) {
  auto task = AddTask(5, A::staUpload, D::dtsStoped);
  task->FileSize = 10;
  Start(*task, PT::ptSync);
  Start(*task, PT::ptSync);  // already ready: counted once
  EXPECT_EQ(ActiveTotals().UCount.load(), 1);
  EXPECT_EQ(ActiveTotals().USummSize.load(), 10);
  EXPECT_EQ(mainWindow->Messages(WM_UPDATE_ACTIVE_STATUS).size(), 2u);

  // The total must move by the difference. From 10 to 25 that is 15; adding the new size outright
  // would give 35.
  SetSize(*task, PT::ptSync, 25);
  EXPECT_EQ(ActiveTotals().USummSize.load(), 25);
  EXPECT_EQ(GlobalDB()->GetSTaskById(0, 5, true)->size, 25);

  // An error does not take the task out of the totals, so the next Start must not add it a second
  // time.
  vexil::SetStatus(*task, PT::ptSync, D::dtsError);
  Start(*task, PT::ptSync);  // a failed task is still counted
  EXPECT_EQ(ActiveTotals().UCount.load(), 1);
  // Stop takes out the current size, 25, and not the 10 the task was counted with, or the total
  // would not return to 0.
  Stop(*task, PT::ptSync);
  EXPECT_EQ(task->Status, D::dtsStoped);
  EXPECT_EQ(ActiveTotals().UCount.load(), 0);
  EXPECT_EQ(ActiveTotals().USummSize.load(), 0);
  EXPECT_GT(threads->windowUpdates.load(), 0);
}

TEST_F(DownloadTaskTest, ASyncStatusChangeWaitsForTheReadersOfTheTaskTable) {
  auto task = AddTask(5, A::staDownload, D::dtsReady);
  std::atomic<bool> done{false};
  // The read lock is held by this thread, so the writer below must block until it is released.
  GlobalDB()->DTaskTable().Lock().Enter(TLockType::ltLockForRead);
  std::thread writer([&] {
    vexil::SetStatus(*task, PT::ptSync, D::dtsLoading);
    done = true;
  });
  // The wait is meant to run out. EXPECT is used because an ASSERT would return with the lock held
  // and the thread still joinable, and destroying a joinable thread ends the process.
  EXPECT_FALSE(WaitUntil([&] { return done.load(); }, std::chrono::milliseconds(200)));
  EXPECT_EQ(StatusOf(5), D::dtsReady);
  // The lock must go before the join, or the join would wait for a writer that waits for this
  // lock.
  GlobalDB()->DTaskTable().Lock().Leave(TLockType::ltLockForRead);
  writer.join();
  EXPECT_EQ(StatusOf(5), D::dtsLoading);
}

TEST_F(DownloadTaskTest, AStatusChangeInsideATransactionAndOneWaitingForItBothGoThrough) {
  // The history pass starts transfers inside its transaction while the
  // scheduler changes another task's status: the scheduler must wait for
  // the transaction without holding the task table meanwhile.
  auto started = AddTask(5, A::staDownload, D::dtsStoped);
  auto picked = AddTask(6, A::staDownload, D::dtsReady);
  const auto db = GlobalDB();
  const auto connection = db->GetConnection(TTableList::tlDTask);
  std::atomic<bool> inTransaction{false}, historyDone{false}, schedulerDone{false};
  std::thread history([&] {
    // An immediate transaction takes the write lock at its start, not at the first write, so the
    // scheduler's change has to wait from here on.
    db->BeginTransaction(TTableList::tlDTask, TSQLBeginTransactionType::btImmediate);
    inTransaction = true;
    // The scheduler's change is waiting for this transaction.
    WaitUntil([&] { return connection->TransactionWaiters() > 0; }, std::chrono::seconds(10));
    // This change needs the task table while the other thread waits for the transaction. If the
    // waiter held the table, each side would wait for the other for good.
    vexil::SetStatus(*started, PT::ptSync, D::dtsReady);
    db->EndTransaction(TTableList::tlDTask);
    historyDone = true;
  });
  // The scheduler starts only once the transaction is open; otherwise its change could finish
  // first and nothing would be contended.
  ASSERT_TRUE(WaitUntil([&] { return inTransaction.load(); }, std::chrono::seconds(10)));
  std::thread scheduler([&] {
    vexil::SetStatus(*picked, PT::ptSync, D::dtsGettingData);
    schedulerDone = true;
  });
  // Twenty seconds outlast the ten that the history thread may spend waiting for a waiter, so
  // running out here points to blocked status changes.
  const bool both =
      WaitUntil([&] { return historyDone && schedulerDone; }, std::chrono::seconds(20));
  if (!both) {
    // Deadlocked: the threads can never be joined.
    history.detach();
    scheduler.detach();
    FAIL() << "the status changes wait for each other";
  }
  history.join();
  scheduler.join();
  EXPECT_EQ(StatusOf(5), D::dtsReady);
  EXPECT_EQ(StatusOf(6), D::dtsGettingData);
}

TEST_F(DownloadTaskTest, SavingAFinishedFileRemovesItsRowsFilesAndEmptiedParent) {
  auto parent = AddTask(50, A::staDownload, D::dtsLoaded, false);
  auto task = AddTask(7, A::staDownload, D::dtsLoading);
  task->parentID = 50;
  // Only the parent column is saved here. The stored link is what later lets the finished file
  // find folder 50.
  ASSERT_TRUE(Save(*task, PT::ptDownload, {TDownloadTaskParam::dtpParentId}));
  HeldRange(0, 99, 100);
  TSegment held;
  held.DTask_Id = 7;
  held.Finish = 99;
  ASSERT_TRUE(fs::exists(SegmentPath(held)));

  task->Status = D::dtsLoaded;
  // Saving the loaded status is what triggers the cleanup: the task's row, its range rows and its
  // segment file go, and then folder 50, which is already loaded and has no other sub-task.
  EXPECT_TRUE(Save(*task, PT::ptDownload, {TDownloadTaskParam::dtpStatus}));
  EXPECT_FALSE(GlobalDB()->GetDTaskById(7, true));
  EXPECT_EQ(GlobalDB()->GetSegmentsOkCount(7), 0);
  EXPECT_FALSE(fs::exists(SegmentPath(held)));
  EXPECT_FALSE(GlobalDB()->GetDTaskById(50, false));
}

TEST_F(DownloadTaskTest, ALoadedFolderWithPendingSubTasksKeepsItsRow) {
  auto folder = AddTask(50, A::staUpload, D::dtsReady, false);
  auto child = NewTask(8, A::staUpload);
  child->parentID = 50;
  child->Status = D::dtsReady;
  // The last argument asks for a new row, since NewTask has stored nothing yet.
  ASSERT_TRUE(Save(*child, PT::ptSync, {}, 0, true));
  folder->Status = D::dtsLoaded;
  // The folder's status is saved as loaded, but child 8 is still ready and points to it, so the
  // row must stay for GetParent to find.
  EXPECT_TRUE(Save(*folder, PT::ptSync, {TDownloadTaskParam::dtpStatus}));
  EXPECT_EQ(StatusOf(50, false), D::dtsLoaded);

  auto subTasks = GetSubTasks(*folder, PT::ptSync);
  ASSERT_TRUE(subTasks);
  ASSERT_EQ(subTasks->Count(), 1);
  EXPECT_EQ(subTasks->GetItems(0)->id, 8);
  EXPECT_EQ(GetParent(*child, PT::ptSync)->id, 50);
}

TEST_F(DownloadTaskTest, AnUpdateIsNeverStoredAndADatabaseErrorIsRaisedAgain) {
  auto update = NewTask(3, A::staDownload);
  // Save reports success under ptUpdate although no row is written, so its result alone does not
  // prove that a task is stored.
  EXPECT_TRUE(Save(*update, PT::ptUpdate, {}, 0, true));
  EXPECT_FALSE(GlobalDB()->GetDTaskById(3, true));

  // The trigger aborts any insert into DTask, which gives the next Save a real database error to
  // handle.
  ASSERT_TRUE(GlobalDB()
                  ->GetConnection(TTableList::tlDTask)
                  ->ExecSQL("CREATE TRIGGER refuse BEFORE INSERT ON DTask BEGIN SELECT "
                            "RAISE(ABORT, 'refused'); END"));
  // The error must reach the caller as an exception and also leave a log entry that names the
  // method.
  EXPECT_THROW(Save(*update, PT::ptSync, {}, 0, true), TDBException);
  EXPECT_GE(CountOf(LogUpToNow(), "TDownloadTask.Save"), 1);
}

TEST_F(DownloadTaskTest, SettersSaveTheirColumnsAndTheSyncedItemFollows) {
  auto task = AddTask(5, A::staDownload, D::dtsError);
  // A size of -1 is ignored and the task keeps the 10 it had.
  SetSize(*task, PT::ptSync, -1);
  EXPECT_EQ(task->FileSize, 10);
  SetURL(*task, PT::ptSync, "http://x/d/5");
  SetUploadId(*task, PT::ptSync, 77);
  SetUpdateFileName(*task, PT::ptSync, "new.txt");
  // Set in memory only. Rename builds the old path from the task itself, hence "/home/a/t5" as the
  // source of the icon move.
  task->directory = "/home/a";
  Rename(*task, PT::ptSync, "/home/b", "g.txt");
  TOwnedRef<TDownloadTask> stored = GlobalDB()->GetDTaskById(5, true);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->URL, "http://x/d/5");
  EXPECT_EQ(stored->UploadId, 77);
  EXPECT_EQ(stored->updateFileName, "new.txt");
  EXPECT_EQ(stored->GetPath(), "/home/b/g.txt");
  EXPECT_EQ(threads->icons, std::vector<std::string>{"/home/a/t5>/home/b/g.txt"});
  // The new URL must also arrive in the synced item that belongs to the task, under directLink.
  EXPECT_EQ(GetSTask(*task)->directLink, "http://x/d/5");
  EXPECT_TRUE(Move(*task, PT::ptSync, "/home/c", 40));
  EXPECT_EQ(GlobalDB()->GetDTaskById(5, true)->parentID, 40);

  auto unstored = NewTask(0, A::staDownload);
  EXPECT_FALSE(GetSTask(*unstored));
}

// The segment threads of one task report their failed attempts at once.
TEST_F(DownloadTaskTest, ErrorTextsSetAtOnceLeaveOneWholeTextStored) {
  auto task = AddTask(6, A::staDownload, D::dtsError);
  std::vector<std::string> texts;
  for (int i = 0; i < 8; ++i)
    texts.push_back("attempt " + std::to_string(i) + std::string(40, 'x'));
  // This local hides the fixture's recorder of the same name. The threads hold references to the
  // task and the texts, so they must be joined before either goes.
  std::vector<std::thread> threads;
  for (const std::string& text : texts) {
    threads.emplace_back([&task, &text] {
      for (int round = 0; round < 20; ++round) SetErrorText(*task, PT::ptSync, text);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string stored = GlobalDB()->GetDTaskById(6, true)->ErrorText;
  // Which of the 8 texts wins is open, but it must be one of them unmixed. The task must hold the
  // same one as the row, so setting the field and saving it have to happen as one step.
  EXPECT_NE(std::find(texts.begin(), texts.end(), stored), texts.end()) << stored;
  EXPECT_EQ(task->ErrorText, stored);
}

TEST_F(DownloadTaskTest, StartLoadRespectsTheThreadCapsAndRefusesFolders) {
  struct Case {
    A action;
    // A pointer to member lets one loop body drive a different counter for each action.
    std::atomic<int> TThreadCount::*counter;
    int cap;
  };
  for (const Case& c : {Case{A::staUpload, &TThreadCount::UploadFile, 60},
                        Case{A::staDownload, &TThreadCount::DownloadFile, 48}}) {
    threads->files.clear();
    auto task = NewTask(4, c.action);
    (gThreadCount.*c.counter) = c.cap;
    // A counter at its cap refuses the start: 60 for uploads, 48 for downloads. One below, at 59
    // or 47, the start goes through.
    EXPECT_FALSE(StartLoad(*task, PT::ptSync, 0));
    (gThreadCount.*c.counter) = c.cap - 1;
    EXPECT_TRUE(StartLoad(*task, PT::ptSync, 0));
    (gThreadCount.*c.counter) = 0;
    // Exactly one entry shows that the refused call never got as far as starting a thread.
    EXPECT_EQ(threads->files, std::vector<std::int64_t>{4});
  }
  auto folder = NewTask(6, A::staUpload);
  folder->isFile = false;
  EXPECT_FALSE(StartLoad(*folder, PT::ptSync, 0));
  EXPECT_GE(CountOf(LogUpToNow(), "Is not file"), 1);

  auto task = NewTask(4, A::staDownload);
  TSegment range;
  range.Start = 100;
  range.Finish = 199;
  // LoadSegment hands range and cookies on to the hook unchanged.
  LoadSegment(*task, range, nullptr, "Cookie: a=b");
  EXPECT_EQ(threads->segments, std::vector<std::string>{"100-199 Cookie: a=b"});
}

TEST_F(DownloadTaskTest, ACopyHasItsOwnLockListsAndServerObject) {
  auto source = NewTask(9, A::staUpload);
  source->URL = "u";
  source->md5 = "abc";
  source->SegmentsNO.Add(new TSegment);
  TOwnedRef<TDownloadTask> copy(source->Clone());
  EXPECT_EQ(copy->id, 9);
  EXPECT_EQ(copy->URL, "u");
  EXPECT_EQ(copy->md5, "abc");
  EXPECT_EQ(copy->Action, A::staUpload);
  // The source has one missing range, but the copy starts with empty lists and has to work out its
  // ranges for itself.
  EXPECT_EQ(copy->SegmentsNO.Count(), 0);
  EXPECT_EQ(copy->SegmentsOK, nullptr);
  EXPECT_NE(&copy->cs, &source->cs);
  source->cs.Enter(TLockType::ltLockForWrite);  // the copy's lock is free
  const IMyWeb web = AcquireMyWeb(*copy);
  source->cs.Leave(TLockType::ltLockForWrite);
  EXPECT_TRUE(web);
  // A task creates its server object once and returns the same one afterwards, while the source
  // gets one of its own.
  EXPECT_EQ(AcquireMyWeb(*copy).GetInstance(), web.GetInstance());
  EXPECT_NE(AcquireMyWeb(*source).GetInstance(), web.GetInstance());
}

TEST_F(DownloadTaskTest, DeleteEmptyFolderRemovesTheChainOfEmptyFolderTasks) {
  auto top = AddTask(1, A::staDownload, D::dtsLoaded, false);
  auto middle = NewTask(2, A::staDownload);
  middle->isFile = false;
  middle->parentID = 1;
  ASSERT_TRUE(Save(*middle, PT::ptDownload, {}, 0, true));
  auto bottom = NewTask(3, A::staDownload);
  bottom->isFile = false;
  bottom->parentID = 2;
  ASSERT_TRUE(Save(*bottom, PT::ptDownload, {}, 0, true));
  auto file = AddTask(4, A::staDownload, D::dtsReady, true);

  // Folder 2 still holds folder 3, so the call refuses and deletes nothing.
  EXPECT_FALSE(DeleteEmptyFolder(2));
  // Removing 3 empties 2, and removing 2 empties 1, so one call at the bottom clears the chain up
  // to the top.
  EXPECT_TRUE(DeleteEmptyFolder(3));
  EXPECT_FALSE(GlobalDB()->GetDTaskById(3, false));
  EXPECT_FALSE(GlobalDB()->GetDTaskById(2, false));
  EXPECT_FALSE(GlobalDB()->GetDTaskById(1, false));
  EXPECT_TRUE(GlobalDB()->GetDTaskById(4, true));
  DeleteEmptyFolder(4);  // only a folder task of that id would go
  EXPECT_TRUE(GlobalDB()->GetDTaskById(4, true));
}

// An upload the service has started takes its held ranges from the service.
class DownloadTaskResumeTest : public ServiceApiTest {
 protected:
  // As a member of the derived class, the database opens after the base's desktop and sandbox
  // exist and closes before they are destroyed.
  UserDatabase database{*desktop, sandbox};
};

TEST_F(DownloadTaskResumeTest, AnUploadTheServiceHoldsNothingOfStartsFromByteZero) {
  const std::int64_t root =
      std::stoll(Service().Admin("/admin/folder", {{"login", login}, {"name", "up"}})["id"]);
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  task->id = -3;
  task->Action = A::staUpload;
  task->FileSize = 400;
  // Opens the upload without sending any bytes. The id it returns must be above 0 for the task to
  // count as started on the service.
  task->UploadId = AcquireMyWeb()->uploadStartFile(root, "a.bin", 400);
  ASSERT_GT(task->UploadId, 0);
  GetSegmentsNO(*task, PT::ptSync, false);
  ASSERT_EQ(task->SegmentsNO.Count(), 1);
  EXPECT_EQ(task->SegmentsNO.GetItems(0)->Start, 0);
  EXPECT_EQ(task->SegmentsNO.GetItems(0)->Finish, 399);
  EXPECT_EQ(task->LoadSize, 0);
  // A range of 0-399 would also come out if nobody had asked, so the single call proves that the
  // answer came from the service.
  EXPECT_EQ(Calls("getResumableInfo"), 1u);
}

}  // namespace
}  // namespace vexil::test
