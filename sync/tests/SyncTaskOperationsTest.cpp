// The item operations over a real sync.db, real files and the stand-in
// service: the hand-over to the transfer engine (its scheduler runs, the
// task operations it calls are recorded), the history records and the
// finished-file reports, renames, moves, restores and MD5s.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "model/LocalProcNames.h"
#include "sync/SyncHistory.h"
#include "sync/SyncTaskOperations.h"
#include "sync/SyncTaskOperationsContent.h"
#include "sync/SyncTaskOperationsHistory.h"
#include "sync/SyncTaskOperationsPlace.h"
#include "sync/SyncTaskRelations.h"
#include "sync/tests/AnalysisTestSupport.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/SyncProcess.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
namespace fs = std::filesystem;
using S = TSyncTaskStatus;
using A = TSyncTaskAction;
using SHA = TSyncHistoryTaskAction;
using DTS = TDownloadTaskStatus;

// The fixture puts a real TSyncProcess on the sync object and a recording host behind it, so a
// test can let the scheduler run and afterwards count what it asked for. A typical test writes
// rows and files, calls one operation and reads the rows again from the database, because the
// objects it holds may be older than what the operation stored.
class ItemOperationsTest : public AnalysisTest {
 protected:
  // The process has to exist before the host is given its raw pointer, and the host has to be
  // complete before it is installed for the whole program. The pointer does not own the process;
  // sync->Process does.
  ItemOperationsTest() {
    sync->Process = std::make_shared<TSyncProcess>();
    host->process = sync->Process.get();
    host->countJobs = false;  // a started task ends the scheduler's run
    SetSyncProcessHost(host);
  }
  // The order matters: the scheduler's run must be over before the host is taken away, since the
  // run calls it. The report threads are ended and waited for as well, because gThreadCount is
  // shared by the whole test program and a thread left over would be counted by the next test.
  ~ItemOperationsTest() override {
    WaitUntil([&] { return !sync->Process->Active(); });
    // The report thread waits for the next report; told to end now, it does
    // so without the controller's wait on the manual clock.
    sync->ActiveThreads.TerminateAllThreads(0);
    WaitUntil([] { return gThreadCount.SyncFinished.load() == 0; });
    SetSyncProcessHost(nullptr);
  }

