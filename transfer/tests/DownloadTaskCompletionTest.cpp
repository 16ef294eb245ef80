// How a transfer task ends well, over a real sync.db: the synced item and the
// row change together, the histories get their entries, folder tasks make
// their folders (on the stand-in service or on disk), the MD5 of the file is
// stored, and the overlay changes go to the icon queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "database/DB.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/IconQueue.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "model/TransferHistory.h"
#include "model/TransferRow.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "sync/SyncHistory.h"
#include "sync/SyncTransferThreads.h"
#include "sync/tests/SyncedRow.h"
#include "tests/support/RecordingIconQueue.h"
#include "transfer/Download.h"
#include "transfer/DownloadTaskCompletion.h"
#include "transfer/DownloadTaskOutcomes.h"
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
using H = TSyncHistoryTaskAction;

constexpr std::int64_t kFolderId = 1;
// The digest of no bytes at all, expected below for the file empty.txt.
constexpr const char* kEmptyMD5 = "d41d8cd98f00b204e9800998ecf8427e";
// The digest of the three bytes "abc", which the MD5 tests write to a.txt.
constexpr const char* kAbcMD5 = "900150983cd24fb0d6963f7d28e17f72";
// Dates count in days, so one second is 1/86400, about 0.0000116; a date read back may differ from
// the one in memory by up to that much.
constexpr double kSecond = 1.0 / 86400;  // dates are stored to the second

// What the task tells the parts made later, recorded; the synced item's side
// and the history are the sync engine's.
class RecordingCompletion : public TSyncTransferThreads {
 public:
  // Returns true without making a thread, as StartSegmentThread does, so no bytes are transferred;
  // a task reaches its end because the test calls the completing function itself.
  bool StartFileThread(TDownloadTask&, TProcessType, WindowHandle) override { return true; }
  bool StartSegmentThread(TDownloadTask&, const TSegment&, TThread*, const std::string&) override {
    return true;
  }
  void UpdateTaskWindows() override {}
  void MoveErrorIcon(const std::string&, const std::string&) override {}
  void SyncItemOutcome(TSyncTask&, TSyncItemOutcome, const std::exception&, bool) override {}
  void RemoveFromActiveLists(TDownloadTask&) override {}
  void CheckIfReadOnly(TSyncTask& item) override { Note("read-only " + std::to_string(item.id)); }
  void SetActiveUploadMD5(TDownloadTask& task, const std::string& md5) override {
    Note("active md5 " + std::to_string(task.id) + " " + md5);
  }
  void UsageEvent(const std::string& category, const std::string& label) override {
    Note("usage " + category + " " + label);
  }
  // Of the preview only its presence is noted: "-" when it is empty, the word "preview" otherwise.
  void ScreenshotHint(const std::string& header, const std::string& image,
                      const std::string& preview, int minMs, int maxMs) override {
    Note("screenshot " + header + " " + image + " " + (preview.empty() ? "-" : "preview") + " " +
         std::to_string(minMs) + " " + std::to_string(maxMs));
  }

