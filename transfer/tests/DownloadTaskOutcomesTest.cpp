#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "database/DB.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/LocalDisk.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "platform/Http.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/FakeClock.h"
#include "transfer/ActiveTotals.h"
#include "transfer/DownloadTaskOutcomes.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/SyncProcess.h"
#include "transfer/TransferTaskHooks.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using D = TDownloadTaskStatus;
using A = TSyncTaskAction;
using PT = TProcessType;
using O = TSyncItemOutcome;

// What the task hands on to the sync engine, recorded.
class RecordingOutcomes : public ITransferTaskHooks {
 public:
  bool StartFileThread(TDownloadTask&, TProcessType, WindowHandle) override { return true; }
  bool StartSegmentThread(TDownloadTask&, const TSegment&, TThread*, const std::string&) override {
    return true;
  }
  void UpdateTaskWindows() override {}
  void MoveErrorIcon(const std::string&, const std::string&) override {}
  // Only records the outcome and leaves the item alone, so whatever a test finds changed in the
  // item's row was done by the task's side.
  void SyncItemOutcome(TSyncTask& item, TSyncItemOutcome outcome, const std::exception&,
                       bool disableMsg) override {
    outcomes.push_back({item.id, outcome, disableMsg});
  }
  void RemoveFromActiveLists(TDownloadTask& task) override { removed.push_back(task.id); }

  struct Outcome {
    std::int64_t item;
    O outcome;
    bool disableMsg;
  };
  std::vector<Outcome> outcomes;
  std::vector<std::int64_t> removed;
};

class OutcomesTest : public TaskTest<RecordingOutcomes> {
 protected:
  // Removes the disk fault however the test ended, before the rest of the fixture is taken down; a
  // fault refers to locals of its test, which no longer exist here.
  ~OutcomesTest() override { LocalDisk::SetDiskFault(nullptr); }
  TOwnedRef<TSyncTask> Item(std::int64_t id) { return GlobalDB()->GetSTaskById(0, id, true); }
};

TEST_F(OutcomesTest, TheFirstErrorWinsAndAFolderErrorReachesItsPendingSubTasks) {
  auto task = AddTask(5, A::staDownload, D::dtsLoading);
  EXPECT_TRUE(SetError(*task, PT::ptSync, "first"));
  // A task that has failed refuses another error: the call returns false and the first text stays
  // in the task, in its row and in the item. It also leaves the active lists only once.
  EXPECT_FALSE(SetError(*task, PT::ptSync, "second"));
  EXPECT_EQ(task->ErrorText, "first");
  EXPECT_EQ(GlobalDB()->GetDTaskById(5, true)->ErrorText, "first");
  EXPECT_EQ(Item(5)->GetErrorText(), "first");
  EXPECT_EQ(hooks->removed, std::vector<std::int64_t>{5});

  auto folder = AddTask(50, A::staUpload, D::dtsLoading, false);
  // Two tasks below the folder, one still ready and one already loaded. When the folder fails,
  // only the waiting one fails with it.
  auto child = AddTask(51, A::staUpload, D::dtsReady);
  auto done = AddTask(52, A::staUpload, D::dtsLoaded);
  for (auto* sub : {child.get(), done.get()}) {
    sub->parentID = 50;
    // Writes just the parent's id; this column is what ties the two tasks to the folder.
    ASSERT_TRUE(GlobalDB()->UpdateDTaskEx(sub, {TDownloadTaskParam::dtpParentId}, 0));
  }
  // The text has the folder's name added, so the error is recognised without being equal to the
  // table's text. The waiting task gets a different one, which blames its parent.
  EXPECT_TRUE(SetError(*folder, PT::ptSync, ErrorsText("createDestFolderOnSite") + " 'x'"));
  EXPECT_EQ(GlobalDB()->GetDTaskById(51, true)->ErrorText, ErrorsText("createParentFolderOnSite"));
  EXPECT_EQ(StatusOf(52), D::dtsLoaded);
}