  // A file below `parent` that is on the disk too.
  TOwnedRef<TSyncTask> LocalFile(std::int64_t id, std::int64_t parent, const std::string& name,
                                 S status, A action, const std::string& content = "data") {
    // The size in the row is taken from the content, so row and disk agree; the default "data"
    // gives 4. The MD5 is left empty.
    auto item =
        File(id, parent, name, "", static_cast<std::int64_t>(content.size()), status, action);
    WriteAt(item->Path(), content);
    return item;
  }
  static void WriteAt(const std::string& path, const std::string& content) {
    // An ofstream does not make missing directories; it would just fail to open, and nothing here
    // checks that. The directories are therefore made first, which also lets a test write
    // docs/sub/b.txt in one call.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // The row is read again, so the answer follows the stored DTask_id and not the one in an object
  // the test still holds. The result is empty when the item's row is gone.
  TOwnedRef<TDownloadTask> TaskOf(std::int64_t id, bool isFile) {
    const auto item = Read(id, isFile);
    return item ? GetDTask(*item) : TOwnedRef<TDownloadTask>();
  }
  // A query that yields no list gives -1, so it can't pass for a table without transfers in the
  // tests that expect 0.
  static int TransferCount() {
    const auto all = GlobalDB()->GetDTasksEx(0, {}, 0, {}, false, A::staNone, -1, false);
    return all ? all->Count() : -1;
  }
  // A stored transfer of the item in that state, the item pointing to it.
  void GiveTransfer(TSyncTask& item, DTS status) {
    TOwnedRef<TDownloadTask> task(new TDownloadTask);
    // This is the id rule the operations follow too: an upload gets a fresh local id, any other
    // transfer carries the id of its item. A download of item 100013 is therefore transfer 100013.
    task->id = item.Action == A::staUpload ? sync->List.getNextCurLocalID() : item.id;
    task->name = item.name;
    task->directory = item.directory;
    task->Action = item.Action;
    task->isFile = item.isFile;
    task->Status = status;
    // The transfer is stored before the item points to it, so DTask_id never names a row that does
    // not exist. ASSERT_TRUE returns from the function it stands in, which is why this helper
    // returns void.
    ASSERT_TRUE(Save(*task, TProcessType::ptSync, {}, 0, true));
    item.DTask_id = task->id;
    ASSERT_TRUE(item.Save({TSyncTaskParam::stpDTaskId}));
  }

  // Member initializers run before the constructor's body, so the host is there when the body sets
  // it up.
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
};

// ---- Synchronize ----

TEST_F(ItemOperationsTest, AnUploadBelowAFolderTheServerDoesNotKnowYetWaitsForIt) {
  // The negative id marks a folder the server has given no id yet. An upload below it would have
  // no parent to go to, so the call reports success but makes no transfer and leaves DTask_id at
  // 0.
  Folder(-7, rootId, "fresh", S::stsNew);
  const auto file = LocalFile(-8, -7, "a.txt", S::stsNew, A::staUpload);
  EXPECT_TRUE(Synchronize(*file, -1, false));
  EXPECT_EQ(Read(-8, true)->DTask_id, 0);
  EXPECT_EQ(TransferCount(), 0);
}

TEST_F(ItemOperationsTest, APendingReadyTransferGetsTheIdleProcessStartedAndNothingNew) {
  const auto file = LocalFile(100005, rootId, "a.txt", S::stsUpdated, A::staUpload);
  GiveTransfer(*file, DTS::dtsReady);
  const std::int64_t taskId = file->DTask_id;
  // Storing a ready transfer does not start anything by itself. The idle state is checked first,
  // so that the start seen below can only come from Synchronize.
  ASSERT_FALSE(sync->Process->Active());
  // The answer is false because no new transfer was made, although the call did have an effect:
  // the process was started for the one that was waiting. The start is recorded from the
  // scheduler's run, so the next line has to wait for it.
  EXPECT_FALSE(Synchronize(*file, -1, false));
  EXPECT_TRUE(WaitUntil([&] { return host->CountOf("start " + std::to_string(taskId)) == 1; }));
  EXPECT_EQ(TransferCount(), 1);
  EXPECT_EQ(Read(100005, true)->DTask_id, taskId);
}

// Both versions survive a conflict: the local content moves to a file with a new name, and the
// item itself keeps its id and name for the server's version. The row starts with no action and
// ends with a download.
TEST_F(ItemOperationsTest, AConflictedFileKeepsALocalCopyAndFetchesTheServersVersion) {
  const auto file = LocalFile(100005, rootId, "report.txt", S::stsConflicted, A::staNone, "mine");
  EXPECT_TRUE(Synchronize(*file, -1, false));
  std::vector<std::string> copies;
  for (const auto& entry : fs::directory_iterator(rootPath)) {
    const std::string name = entry.path().filename().string();
    // The original name and names starting with a dot are passed over, so what remains is the set
    // of copies. ElementsAre with one matcher then also proves that exactly one copy was made.
    if (name != "report.txt" && !name.starts_with(".")) copies.push_back(name);
  }
  // "desk" is the name of this computer in the tests. Only the start and the end of the name are
  // checked, so the text between "desk " and ").txt" is left open.
  ASSERT_THAT(copies, ElementsAre(StartsWith("report (conflicted by desk ")));
  EXPECT_TRUE(copies[0].ends_with(").txt")) << copies[0];
  std::ifstream copy(fs::path(rootPath) / copies[0]);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "mine");
  const auto task = TaskOf(100005, true);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->Action, A::staDownload);
  EXPECT_EQ(task->name, "report.txt");
  EXPECT_EQ(task->id, 100005);
  EXPECT_EQ(Read(100005, true)->Action, A::staDownload);
}

TEST_F(ItemOperationsTest, ANewFolderBecomesATransferFromAnAnalysisOrWhenNewOnTheSite) {
  struct Case {
    A action;
    bool fromAnalysis;
    bool task;
  };
  // Only the first row stays without a transfer: a folder to be uploaded, outside an analysis. The
  // same folder within an analysis gets one, and a folder to be downloaded gets one either way.
  const Case cases[] = {{A::staUpload, false, false},
                        {A::staUpload, true, true},
                        {A::staDownload, false, true},
                        {A::staDownload, true, true}};
  std::int64_t id = 100020;
  for (const Case& c : cases) {
    // Each case has its own folder, 100021 to 100024, so no case finds a transfer an earlier one
    // made. Synchronize answers true in all four, which is why the stored DTask_id is what tells
    // them apart.
    ++id;
    SCOPED_TRACE(std::to_string(id));
    const auto folderItem = Folder(id, rootId, "f" + std::to_string(id), S::stsNew);
    folderItem->Action = c.action;
    ASSERT_TRUE(folderItem->Save({TSyncTaskParam::stpAction}));
    EXPECT_TRUE(Synchronize(*folderItem, -1, c.fromAnalysis));
    EXPECT_EQ(Read(id, false)->DTask_id != 0, c.task);
  }
}