  // Hands over the notes and leaves the list empty, so a second call in a test sees only what came
  // after the first.
  std::vector<std::string> Calls() {
    const std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  // Writing and reading the notes take the same lock, because the code under test can also work in
  // a thread of its own, as the threaded MD5 does.
  void Note(const std::string& call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// A sync controller with one sync folder at the sandbox's "Vexil" and the
// recorded icon queue.
class CompletionTest : public TaskTest<RecordingCompletion> {
 protected:
  CompletionTest() {
    // No free-space refresh in the background: there is no service here.
    gAccount.Free();
    root = sandbox.Dir("Vexil").string();
    InstallSyncFolder(kFolderId, root);
    SetIconQueue(icons);
  }
  // The queue goes first, so that freeing gSync no longer reaches the recorder. The wait comes
  // after the freeing and ends when the sweepers are back at the count the fixture started with.
  ~CompletionTest() override {
    SetIconQueue(nullptr);
    gSync.Free();
    // The folder's ignore-list sweeper runs on the fake clock, which it
    // moves on with every sleep: it ends at once, but must end before it.
    WaitUntil([&] { return gThreadCount.IgnoreEventsAutoClean.load() <= sweepers_; });
  }

  // A task of the folder's root with its synced item.
  TOwnedRef<TDownloadTask> Task(std::int64_t id, A action, bool isFile = true,
                                D status = D::dtsLoading) {
    // AddTask also leaves a synced item under the same id, which the lookup below relies on.
    // Directory and name are set only afterwards, so both rows have to be written again.
    auto task = AddTask(id, action, status, isFile);
    task->directory = root;
    task->name = isFile ? "a.txt" : "Photos";
    EXPECT_TRUE(GlobalDB()->UpdateDTask(*task, 0));
    TOwnedRef<TSyncTask> item = Item(id, isFile);
    item->name = task->name;
    item->directory = root;
    // stsUpdated stands for an item still waiting: a change to stsSynced shows that the completion
    // reached it, an unchanged value that it did not.
    item->Status = TSyncTaskStatus::stsUpdated;
    item->Action = action;
    EXPECT_TRUE(item->Save({}));
    return task;
  }
  // Asks the database on each call, so the checks see what was stored and not what a test still
  // holds in memory. It gives an empty reference when there is no such item.
  TOwnedRef<TSyncTask> Item(std::int64_t id, bool isFile = true) {
    return GlobalDB()->GetSTaskById(0, id, isFile);
  }
  std::shared_ptr<TSyncHistory> History() { return SyncHistory(); }

  std::string root;
  std::shared_ptr<RecordingIconQueue> icons = std::make_shared<RecordingIconQueue>();

 private:
  // Member initialisers run before the constructor's body, so this is the count before
  // InstallSyncFolder adds a sweeper; the destructor waits to come back to it.
  int sweepers_ = gThreadCount.IgnoreEventsAutoClean.load();
};

// The item starts under the negative id -4. SetLoaded files it under the UploadId, so afterwards
// -4 finds nothing and 4711 finds the item, with its link taken from the task's URL.
TEST_F(CompletionTest, AFinishedSyncUploadGivesTheItemItsServerIdAndLinkAndIsRecorded) {
  auto task = Task(-4, A::staUpload);
  task->UploadId = 4711;
  task->URL = "https://files.example.com/d/4711";
  task->Elapsed = 1500;
  // Counts the upload in first, so that the zero UCount checked below shows SetLoaded counted it
  // out again.
  AddActiveStatus(*task, PT::ptSync, true);
  SetLoaded(*task, PT::ptSync, 0);

  EXPECT_EQ(StatusOf(-4), D::dtsDeleted) << "the row is gone";
  EXPECT_FALSE(Item(-4));
  auto item = Item(4711);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Status, TSyncTaskStatus::stsSynced);
  EXPECT_EQ(item->downloadLink, "https://files.example.com/d/4711");
  EXPECT_EQ(item->DTask_id, 0);
  EXPECT_EQ(ActiveTotals().UCount.load(), 0);
  EXPECT_EQ(task->LoadSize, task->FileSize);

  ASSERT_EQ(History()->Count(), 1);
  const auto page = History()->Load(0, 1, "rowid", true);
  const TSyncHistoryTask& entry = *page->GetItems(0);
  // The history entry keeps the task's id, -4, although the item itself has moved on to 4711.
  EXPECT_EQ(entry.id, -4);
  EXPECT_EQ(entry.Action, H::shtaUploaded);
  EXPECT_EQ(entry.url, "https://files.example.com/d/4711");
  // The 10 bytes are the size AddTask gives a task; this test sets none.
  EXPECT_EQ(entry.size, 10);
  EXPECT_EQ(entry.Elapsed, 1500);
  EXPECT_EQ(entry.computerName, "desk");
  EXPECT_GT(task->TimeFinish, 0);
  EXPECT_NEAR(entry.TimeFinish, task->TimeFinish, kSecond);
  EXPECT_EQ(History()->LastUpdates.Count(), 1);

  const auto calls = hooks->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "usage fileOperation Upload"), 1);
}

// With updateFileId set, the upload replaces a file the server already has. The item therefore
// stays under 12, the UploadId 99 does not become its id, and the history says updated instead of
// uploaded.
TEST_F(CompletionTest, AnUpdatedFileKeepsItsIdAndIsRecordedAsUpdated) {
  auto task = Task(12, A::staUpload);
  task->UploadId = 99;
  task->updateFileId = 12;
  SetLoaded(*task, PT::ptSync, 0);
  ASSERT_TRUE(Item(12));
  EXPECT_FALSE(Item(99));
  EXPECT_EQ(History()->Load(0, 1, "rowid", true)->GetItems(0)->Action, H::shtaUpdated);
}