TEST_F(OutcomesTest, EachFailureOfASyncTransferHasItsOutcome) {
  struct Case {
    const char* what;
    A action;
    // Throws the failure instead of storing it, so that HandleError receives the real exception
    // type through the reference in the catch.
    std::function<void()> raise;
    int retry;
    bool shortcut;
    std::vector<O>
        outcomes;  // handed to the sync engine (a deleted failed task's error entry goes)
    bool deleted;
  };
  // The inner function keeps its own copy of the message, since it runs long after this call has
  // returned.
  const auto text = [](std::string message) { return [=] { throw TMyException(message); }; };
  // Each row gives a failure and what must follow. A name that exists is retried with retry at 1
  // and given up at 2, where the task is deleted. Socket errors and a local file that cannot be
  // opened hand over nothing, an unknown failure asks for a retry, and a wrong MD5 for a retry
  // from zero.
  const std::vector<Case> cases{
      {"no rights",
       A::staUpload,
       text("You don't have rights to upload to specified folder"),
       0,
       false,
       {O::soStopPermission},
       false},
      {"permission",
       A::staUpload,
       text("x Permission denied"),
       0,
       false,
       {O::soCancelUpdate},
       false},
      {"empty upload",
       A::staUpload,
       text(ErrorsText("fileEmpty")),
       0,
       false,
       {O::soClearError, O::soDeleteSynced},
       true},
      {"exists, retried",
       A::staUpload,
       [] { throw TFileExistsException("a"); },
       1,
       false,
       {O::soRetry},
       false},
      {"exists a third time",
       A::staUpload,
       [] { throw TFileExistsException("a"); },
       2,
       false,
       {O::soClearError},
       true},
      {"exists, a shortcut",
       A::staUpload,
       [] { throw TFileExistsException("a"); },
       2,
       true,
       {O::soClearError, O::soDeleteStop},
       true},
      {"account limit",
       A::staUpload,
       [] { throw TAccountFreeSpaceException(); },
       0,
       false,
       {O::soStop},
       false},
      {"no parent",
       A::staUpload,
       [] { throw TParentNotFoundException(3); },
       0,
       false,
       {O::soStop},
       false},
      {"no dir", A::staUpload, text("no dir"), 0, false, {O::soStop}, false},
      {"no file object", A::staUpload, text("cause=5432 no fileobj"), 0, false, {O::soStop}, false},
      {"upload socket",
       A::staUpload,
       [] { throw EHttpSocketError(111, "refused"); },
       0,
       false,
       {},
       false},
      {"local file", A::staUpload, text(ErrorsText("OpenFile")), 0, false, {}, false},
      {"upload other", A::staUpload, text("boom"), 0, false, {O::soRetry}, false},
      {"empty download",
       A::staDownload,
       text(ErrorsText("fileEmpty")),
       0,
       false,
       {O::soClearError, O::soDeleteSynced},
       true},
      {"gone on the server",
       A::staDownload,
       [] { throw TAccountItemExistsException(5, true); },
       0,
       false,
       {O::soDeletedOnServer},
       false},
      {"size limit",
       A::staDownload,
       [] { throw TDownloadFileSizeLimitException(5, "1 GB"); },
       0,
       false,
       {O::soStop},
       false},
      {"disk full",
       A::staDownload,
       [] { throw TLocalFreeSpaceException(); },
       0,
       false,
       {O::soStop},
       false},
      {"no temp folder",
       A::staDownload,
       text(ErrorsText("cantCreateTempDir")),
       0,
       false,
       {O::soStop},
       false},
      {"rename",
       A::staDownload,
       [] { throw TRenameFileException("a"); },
       0,
       false,
       {O::soStop},
       false},
      {"download socket",
       A::staDownload,
       [] { throw EHttpSocketError(104, "reset"); },
       0,
       false,
       {},
       false},
      {"md5",
       A::staDownload,
       [] { throw TMD5CheckDownloadException(5); },
       0,
       false,
       {O::soRetryFromZero},
       false},
      {"download other", A::staDownload, text("boom"), 0, false, {O::soRetry}, false},
  };
  // Each case gets an id of its own, so the rows left by one failure cannot influence the next.
  std::int64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hooks->outcomes.clear();
    auto task = AddTask(++id, c.action, D::dtsLoading);
    auto item = Item(id);
    item->retry = c.retry;
    // The name's ending is what makes the item a shortcut; with the same retry count of 2,
    // soDeleteStop then follows the cleared error.
    if (c.shortcut) item->name = "link.lnk";
    ASSERT_TRUE(item->Save({TSyncTaskParam::stpRetry, TSyncTaskParam::stpName}));
    try {
      c.raise();
    } catch (const std::exception& e) {
      HandleError(*task, PT::ptSync, e, 0, true);
      // The same error once more on a task that has already failed or been deleted; an entry added
      // by this call would make the list differ from the expected one.
      HandleError(*task, PT::ptSync, e, 0, true);  // failed already: nothing more
    }
    std::vector<O> got;
    for (const auto& o : hooks->outcomes) {
      got.push_back(o.outcome);
      // The flag passed to HandleError must arrive with each outcome except soClearError, which
      // only takes back the error entry.
      if (o.outcome != O::soClearError) {
        EXPECT_TRUE(o.disableMsg);
      }
    }
    EXPECT_EQ(got, c.outcomes);
    EXPECT_EQ(task->Status, c.deleted ? D::dtsDeleted : D::dtsError);
    // The row must be gone exactly when the task was deleted; a task that merely failed keeps its
    // row.
    EXPECT_EQ(!GlobalDB()->GetDTaskById(id, true), c.deleted);
  }
}