TEST_F(ItemOperationsTest, TheRootHandsEveryPendingItemBelowItButTheStoppedOnes) {
  const auto dir = Folder(100010, rootId, "docs", S::stsUpdated);
  LocalFile(-11, 100010, "new.txt", S::stsNew, A::staUpload);
  LocalFile(100012, 100010, "changed.txt", S::stsUpdated, A::staUpload);
  const auto stopped = LocalFile(-13, 100010, "stopped.txt", S::stsNew, A::staUpload);
  // The stop is set in the object and then saved as a single column. The root's run works from the
  // stored rows and would otherwise still hand this file over.
  stopped->stopType = TSyncStopType::sstManually;
  ASSERT_TRUE(stopped->Save({TSyncTaskParam::stpStopType}));
  LocalFile(100014, 100010, "synced.txt", S::stsSynced, A::staNone);
  // File writes only the row: a download has nothing on the disk yet.
  File(100015, rootId, "remote.txt", "ab", 2, S::stsNew, A::staDownload);
  EXPECT_TRUE(Synchronize(*Root(), -1, true));
  EXPECT_NE(Read(-11, true)->DTask_id, 0);
  EXPECT_NE(Read(100012, true)->DTask_id, 0);
  EXPECT_NE(Read(100015, true)->DTask_id, 0);
  EXPECT_EQ(Read(-13, true)->DTask_id, 0);
  EXPECT_EQ(Read(100014, true)->DTask_id, 0);
  // The level counts the folders between the start and the item. From the root, new.txt lies in
  // docs and gets 1, while remote.txt lies directly in the root and gets 0.
  EXPECT_EQ(TaskOf(-11, true)->subLevel, 1) << "counted below the starting folder";
  EXPECT_EQ(TaskOf(100015, true)->subLevel, 0);
  EXPECT_FALSE(folder->startSyncActive) << "cleared when the call ends";
}

// startSyncActive guards the root's run. A call that finds it set returns false, hands over
// nothing and must leave the flag alone, because clearing it would let a third run in while the
// first is still working. Once the flag is down, the same call does the work.
TEST_F(ItemOperationsTest, ASecondSynchronizationOfTheRootWhileOneRunsDoesNothing) {
  LocalFile(-11, rootId, "new.txt", S::stsNew, A::staUpload);
  folder->startSyncActive = true;  // another synchronization is on its way
  EXPECT_FALSE(Synchronize(*Root(), -1, false));
  EXPECT_EQ(Read(-11, true)->DTask_id, 0);
  EXPECT_TRUE(folder->startSyncActive) << "the running one clears it";
  folder->startSyncActive = false;
  EXPECT_TRUE(Synchronize(*Root(), -1, false));
  EXPECT_NE(Read(-11, true)->DTask_id, 0);
}

TEST_F(ItemOperationsTest, StartSyncReadsTheRowAgainSoThatADeletedItemIsLeftAlone) {
  const auto kept = LocalFile(-11, rootId, "kept.txt", S::stsNew, A::staUpload);
  const auto gone = LocalFile(-12, rootId, "gone.txt", S::stsNew, A::staUpload);
  // Only the row goes; the object `gone` still describes a pending upload. If StartSync trusted
  // the object it was given, a second transfer would appear and the final count would be 2 instead
  // of 1.
  GlobalDB()->DeleteSTask(-12, true, 0);
  StartSync(*gone, false);
  // The first thread must be over before the second is started, otherwise the count at the end
  // could be taken before the deleted item's thread had its chance to make a transfer.
  ASSERT_TRUE(WaitUntil([] { return gThreadCount.StartSync.load() == 0; }));
  StartSync(*kept, false);
  EXPECT_TRUE(WaitUntil([&] { return Read(-11, true)->DTask_id != 0; }));
  ASSERT_TRUE(WaitUntil([] { return gThreadCount.StartSync.load() == 0; }));
  EXPECT_EQ(TransferCount(), 1);
}