TEST_F(CompletionTest, AFinishedSyncDownloadDatesTheItemAndAppliesItsReadOnlyState) {
  auto task = Task(8, A::staDownload);
  // The size is changed only in the task in memory, so the 321 found in the item later must have
  // been passed on by SetLoaded.
  task->FileSize = 321;
  SetLoaded(*task, PT::ptSync, 0);
  auto item = Item(8);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Status, TSyncTaskStatus::stsSynced);
  EXPECT_EQ(item->size, 321);
  // The item's local date is the task's finishing time, compared with a tolerance because the
  // stored one has lost its fraction of a second.
  EXPECT_NEAR(item->dateLocal, task->TimeFinish, kSecond);
  EXPECT_EQ(StatusOf(8), D::dtsDeleted);
  EXPECT_EQ(History()->Load(0, 1, "rowid", true)->GetItems(0)->Action, H::shtaDownloaded);
  const auto calls = hooks->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "read-only 8"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "usage fileOperation Download"), calls.end());
}

// A folder upload sets the item's date, where the file download above sets dateLocal. The item may
// become synced here because no task below the folder is still open.
TEST_F(CompletionTest, AFinishedFolderUploadDatesTheItemAndChecksTheFolder) {
  auto task = Task(30, A::staUpload, false);
  SetLoaded(*task, PT::ptSync, 0);
  auto item = Item(30, false);
  ASSERT_TRUE(item);
  EXPECT_NEAR(item->date, task->TimeFinish, kSecond);
  EXPECT_EQ(item->Status, TSyncTaskStatus::stsSynced) << "nothing below it waits";
  EXPECT_EQ(History()->LastUpdates.Count(), 0) << "a folder is recorded, not listed";
  EXPECT_EQ(History()->Count(), 1);
}

TEST_F(CompletionTest, ATaskDeletedWhileItFinishesIsLeftAlone) {
  auto task = Task(8, A::staDownload);
  // A second object for the same row. Deleting through it leaves the first one in memory with its
  // loading state, so SetLoaded can learn of the deletion only from the database.
  auto copy = GlobalDB()->GetDTaskById(8, true);
  ASSERT_TRUE(Delete(*copy, PT::ptSync));
  SetLoaded(*task, PT::ptSync, 0);
  // The copy knows of its own deletion, the other object does not; neither may change the item,
  // write history or call a hook.
  SetLoaded(*copy, PT::ptSync, 0);
  EXPECT_EQ(Item(8)->Status, TSyncTaskStatus::stsUpdated);
  EXPECT_EQ(History()->Count(), 0);
  EXPECT_TRUE(hooks->Calls().empty());
}