TEST_F(OutcomesTest, ADownloadFailingItsMD5LosesItsRangesAndStartsFromByteZero) {
  auto task = AddTask(5, A::staDownload, D::dtsLoading);
  task->FileSize = 100;
  TSegment range;
  range.DTask_Id = 5;
  // Finish is the last byte and belongs to the range: from 0 to 99 are the 100 bytes of the whole
  // file.
  range.Finish = 99;
  ASSERT_TRUE(Save(range, PT::ptSync));
  const fs::path file = fs::path(desktop->Path.tempDir) / ".crvx" / range.GetFileName(false);
  fs::create_directories(file.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the 100 bytes are on
  // disk before the error is handled.
  std::ofstream(file) << std::string(100, 'x');

  HandleError(*task, PT::ptSync, TMD5CheckDownloadException(5), 0, false);
  // Both the stored range and its file must go. If either stayed, the next start could take the
  // bad bytes for loaded ones.
  EXPECT_EQ(GlobalDB()->GetSegmentsOkCount(5), 0);
  EXPECT_FALSE(fs::exists(file));
  // Lists the ranges still to be loaded. With nothing left over it finds a single one, and that
  // begins at byte 0.
  GetSegmentsNO(*task, PT::ptSync, false);
  ASSERT_EQ(task->SegmentsNO.Count(), 1);
  EXPECT_EQ(task->SegmentsNO.GetItems(0)->Start, 0);
}

TEST_F(OutcomesTest, AFailedUpdateDownloadTellsItsWindowAndIsAvailableAgain) {
  desktop->Update.Status = TUpdateStatus::usDownloading;
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  task->Action = A::staDownload;
  task->Status = D::dtsLoading;
  // An update has no synced item: the outcome goes to the window given by its handle, and the
  // update becomes available again so that it can be started once more.
  HandleError(*task, PT::ptUpdate, TMyException("cut"), mainWindow->GetHandle(), false);
  EXPECT_EQ(mainWindow->Messages(WM_PROCESSING_STATUS).size(), 1u);
  EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usAvailable);
  EXPECT_EQ(task->Status, D::dtsError);
}

TEST_F(OutcomesTest, DeletingADownloadRemovesRowRangesJoinedFileAndTheItemsLink) {
  // The task starts out failed, which is why deleting it also hands over soClearError at the end.
  auto task = AddTask(5, A::staDownload, D::dtsError);
  task->TempFile = sandbox.WriteFile("tmp/.crvx/joined", "data").string();
  TSegment range;
  range.DTask_Id = 5;
  range.Finish = 9;
  ASSERT_TRUE(Save(range, PT::ptSync));
  EXPECT_TRUE(Delete(*task, PT::ptSync));
  EXPECT_EQ(task->Status, D::dtsDeleted);
  EXPECT_FALSE(GlobalDB()->GetDTaskById(5, true));
  EXPECT_EQ(GlobalDB()->GetSegmentsOkCount(5), 0);
  EXPECT_FALSE(fs::exists(task->TempFile));
  // The item outlives its task, so its link to the task has to be set back to 0.
  EXPECT_EQ(Item(5)->DTask_id, 0);
  ASSERT_EQ(hooks->outcomes.size(), 1u);  // the failed item's error entry goes
  EXPECT_EQ(hooks->outcomes[0].outcome, O::soClearError);
}