// ---- AddAsDTask ----

TEST_F(ItemOperationsTest, ATransferTakesItsIdAndTargetFromTheItem) {
  const auto upload = LocalFile(-11, rootId, "new.txt", S::stsNew, A::staUpload);
  const auto update = LocalFile(100012, rootId, "changed.txt", S::stsUpdated, A::staUpload);
  const auto download = File(100013, rootId, "remote.txt", "ab", 2, S::stsNew, A::staDownload);
  // The link is set in the object and not saved by the test, so the URL found in the transfer
  // below shows that AddAsDTask works from the item it is handed.
  download->directLink = "http://127.0.0.1/d/13";
  const std::string target = sandbox.Dir("elsewhere").string() + "/paper.pdf";
  WriteAt(target, "pdf content");
  // The row claims 100 bytes, but the shortcut's target holds "pdf content", which is 11. The two
  // numbers differ so that the check on FileSize shows which one was used.
  const auto link = File(-14, rootId, "paper.lnk", "", 100, S::stsNew, A::staUpload);
  link->shortcutTarget = target;
  ASSERT_TRUE(link->Save({TSyncTaskParam::stpShortcutTarget}));

  for (TSyncTask* item : {upload.get(), update.get(), download.get(), link.get()}) {
    EXPECT_TRUE(AddAsDTask(*item, 2)) << item->name;
  }
  const auto up = TaskOf(-11, true);
  ASSERT_TRUE(up);
  // A new upload gets a local, negative id and an updateFileId of 0, as there is no server file to
  // replace. The update of 100012 carries that id in updateFileId, and the download uses the
  // item's id as its own.
  EXPECT_LT(up->id, 0);
  EXPECT_EQ(up->updateFileId, 0);
  EXPECT_EQ(up->subLevel, 2);
  EXPECT_EQ(up->parentID, rootId);
  EXPECT_EQ(TaskOf(100012, true)->updateFileId, 100012);
  const auto down = TaskOf(100013, true);
  EXPECT_EQ(down->id, 100013);
  EXPECT_EQ(down->URL, "http://127.0.0.1/d/13");
  EXPECT_EQ(down->FileSize, 2);
  const auto linked = TaskOf(-14, true);
  // For a shortcut, the transfer names the target: name and directory are those of paper.pdf, not
  // of paper.lnk, and the size is read from the target.
  EXPECT_EQ(linked->name, "paper.pdf");
  EXPECT_EQ(linked->directory, fs::path(target).parent_path().string());
  EXPECT_EQ(linked->updateFileName, "paper.pdf");
  EXPECT_EQ(linked->FileSize, 11) << "the target's size";
}

TEST_F(ItemOperationsTest, TheOldTransferGivesWayToTheNewOneWhichIsStarted) {
  const auto file = LocalFile(100012, rootId, "changed.txt", S::stsUpdated, A::staUpload);
  GiveTransfer(*file, DTS::dtsError);
  // The old id is kept aside because the item's row will point to the new transfer afterwards. The
  // upload's new local id differs from it, and the count of 1 shows a replacement, not an
  // addition.
  const std::int64_t old = file->DTask_id;
  EXPECT_TRUE(AddAsDTask(*file, -1));
  EXPECT_FALSE(GlobalDB()->GetDTaskById(old, true));
  const auto task = TaskOf(100012, true);
  ASSERT_TRUE(task);
  EXPECT_NE(task->id, old);
  EXPECT_TRUE(WaitUntil([&] { return host->CountOf("start " + std::to_string(task->id)) == 1; }))
      << "made ready and the scheduler started";
  EXPECT_EQ(TransferCount(), 1);
}

// Three reasons for having nothing to send: no file on the disk, no row any more, and a stopped
// item. Each returns true, so a caller can't take true as proof that a transfer exists; it has to
// look at DTask_id.
TEST_F(ItemOperationsTest, NothingToTransferStillSucceeds) {
  const auto vanished = File(-11, rootId, "vanished.txt", "", 3, S::stsNew, A::staUpload);
  const auto deleted = LocalFile(-12, rootId, "deleted.txt", S::stsNew, A::staUpload);
  GlobalDB()->DeleteSTask(-12, true, 0);
  const auto stopped = LocalFile(-13, rootId, "stopped.txt", S::stsNew, A::staUpload);
  stopped->stopType = TSyncStopType::sstError;
  ASSERT_TRUE(stopped->Save({TSyncTaskParam::stpStopType}));
  for (TSyncTask* item : {vanished.get(), deleted.get(), stopped.get()}) {
    EXPECT_TRUE(AddAsDTask(*item, -1)) << item->name;
  }
  EXPECT_EQ(TransferCount(), 0);
}