// The update's installer is stored only once it passed the update check; a
// refused one goes with its signature, and the update is available again.
TEST_F(CompletionTest, AFinishedUpdateIsStoredOnlyWhenItsInstallerPassesTheCheck) {
  struct Case {
    const char* verdict;  // nullptr: no check installed
    bool stored;
  };
  // An empty verdict passes and any text is the reason for refusal. With no check installed at all
  // the installer is refused too, so the default is to store nothing.
  const Case cases[] = {{"", true}, {"Signature does not match", false}, {nullptr, false}};
  desktop->Path.tempDir = sandbox.Dir("temp").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict ? c.verdict : "no check");
    std::vector<std::string> checked;
    if (c.verdict != nullptr) {
      TLocalProc::SetUpdateFileCheck(
          [&, verdict = std::string(c.verdict)](const std::string& path) {
            checked.push_back(path);
            return verdict;
          });
    }
    // The state is set anew for each case, since the stored case before it leaves a directory, a
    // name and an id of 0 behind.
    desktop->Update.Status = TUpdateStatus::usDownloading;
    desktop->Update.id = 77;
    desktop->Update.directory = desktop->Update.name = "";
    const std::string installer =
        sandbox.WriteFile("temp/Vexil_Update.exe", "#!/bin/sh\n").string();
    sandbox.WriteFile("temp/Vexil_Update.exe.sig", "c2lnbmF0dXJl\n");
    // Takes away the messages of the case before, so that the list compared below holds only this
    // one's.
    mainWindow->Messages();
    TOwnedRef<TDownloadTask> task(new TDownloadTask);
    task->id = 77;
    task->Action = A::staDownload;
    task->directory = desktop->Path.tempDir;
    task->name = "Vexil_Update.exe";
    SetLoaded(*task, PT::ptUpdate, mainWindow->GetHandle());
    // The check refers to the list of this round, which ends with it, so it must be removed here;
    // the case without a check also depends on none being left over.
    TLocalProc::SetUpdateFileCheck(nullptr);
    std::vector<std::uint32_t> told;
    // Starts at a value the test does not expect, so that the 0 compared below can only come from
    // a WM_PROCESSING_STATUS message that really arrived.
    WParam endStatus = 99;
    for (const Message& m : mainWindow->Messages()) {
      told.push_back(m.msg);
      if (m.msg == WM_PROCESSING_STATUS) endStatus = m.wParam;
    }
    if (c.verdict != nullptr) {
      EXPECT_EQ(checked, std::vector<std::string>{installer});
    }
    EXPECT_EQ(fs::exists(installer), c.stored);
    EXPECT_EQ(fs::exists(installer + ".sig"), c.stored);
    if (c.stored) {
      EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usDownloaded);
      EXPECT_EQ(desktop->Update.directory, task->directory);
      EXPECT_EQ(desktop->Update.name, "Vexil_Update.exe");
      EXPECT_EQ(desktop->Update.id, 0);
      EXPECT_EQ(told, std::vector<std::uint32_t>{WM_UPDATE_DOWNLOADED});
    } else {
      EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usAvailable);
      EXPECT_EQ(desktop->Update.name, "") << "no installer is recorded";
      // The work's end, then the error notice's call for the notices.
      EXPECT_EQ(told, (std::vector<std::uint32_t>{WM_PROCESSING_STATUS, WM_SHOW_HINT_EX}));
      EXPECT_EQ(endStatus, 0u) << "pfsNone: the work ended";
    }
  }
  // The refusal is logged once over all three cases: the reason comes from the second alone.
  EXPECT_EQ(CountOf(LogUpToNow(), "Signature does not match"), 1);
}

TEST_F(CompletionTest, AManualDownloadJoinsItsHistoryAndTheMainWindowHears) {
  auto download = std::make_unique<TDownload>();
  download->History->Path = sandbox.Dir("history").string();
  // The plain pointer is taken before the owner moves into gDownload and stays valid until
  // gDownload.Free() at the end, so no check of the history may follow that call.
  TDownloadHistory* history = download->History.get();
  gDownload.Set(std::move(download));
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  task->id = 5;
  task->name = "report.pdf";
  task->Action = A::staDownload;
  AddAsHTask(*task, PT::ptDownload);
  // Adding the task again must not list it twice, yet it is announced again: one entry in the
  // history, two balloon hints.
  AddAsHTask(*task, PT::ptDownload);
  EXPECT_EQ(history->Tasks.Count(), 1) << "the task itself, once";
  EXPECT_TRUE(fs::exists(fs::path(history->Path) / history->FileName));
  const auto hints = mainWindow->Messages(WM_SHOW_BALLOON_HINT);
  ASSERT_EQ(hints.size(), 2u);
  EXPECT_EQ(hints[0].wParam, 1u);
  EXPECT_EQ(std::any_cast<std::string>(hints[0].payload),
            "'report.pdf' " + TranslatedText("TaskHint", "downloaded"));
  gDownload.Free();
}

TEST_F(CompletionTest, AFolderDownloadMakesItsFolderOrFails) {
  auto task = Task(40, A::staDownload, false);
  CreateDir(*task, PT::ptSync);
  EXPECT_TRUE(fs::is_directory(fs::path(root) / "Photos"));
  EXPECT_EQ(task->Status, D::dtsLoaded);

  // A file already stands at the path, so the directory cannot be made. The name is changed in
  // memory only, which is enough because CreateDir works from the object it is given.
  auto blocked = Task(41, A::staDownload, false);
  blocked->name = "Blocked";
  sandbox.WriteFile("Vexil/Blocked", "a file where the folder should be");
  CreateDir(*blocked, PT::ptSync);
  EXPECT_EQ(blocked->Status, D::dtsError);
  EXPECT_EQ(blocked->ErrorText, TranslatedText("Errors", "destDirNotFound"));
}