TEST_F(OutcomesTest, ALockedJoinedFileIsTriedFiveTimesTenSecondsApart) {
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  task->Action = A::staDownload;
  task->TempFile = sandbox.WriteFile("tmp/.crvx/joined", "data").string();
  int attempts = 0;
  // Fails just the removal of the joined file, as if another program held it; returning 0 lets any
  // other disk step go through.
  LocalDisk::SetDiskFault([&](std::string_view step, const std::string& path) {
    if (path != task->TempFile || (step != "unlink" && step != "delete")) return 0;
    ++attempts;
    return EBUSY;
  });
  const auto before = clock.SteadyNow();
  RemoveIncompleteFile(*task, false);
  EXPECT_EQ(attempts, 5);
  // Five attempts have four pauses between them, 4 x 10 = 40 seconds, and none after the last. The
  // clock is a fake one, so the test does not really wait.
  EXPECT_EQ(clock.SteadyNow() - before, std::chrono::seconds(40));
  EXPECT_TRUE(fs::exists(task->TempFile));
}

TEST_F(OutcomesTest, TheDownloadAddressIsCheckedAndCompleted) {
  struct Case {
    std::string url;
    bool ok;
    std::string after;
  };
  for (const Case& c : std::vector<Case>{{"", false, ""},
                                         {"err-link-fmt", false, "err-link-fmt"},
                                         {" host/d/1 ", true, "http://host/d/1"},
                                         {"http://h/1", true, "http://h/1"},
                                         {"see https://h/1", true, "see https://h/1"}}) {
    TOwnedRef<TDownloadTask> task(new TDownloadTask);
    task->URL = c.url;
    EXPECT_EQ(CheckURL(*task, PT::ptDownload), c.ok) << c.url;
    EXPECT_EQ(task->URL, c.after);
  }
}

TEST_F(OutcomesTest, TheFileSizeIsReadAgainAndAMissingFileKeepsTheSize) {
  auto task = AddTask(5, A::staUpload, D::dtsLoading);
  task->directory = sandbox.Dir("up").string();
  task->name = "a.bin";
  sandbox.WriteFile("up/a.bin", "12345");
  CheckFileSize(*task, PT::ptUpload);
  // The 5 bytes on disk replace the size the task was created with, in memory and in the row.
  EXPECT_EQ(task->FileSize, 5);
  EXPECT_EQ(GlobalDB()->GetDTaskById(5, true)->FileSize, 5);
  fs::remove(sandbox.Dir("up") / "a.bin");
  // The missing file is reported by an exception, and the size read before stays instead of
  // becoming 0.
  EXPECT_THROW(CheckFileSize(*task, PT::ptUpload), TUploadException);
  EXPECT_EQ(task->FileSize, 5);
}

TEST_F(OutcomesTest, TheFirstTaskOverTheFreeSpaceWarnsOnceAndEveryChangeRefreshes) {
  auto sync = std::make_unique<TSync>();
  sync->Process = std::make_shared<TSyncProcess>();
  // The reference stays valid because gSync keeps the process until Free() at the end of the test.
  TSyncProcess& process = *sync->Process;
  gSync.Set(std::move(sync));
  account->FreeSpace = 15;
  auto first = AddTask(1, A::staUpload, D::dtsReady);
  auto second = AddTask(2, A::staUpload, D::dtsReady);
  // Each task has 10 bytes, so the first alone fits into the 15 free ones; only the second takes
  // the sum over.
  AddActiveStatus(*first, PT::ptSync, true);
  EXPECT_TRUE(mainWindow->Messages(WM_SHOW_MESS_UPLOAD).empty());
  AddActiveStatus(*second, PT::ptSync, true);  // 20 bytes against 15 free
  EXPECT_EQ(mainWindow->Messages(WM_SHOW_MESS_UPLOAD).size(), 1u);

  auto download = AddTask(3, A::staDownload, D::dtsReady);
  download->directory = sandbox.Dir("down").string();
  download->FileSize = std::int64_t{1} << 60;  // more than any disk holds
  download->LoadSize = 100;
  AddActiveStatus(*download, PT::ptSync, true);
  // The space still needed is the size less what is already loaded, here 2^60 - 100 bytes.
  EXPECT_EQ(process.NeedSpace.load(), (std::int64_t{1} << 60) - 100);
  AddActiveStatus(*download, PT::ptSync, false);
  EXPECT_EQ(process.NeedSpace.load(), (std::int64_t{1} << 60) - 100);  // left as it is
  const auto messages = mainWindow->Messages();
  int refreshes = 0;
  for (const auto& m : messages) {
    EXPECT_NE(m.msg, WM_SHOW_MESS_DOWNLOAD);  // the warning of this run is used up
    refreshes += m.msg == WM_UPDATE_ACTIVE_STATUS && m.wParam == 1;
  }
  // The download was counted in and out since the messages were last read, which makes two changes
  // and two refreshes.
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(ActiveTotals().DCount.load(), 0);
  gSync.Free();
}