TEST_F(ItemOperationsTest, ATransferThatCannotBeStoredIsLoggedAndStillSucceeds) {
  const auto file = LocalFile(-11, rootId, "new.txt", S::stsNew, A::staUpload);
  // The trigger makes SQLite abort each insert into DTask with the message "disk full", while
  // reading from the table still works. The text is then looked for in the log. The item's
  // DTask_id must stay 0, or it would point to a transfer that was never stored.
  ASSERT_TRUE(GlobalDB()
                  ->GetConnection(TTableList::tlDTask)
                  ->ExecSQL("CREATE TRIGGER refuse BEFORE INSERT ON DTask BEGIN SELECT "
                            "RAISE(ABORT, 'disk full'); END"));
  EXPECT_TRUE(AddAsDTask(*file, -1));
  EXPECT_EQ(Read(-11, true)->DTask_id, 0);
  EXPECT_EQ(TransferCount(), 0);
  EXPECT_TRUE(Contains(WaitForText("disk full"), "disk full"));
}

// ---- History and finished-file reports ----

class HistoryOperationsTest : public ItemOperationsTest {
 protected:
  // New records are appended, so the last entry is the latest one. An empty history gives nullptr,
  // which lets a test tell "no record" from an old record.
  TSyncHistoryTask* Last() {
    const auto history = SyncHistory();
    return history->Tasks.Count() == 0 ? nullptr
                                       : history->Tasks.GetItems(history->Tasks.Count() - 1);
  }
  // A synced file the service has.
  TOwnedRef<TSyncTask> ServiceFile(const std::string& name) {
    // The service assigns the id and the row takes it over, so a report about the row reaches a
    // file the service knows. The size of 4 is that of the default content "data".
    const std::int64_t id = Service().CreateFile(login, rootId, name, 4, "");
    return LocalFile(id, rootId, name, S::stsSynced, A::staNone);
  }
  std::shared_ptr<TSyncFinishedSlot> Slot() { return sync->SyncFinishedThrd; }
  bool ReportsDone() {
    // The report thread works on the same list, so it is read under the slot's lock. A report that
    // failed stays in the list until it is tried again, so an empty list means that nothing is
    // still due.
    const std::lock_guard guard(Slot()->lock);
    return Slot()->FileIDList.empty();
  }
};

TEST_F(HistoryOperationsTest, TheRecordNamesTheComputerThatMadeTheChange) {
  const auto file = File(100005, rootId, "a.txt", "ab", 2);
  file->directLink = "http://127.0.0.1/d/5";
  // An empty name stands for this computer and "other" for the web account. Otherwise the part
  // before "||" is taken, so "laptop||0123abcd" gives "laptop", and a name without that separator
  // is used whole.
  const std::pair<std::string, std::string> cases[] = {
      {"", "desk"}, {"other", "Web account"}, {"laptop||0123abcd", "laptop"}, {"plain", "plain"}};
  for (const auto& [given, recorded] : cases) {
    AddAsSHTask(*file, SHA::shtaUploaded, TSyncQueueSource::sqsSite, "", given);
    ASSERT_NE(Last(), nullptr);
    EXPECT_EQ(Last()->computerName, recorded) << given;
  }
  EXPECT_EQ(Last()->url, "http://127.0.0.1/d/5");
  EXPECT_EQ(Last()->size, 2);
  EXPECT_EQ(SyncHistory()->Count(), 4) << "each record stored";
}