TEST_F(CompletionTest, TheMD5OfAFileIsTheItemsOrComputedAndStored) {
  sandbox.WriteFile("Vexil/a.txt", "abc");
  // The item's stored digest differs from that of a.txt, so getting it back shows that the file
  // was not hashed again.
  auto known = Task(50, A::staUpload);
  auto item = Item(50);
  item->md5 = "0cc175b9c0f1b6a831c399e269772661";
  ASSERT_TRUE(item->Save({TSyncTaskParam::stpMD5}));
  EXPECT_EQ(GetMD5(*known, PT::ptSync, false), "0cc175b9c0f1b6a831c399e269772661");

  // No digest is stored for this item, so the file is read and the result goes to three places:
  // the synced item, the task's row and the hook for active uploads.
  auto computed = Task(51, A::staUpload);
  EXPECT_EQ(GetMD5(*computed, PT::ptSync, false), kAbcMD5);
  EXPECT_EQ(Item(51)->md5, kAbcMD5);
  EXPECT_EQ(GlobalDB()->GetDTaskById(51, true)->md5, kAbcMD5);
  // The list is compared whole, so it also shows that the task with the known digest told the hook
  // nothing.
  EXPECT_EQ(hooks->Calls(), std::vector<std::string>{std::string("active md5 51 ") + kAbcMD5});

  // A manual upload stores its digest in the task's row, and an empty file counts as a file with a
  // digest, not as a failure.
  auto manual = AddTask(52, A::staUpload, D::dtsLoading);
  manual->directory = root;
  manual->name = "empty.txt";
  sandbox.WriteFile("Vexil/empty.txt", "");
  EXPECT_EQ(GetMD5(*manual, PT::ptUpload, false), kEmptyMD5);
  EXPECT_EQ(GlobalDB()->GetDTaskById(52, true)->md5, kEmptyMD5);
}

TEST_F(CompletionTest, TheMD5InAThreadIsStoredLater) {
  sandbox.WriteFile("Vexil/a.txt", "abc");
  auto task = Task(53, A::staDownload);
  // With the last argument true the answer is empty at once, and the digest has to be fetched from
  // the database later.
  EXPECT_EQ(GetMD5(*task, PT::ptSync, true), "");
  // Both conditions are needed: the stored digest shows that the work was done, the zero count
  // that the thread has left before the fixture is taken down.
  EXPECT_TRUE(
      WaitUntil([&] { return gThreadCount.GetDTaskMD5.load() == 0 && Item(53)->md5 == kAbcMD5; }));
}

TEST_F(CompletionTest, CountedSyncFilesShowTheLoadingOverlayWhileTheyRun) {
  auto task = Task(60, A::staDownload, true, D::dtsReady);
  task->ErrorText = "";
  // Counting a sync file in puts the loading overlay on its path and counting it out takes it off,
  // so each of the two calls gives one entry in the queue.
  AddActiveStatus(*task, PT::ptSync, true);
  AddActiveStatus(*task, PT::ptSync, false);
  const std::string path = root + "/a.txt";
  EXPECT_EQ(icons->calls, (std::vector<std::string>{"set 1 " + path + " 1 parent redraw ",
                                                    "remove 1 " + path + " redraw"}));
  icons->calls.clear();
  // The error text travels with the error overlay; the loading overlay above was set with an empty
  // one, hence the blank at the end of its entry.
  task->ErrorText = "disk full";
  SetIcon(*task, TOverlayIconType::oitError, nullptr, false);
  // The path handed in is the old one; the new one is built from the task, so the overlay moves
  // from old.txt to a.txt.
  UpdateIcon(*task, TOverlayIconType::oitError, root + "/old.txt");
  EXPECT_EQ(icons->calls, (std::vector<std::string>{"set 2 " + path + " - redraw disk full",
                                                    "move 2 " + root + "/old.txt " + path}));
  SetIconQueue(nullptr);
  RemoveIcon(*task, TOverlayIconType::oitError);  // without a queue nothing happens
  // SetIcon throws on a stopping process even though no queue is set, so the stop is looked at
  // before the queue. The flag is put back for the teardown.
  desktop->stopProcess = true;
  EXPECT_THROW(SetIcon(*task, TOverlayIconType::oitError, nullptr, false), TExitException);
  desktop->stopProcess = false;
}