TEST_F(OutcomesTest, ADownloadOverTheDiskFreeSpaceWarns) {
  auto sync = std::make_unique<TSync>();
  // A new process has not warned yet, so the same oversized download that stayed silent in the
  // test above gives its one message here.
  sync->Process = std::make_shared<TSyncProcess>();
  gSync.Set(std::move(sync));
  auto download = AddTask(3, A::staDownload, D::dtsReady);
  download->directory = sandbox.Dir("down").string();
  download->FileSize = std::int64_t{1} << 60;
  AddActiveStatus(*download, PT::ptSync, true);
  EXPECT_EQ(mainWindow->Messages(WM_SHOW_MESS_DOWNLOAD).size(), 1u);
  gSync.Free();
}

// The final check of an upload against the stand-in service.
class UploadCheckTest : public ServiceApiTest {
 protected:
  UploadCheckTest() {
    root = std::stoll(Service().Admin("/admin/folder", {{"login", login}, {"name", "up"}})["id"]);
  }
  // The task exists in memory only and gets no row; the check works from its upload id, its size
  // and the local path.
  TOwnedRef<TDownloadTask> Upload(std::int64_t uploadId, std::int64_t size) {
    TOwnedRef<TDownloadTask> task(new TDownloadTask);
    task->id = -4;
    task->name = "a.bin";
    task->directory = sandbox.Dir("up").string();
    task->Action = A::staUpload;
    task->UploadId = uploadId;
    task->FileSize = size;
    return task;
  }
  UserDatabase database{*desktop, sandbox};
  std::int64_t root = 0;
};

TEST_F(UploadCheckTest, AConfirmedUploadTakesItsLinkAndAWrongMD5Fails) {
  const auto file = Service().Admin(
      "/admin/file",
      {{"login", login}, {"parent", std::to_string(root)}, {"name", "a.bin"}, {"generate", "300"}});
  auto task = Upload(std::stoll(file.at("id")), 300);
  std::string md5 = file.at("md5");
  // The digest is turned into capitals to differ from the service's spelling. The cast to unsigned
  // char is needed because toupper is undefined for negative values.
  for (char& ch : md5) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // An empty answer means success, and the check has then filled in the task's link; otherwise the
  // answer is the reason for the failure.
  EXPECT_EQ(CheckUploadSuccess(*task, PT::ptSync, md5), "");  // case does not matter
  EXPECT_FALSE(task->URL.empty());
  EXPECT_EQ(CheckUploadSuccess(*task, PT::ptSync, std::string(32, '0')), "md5 check failed");
}

TEST_F(UploadCheckTest, AnIncompleteUploadWithAMissingRangeAndTheSameSizeIsNotAllUploaded) {
  // The local file has the same 400 bytes as the task, so a changed size cannot be the reason; the
  // upload was started but none of its bytes were sent.
  sandbox.WriteFile("up/a.bin", std::string(400, 'x'));
  auto task = Upload(AcquireMyWeb()->uploadStartFile(root, "a.bin", 400), 400);
  ASSERT_GT(task->UploadId, 0);
  EXPECT_EQ(CheckUploadSuccess(*task, PT::ptSync, "abc"), "Not all the parts uploaded");
}

TEST_F(UploadCheckTest, AnEmptyFileIsClosedOnTheServerFirst) {
  // An empty file has no bytes to send, so the check itself has to close the upload on the server
  // before it can ask about the result.
  auto task = Upload(AcquireMyWeb()->uploadStartFile(root, "e.bin", 0), 0);
  ASSERT_GT(task->UploadId, 0);
  task->uploadUrl = AcquireMyWeb()->getUploadFormUrl(1, "");
  // The answer is not looked at; what counts is that uploadFinishFile was called exactly once.
  CheckUploadSuccess(*task, PT::ptSync, "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Calls("uploadFinishFile"), 1u);
}

}  // namespace
}  // namespace vexil::test