TEST_F(HistoryOperationsTest, TheActionDecidesTheTimeAndTheKeptText) {
  const auto file = File(100005, rootId, "a.txt", "ab", 2);
  struct Case {
    SHA action;
    bool finished;
    bool keepsText;
  };
  // The two expectations are independent: shtaAdded is finished at once but drops the text, while
  // the old name's rename, the move and the update are finished and keep it. The upload and the
  // new name's rename get neither. Each case passes the same text, so an empty optionalStr means
  // it was dropped.
  const Case cases[] = {{SHA::shtaAdded, true, false},     {SHA::shtaRenamedOld, true, true},
                        {SHA::shtaMoved, true, true},      {SHA::shtaUpdated, true, true},
                        {SHA::shtaUploaded, false, false}, {SHA::shtaRenamedNew, false, false}};
  for (const Case& c : cases) {
    AddAsSHTask(*file, c.action, TSyncQueueSource::sqsLocal, "old/a.txt", "");
    ASSERT_NE(Last(), nullptr);
    EXPECT_EQ(Last()->Action, c.action);
    EXPECT_EQ(Last()->TimeFinish != 0, c.finished) << static_cast<int>(c.action);
    EXPECT_EQ(Last()->optionalStr, c.keepsText ? "old/a.txt" : "") << static_cast<int>(c.action);
  }
}

TEST_F(HistoryOperationsTest, StoppedItemsAndLocalNewItemsButTheirAdditionLeaveNoRecord) {
  const auto stopped = File(100005, rootId, "stopped.txt", "ab", 2);
  stopped->stopType = TSyncStopType::sstManually;
  // The stop outweighs the action: even an addition, which is recorded for the new local file
  // below, leaves nothing here.
  AddAsSHTask(*stopped, SHA::shtaAdded, TSyncQueueSource::sqsLocal, "", "");
  const auto fresh = File(-6, rootId, "fresh.txt", "", 2, S::stsNew, A::staUpload);
  AddAsSHTask(*fresh, SHA::shtaUpdated, TSyncQueueSource::sqsLocal, "", "");
  EXPECT_EQ(Last(), nullptr);
  AddAsSHTask(*fresh, SHA::shtaAdded, TSyncQueueSource::sqsLocal, "", "");
  ASSERT_NE(Last(), nullptr);
  EXPECT_EQ(Last()->name, "fresh.txt");
  EXPECT_EQ(Calls("syncFinished"), 0u) << "a file the server does not know is not reported";
}

TEST_F(HistoryOperationsTest, FinishedFilesAreReportedOneByOneButTransfersAreNot) {
  const auto a = ServiceFile("a.txt");
  const auto b = ServiceFile("b.txt");
  const auto c = ServiceFile("c.txt");
  AddAsSHTask(*a, SHA::shtaUpdated, TSyncQueueSource::sqsLocal, "", "");
  AddAsSHTask(*b, SHA::shtaRenamedOld, TSyncQueueSource::sqsLocal, "old.txt", "");
  AddAsSHTask(*c, SHA::shtaAdded, TSyncQueueSource::sqsSite, "", "");
  AddAsSHTask(*a, SHA::shtaUploaded, TSyncQueueSource::sqsLocal, "", "");
  // Both conditions are needed: the count alone could be reached while a report is still in the
  // list. Four records are made but three reports are sent, as shtaUploaded sends none.
  EXPECT_TRUE(WaitUntil([&] { return ReportsDone() && Calls("syncFinished") == 3; }));
  EXPECT_EQ(Calls("syncFinished"), 3u);
  EXPECT_EQ(gThreadCount.SyncFinished.load(), 1) << "one thread, waiting for the next report";
}

TEST_F(HistoryOperationsTest, AReportTheServiceRefusesForGoodIsDroppedAndTheNextOneGoesOut) {
  const auto gone = ServiceFile("gone.txt");
  const auto next = ServiceFile("next.txt");
  // The fault is used up by the first call. The total of 2 is then the refused report plus the one
  // for next.txt; a repeat of the refused one would make it 3.
  Service().ScriptFault("syncFinished", "fault", 1, "File not found");
  StartSyncFinished(*gone);
  StartSyncFinished(*next);
  EXPECT_TRUE(WaitUntil([&] { return ReportsDone() && Calls("syncFinished") == 2; }));
  EXPECT_EQ(Calls("syncFinished"), 2u) << "the refused one is not asked again";
  EXPECT_THAT(WaitForText("File not found"),
              ::testing::Contains(HasSubstr("TMyWebJax.syncFinished")));
}