// The scheduler takes ready tasks only, from its own thread: a short
// transfer it took could end, and its folder read in sync, before the
// overlay and the totals of its start were written, and they would stay.
TEST_F(CompletionTest, ASyncTransferIsShownUpdatingBeforeTheSchedulerMayTakeIt) {
  auto task = Task(61, A::staDownload, true, D::dtsStoped);
  std::vector<D> storedWhenShown;
  // Runs inside the queue's set call and reads the row at that moment, which catches the order of
  // the two writes; looking after Start would show only the end state.
  icons->onSet = [&] { storedWhenShown.push_back(GlobalDB()->GetDTaskById(61, true)->Status); };
  Start(*task, PT::ptSync);
  ASSERT_EQ(storedWhenShown.size(), 1u);
  // The row still says stopped while the overlay is being set, and only afterwards becomes ready
  // for the scheduler.
  EXPECT_EQ(storedWhenShown[0], D::dtsStoped);
  EXPECT_EQ(GlobalDB()->GetDTaskById(61, true)->Status, D::dtsReady);
  Stop(*task, PT::ptSync);
}

// Folder uploads against the stand-in service.
class FolderUploadTest : public ServiceApiTest {
 protected:
  // Makes the folder "up" on the service for the test's login; its id is the parent under which
  // the tests create theirs.
  FolderUploadTest() {
    root = std::stoll(Service().Admin("/admin/folder", {{"login", login}, {"name", "up"}})["id"]);
  }
  // Stores a folder task with a row but makes nothing on the service. A parent above zero is a
  // folder there, a negative one the id of another task.
  TOwnedRef<TDownloadTask> Folder(std::int64_t id, std::int64_t parent, const std::string& name) {
    TOwnedRef<TDownloadTask> task(new TDownloadTask);
    task->id = id;
    task->isFile = false;
    task->name = name;
    task->directory = sandbox.Dir("up").string();
    task->Action = A::staUpload;
    task->parentID = parent;
    task->Status = D::dtsReady;
    EXPECT_TRUE(GlobalDB()->AddDTask(*task));
    return task;
  }
  UserDatabase database{*desktop, sandbox};
  std::int64_t root = 0;
};

TEST_F(FolderUploadTest, ANewFolderIsMadeInItsParentAndAnExistingOneIsTaken) {
  auto made = Folder(-1, root, "Photos");
  CreateDir(*made, PT::ptUpload);
  EXPECT_EQ(made->Status, D::dtsLoaded) << made->ErrorText;
  EXPECT_GT(made->UploadId, 0);

  // A second task of the same name and parent ends with the first one's server id, so repeating a
  // folder upload makes no duplicate.
  auto again = Folder(-2, root, "Photos");
  CreateDir(*again, PT::ptUpload);
  EXPECT_EQ(again->UploadId, made->UploadId) << "the folder of that name is taken";
}

TEST_F(FolderUploadTest, AFolderWhoseParentIsNewMakesTheParentFirst) {
  auto parent = Folder(-1, root, "2026");
  // The parent is given as -1, the id of the task above. CreateDir on the child alone makes "2026"
  // first, then puts the new server id into the child's parentID: two createNewFolder calls in
  // all.
  auto child = Folder(-2, -1, "December");
  CreateDir(*child, PT::ptUpload);
  EXPECT_EQ(child->Status, D::dtsLoaded) << child->ErrorText;
  ASSERT_GT(child->parentID, 0);
  EXPECT_NE(child->parentID, root);
  EXPECT_EQ(Calls("createNewFolder"), 2u);
}

TEST_F(FolderUploadTest, AFolderThatCannotBeMadeFails) {
  // No task has the id -99, so the parent can be neither found nor made, and the error names the
  // parent and not the folder itself.
  auto orphan = Folder(-3, -99, "Lost");
  CreateDir(*orphan, PT::ptUpload);
  EXPECT_EQ(orphan->Status, D::dtsError);
  EXPECT_EQ(orphan->ErrorText, TranslatedText("Errors", "parentFolderNotFoundOnSite"));

  Service().CreateFile(login, root, "Refused");  // the name is a file's
  auto refused = Folder(-4, root, "Refused");
  // Here the parent exists but a file holds the name, so the failure is that of the folder itself
  // and has its own text.
  CreateDir(*refused, PT::ptUpload);
  EXPECT_EQ(refused->Status, D::dtsError);
  EXPECT_EQ(refused->ErrorText, TranslatedText("Errors", "createDestFolderOnSite"));
}

}  // namespace
}  // namespace vexil::test