TEST_F(HistoryOperationsTest, AFailedReportIsTriedAgainAfterTenSecondsNotAtOnce) {
  using namespace std::chrono_literals;
  const auto file = ServiceFile("a.txt");
  // Every attempt of the first call fails (the call itself waits between
  // its attempts), so it answers false.
  Service().ScriptFault("syncFinished", "http500", 5);
  StartSyncFinished(*file);
  ASSERT_TRUE(WaitUntil([&] {
    // Waits run on the manual clock, so nothing goes on until the test moves it. The second loop
    // uses steps of 100 ms to measure the pause more finely.
    clock.Advance(1s);
    return Calls("syncFinished") == 5;
  }));
  const auto failed = Clock().SteadyNow();
  ASSERT_TRUE(WaitUntil([&] {
    clock.Advance(100ms);
    return ReportsDone();
  }));
  // The first loop may have moved the clock on by one step after the fifth call.
  EXPECT_GE(Clock().SteadyNow() - failed, 9s);
  EXPECT_EQ(Calls("syncFinished"), 6u);
}

// ---- Rename and move ----

TEST_F(ItemOperationsTest, ARenamedFolderTakesEveryDescendantAndTransferAlong) {
  // The tree has two depths, docs/sub/deep.txt and docs/top.txt, so that the new path must reach
  // rows that are not direct children. For deep.txt only the docs part changes and "/sub" stays.
  const auto docs = Folder(100010, rootId, "docs");
  Folder(100011, 100010, "sub");
  const auto deep = LocalFile(100012, 100011, "deep.txt", S::stsUpdated, A::staUpload);
  GiveTransfer(*deep, DTS::dtsStoped);
  const auto top = LocalFile(100013, 100010, "top.txt", S::stsUpdated, A::staUpload);
  GiveTransfer(*top, DTS::dtsStoped);
  // The directory passed is the unchanged parent and only the name is new. The item's own row gets
  // the name, while the rows and transfers below it get a new directory and keep their names.
  EXPECT_TRUE(Rename(*docs, rootPath, "papers"));
  const std::string papers = rootPath + "/papers";
  EXPECT_EQ(Read(100010, false)->name, "papers");
  EXPECT_EQ(Read(100011, false)->directory, papers);
  EXPECT_EQ(Read(100012, true)->directory, papers + "/sub");
  EXPECT_EQ(Read(100013, true)->directory, papers);
  EXPECT_EQ(TaskOf(100012, true)->directory, papers + "/sub");
  EXPECT_EQ(TaskOf(100013, true)->directory, papers);
  EXPECT_EQ(TaskOf(100013, true)->name, "top.txt");
}

TEST_F(ItemOperationsTest, AMovedItemTakesItsNewParentAndItsTransferFollows) {
  Folder(100010, rootId, "from");
  Folder(100020, rootId, "to");
  const auto file = LocalFile(100012, 100010, "a.txt", S::stsUpdated, A::staUpload);
  GiveTransfer(*file, DTS::dtsStoped);
  const auto dir = Folder(100011, 100010, "inner");
  LocalFile(100014, 100011, "b.txt", S::stsSynced, A::staNone);
  const std::string to = rootPath + "/to";

  // A move can rename at the same time: parent, directory and name change in one call, and the
  // transfer follows to the new directory and parent.
  EXPECT_TRUE(Move(*file, to, 100020, "renamed.txt"));
  const auto moved = Read(100012, true);
  EXPECT_EQ(moved->parentId, 100020);
  EXPECT_EQ(moved->directory, to);
  EXPECT_EQ(moved->name, "renamed.txt");
  EXPECT_EQ(TaskOf(100012, true)->directory, to);
  EXPECT_EQ(TaskOf(100012, true)->parentID, 100020);

  // An empty name keeps the old one. The folder becomes to/inner, and b.txt below it gets that
  // directory without being moved itself.
  EXPECT_TRUE(Move(*dir, to, 100020, ""));
  EXPECT_EQ(Read(100011, false)->name, "inner");
  EXPECT_EQ(Read(100014, true)->directory, to + "/inner");
}

// ---- Restore ----

TEST_F(ItemOperationsTest, RestoringAnItemTheServerNeverKnewAsksNothing) {
  // The item is built by hand and never stored or given an id, so there is nothing the server
  // could be asked to restore. The call still counts as a success.
  TOwnedRef<TSyncTask> fresh(new TSyncTask);
  fresh->name = "fresh.txt";
  fresh->SFolder_id = rootId;
  EXPECT_TRUE(RestoreOnServer(*fresh));
  EXPECT_EQ(Calls("restoreFile") + Calls("restoreFolders"), 0u);
}

TEST_F(ItemOperationsTest, AnItemInTheRecycleBinIsRestoredThere) {
  const std::int64_t id = Service().CreateFile(login, rootId, "a.txt", 4, "");
  // The file is created and then deleted on the service, which leaves it in the recycle bin under
  // the same id. That id is what the restore asks for, and success turns the row from updated to
  // synced.
  ASSERT_TRUE(AcquireMyWeb()->deleteFile(id));
  const auto file = LocalFile(id, rootId, "a.txt", S::stsUpdated, A::staNone);
  EXPECT_TRUE(RestoreOnServer(*file));
  EXPECT_EQ(Calls("restoreFile"), 1u);
  EXPECT_EQ(Read(id, true)->Status, S::stsSynced);
}

TEST_F(ItemOperationsTest, AnItemTheServerCannotRestoreIsUploadedAgainAsANewItem) {
  const auto dir = Folder(900001, rootId, "lost");
  LocalFile(900002, 900001, "inside.txt", S::stsSynced, A::staNone);
  fs::create_directories(rootPath + "/lost");
  // The service never had folder 900001, so its restore fails and the call returns false. The old
  // rows are then useless: they are removed with the descendants, the object's id is set to 0, and
  // the folder is queued as a new local item.
  EXPECT_FALSE(RestoreOnServer(*dir));
  EXPECT_EQ(Calls("restoreFolders"), 1u);
  EXPECT_FALSE(Read(900001, false));
  EXPECT_FALSE(Read(900002, true)) << "its descendants' rows went too";
  EXPECT_EQ(dir->id, 0);
  EXPECT_THAT(calls.Peek(), ::testing::Contains("add local lost new"));
}

// ---- Content and MD5 ----

TEST_F(ItemOperationsTest, TheMd5OfTheLocalFileIsStoredInOrOutOfAThread) {
  const auto now = LocalFile(100005, rootId, "now.txt", S::stsSynced, A::staNone, "one");
  const auto later = LocalFile(100006, rootId, "later.txt", S::stsSynced, A::staNone, "two");
  GetMD5(*now, false);
  EXPECT_EQ(Read(100005, true)->md5, TLocalProc::GetStringMD5("one"));
  GetMD5(*later, true);
  EXPECT_TRUE(
      WaitUntil([&] { return Read(100006, true)->md5 == TLocalProc::GetStringMD5("two"); }));
  EXPECT_TRUE(WaitUntil([] { return gThreadCount.GetSTaskMD5.load() == 0; }));
  // The item is a temporary that lives until the end of this statement, which is enough because
  // the MD5 is worked out in the call and not in a thread. With no file to read, the stored value
  // must survive.
  GetMD5(*File(100007, rootId, "missing.txt", "kept", 0), false);
  EXPECT_EQ(Read(100007, true)->md5, "kept") << "no file, no new MD5";
}

TEST_F(ItemOperationsTest, AFoldersWholeContentBecomesNewItemsOnTheOtherSide) {
  const std::int64_t docs = Service().CreateFolder(login, rootId, "docs");
  const std::int64_t remote = Service().CreateFile(login, docs, "remote.txt", 1);
  const auto dir = Folder(docs, rootId, "docs");
  WriteAt(rootPath + "/docs/a.txt", "a");
  WriteAt(rootPath + "/docs/sub/b.txt", "b");
  // The folder's content is walked to the bottom: a.txt, sub and b.txt inside sub are each queued.
  // The order of a directory listing is not fixed, so the matcher ignores it.
  EXPECT_TRUE(AddLocalSubltemsOnSite(*dir));
  EXPECT_THAT(calls.Take(), ::testing::UnorderedElementsAre(
                                "add local a.txt new", "add local sub new", "add local b.txt new"));
  // The other direction makes a row under the server's id, with the local directory filled in and
  // marked as new on the site. When the server's listing fails, the call returns false, so an
  // error is not taken for an empty folder.
  EXPECT_TRUE(AddSiteSubItemsOnLocal(*dir));
  const auto added = Read(remote, true);
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->NewOnSite()) << "its download is due";
  EXPECT_EQ(added->directory, rootPath + "/docs");
  Service().ScriptFault("getItems", "fault", 1, "Internal error");
  EXPECT_FALSE(AddSiteSubItemsOnLocal(*dir));
  EXPECT_FALSE(AddLocalSubltemsOnSite(*Folder(100011, rootId, "empty"))) << "nothing on the disk";
}

}  // namespace
}  // namespace vexil::test
