// Uploads of whole files against the stand-in service.
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "serverapi/MyWeb.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/tests/UploadTestSupport.h"

namespace vexil::test {
namespace {

using D = TDownloadTaskStatus;
using PT = TProcessType;
using O = TSyncItemOutcome;

// Runs once for each process type. Ids 1 and 2 keep the rows, the file names and the generated
// contents of the two passes apart.
TEST_F(UploadTest, ANewFileGoesUpWholeAndIsSetLoaded) {
  for (const PT processType : {PT::ptSync, PT::ptUpload}) {
    SCOPED_TRACE(static_cast<int>(processType));
    // Empties the service's request log, so that the count of one start call below covers this
    // pass alone.
    Service().Admin("/admin/requests/clear");
    const std::int64_t id = processType == PT::ptSync ? 1 : 2;
    // The 17 extra bytes keep the size from being a whole number of MiB, so the end of the file is
    // sent as an odd remainder.
    const std::string content = Generated(3 * kMiB + 17, static_cast<unsigned>(id));
    auto task = NewUpload(id, "new" + std::to_string(id) + ".bin", content);
    Run(*task, processType);
    EXPECT_TRUE(Loaded(id));
    ASSERT_GT(task->UploadId, 0);
    // Only the sync pass looks for a synced item. It is now found under the server's file id,
    // whereas before the run NewUpload's item is stored under the negated task id.
    if (processType == PT::ptSync) {
      // The synced item is the server's file now.
      const TOwnedRef<TSyncTask> item = GlobalDB()->GetSTaskByID(task->UploadId);
      ASSERT_TRUE(item);
      EXPECT_EQ(item->downloadLink, task->URL);
      EXPECT_FALSE(task->URL.empty());
    }
    // ServerContent answers with the MD5 and the size separated by one space, so a single
    // comparison covers both.
    EXPECT_EQ(ServerContent(task->UploadId), Md5Of(content) + " " + std::to_string(content.size()));
    EXPECT_EQ(Calls("simpleUploadStarts"), 1u);
    EXPECT_EQ(task->LoadSize, task->FileSize);
    // The upload-info row is used up.
    EXPECT_EQ(GlobalDB()->GetFileUploadInfo(id), nullptr);
  }
  // The job counters of both processes must be back at zero once the runs have ended.
  EXPECT_EQ(ManualUploadProcess()->busyJobs.load(), 0);
  EXPECT_EQ(Sync().Process->busyUJobs.load(), 0);
}

TEST_F(UploadTest, UpTo48NewFilesAreAnnouncedInOneCall) {
  std::vector<TOwnedRef<TDownloadTask>> tasks;
  // Ids run from 1 to 50, so tasks[k] holds id k + 1.
  for (int id = 1; id <= 50; ++id) {
    tasks.push_back(NewUpload(id, "f" + std::to_string(id) + ".txt", "file " + std::to_string(id)));
  }
  // Runs id 50. The batch of 48 is this task and ids 49 down to 3, which leaves ids 2 and 1 out.
  Run(*tasks[49]);
  EXPECT_EQ(Calls("simpleUploadStarts"), 1u);
  // The 47 others of the batch (the newest first) find their row made.
  for (int id = 3; id <= 49; ++id) EXPECT_NE(GlobalDB()->GetFileUploadInfo(id), nullptr) << id;
  // Id 2 is the 49th counted from the newest, just past the batch, so it has no row yet.
  EXPECT_EQ(GlobalDB()->GetFileUploadInfo(2), nullptr);
  // This is id 3, the last of the batch. Its row is already there, so the number of start calls
  // stays at one.
  Run(*tasks[2]);
  EXPECT_EQ(Calls("simpleUploadStarts"), 1u);
  // This is id 2, which was left out of the batch and therefore needs a second start call.
  Run(*tasks[1]);
  EXPECT_EQ(Calls("simpleUploadStarts"), 2u);
  for (int id : {2, 3, 50}) EXPECT_TRUE(Loaded(id)) << id;
}

TEST_F(UploadTest, EachRefusalOfTheStartBecomesItsLimitAndFailsTheTask) {
  // The limits are set per account under a key holding the account's id, which is read from the
  // answer to an update naming only the login.
  const std::string accountKey =
      "account." + Service().Admin("/admin/account/update", {{"login", login}})["id"];
  // One refusal: arrange sets it up after the task is made and before it runs, and flag tells
  // afterwards whether the matching limit was noted. The error text is compared with the task's
  // row, the outcome with the last one the hooks recorded.
  struct Case {
    const char* name;
    std::function<void(TDownloadTask&)> arrange;
    std::function<bool()> flag;
    std::string error;
    O outcome;
  };
  TLimitStatus& limits = *account->LimitStatus;
  const std::vector<Case> cases = {
      {"too many files",
       [&](TDownloadTask&) {
         // With a limit of 1 and old.txt already stored, the new upload is one file too many.
         Service().Admin("/admin/config", {{"key", accountKey + ".maxFiles"}, {"value", "1"}});
         Service().CreateFile(login, root, "old.txt", 0);
       },
       [&] { return limits.OverFileCountLimit.load(); }, TFilesLimitException().Message(),
       O::soStop},
      {"too many in folder",
       [&](TDownloadTask&) {
         // Lifts the limit of the first case, so that only the folder's limit can refuse here. The
         // old.txt made by that case still fills the folder, so the cases depend on their order.
         Service().Admin("/admin/config", {{"key", accountKey + ".maxFiles"}, {"value", "0"}});
         Service().Admin("/admin/config",
                         {{"key", accountKey + ".maxFilesInFolder"}, {"value", "1"}});
       },
       [&] { return !limits.CheckStatus(root, {TLimitStatusType::lstFileAdd}, false); },
       TFilesLimitException().Message(), O::soStop},
      {"no folder", [&](TDownloadTask& task) { task.parentID = 999999; }, [] { return true; },
       "Specified directory does not exists", O::soRetry},
  };
  std::int64_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one limits object. Without the reset, a limit noted by the previous case
    // could pass for this one's.
    limits.Reset();
    auto task = NewUpload(id, std::string("r") + std::to_string(id) + ".txt", "refused");
    c.arrange(*task);
    // Stores the parent in the row as well, since arrange may have changed it in the task object
    // alone.
    GlobalDB()->UpdateDTaskEx(task.get(), {TDownloadTaskParam::dtpParentId}, 0);
    Run(*task);
    EXPECT_EQ(StatusOf(id), D::dtsError);
    EXPECT_EQ(ErrorOf(id), c.error);
    EXPECT_TRUE(c.flag());
    ASSERT_FALSE(hooks->Outcomes().empty());
    // Outcomes pile up over the cases, so only the last one belongs to this run.
    EXPECT_EQ(hooks->Outcomes().back(), c.outcome);
    ++id;
  }
  // Lifts the folder limit and clears the noted limits, so that neither outlasts the test.
  Service().Admin("/admin/config", {{"key", accountKey + ".maxFilesInFolder"}, {"value", "0"}});
  limits.Reset();
}

// A session begun by an earlier run: the server holds the first bytes.
class ResumeTest : public UploadTest {
 protected:
  static constexpr std::int64_t kHeld = 2048;  // an admin form carries a few KiB

  // Begins the upload on the server, puts the first held bytes there and stores the session's id
  // and address in the task's row. With held at 0 the session exists but has no bytes.
  TOwnedRef<TDownloadTask> StartedUpload(const std::string& content, std::int64_t held) {
    auto task = NewUpload(7, "resumed.bin", content);
    task->UploadId = AcquireMyWeb()->uploadStartFile(root, "resumed.bin", task->FileSize);
    task->uploadUrl = Service().BaseUrl() + "/upload?dc=1&file=" + std::to_string(task->UploadId);
    EXPECT_GT(task->UploadId, 0);
    if (held > 0) {
      Service().Admin("/admin/segment", {{"id", std::to_string(task->UploadId)},
                                         {"start", "0"},
                                         {"content", content.substr(0, held)}});
    }
    GlobalDB()->UpdateDTaskEx(
        task.get(), {TDownloadTaskParam::dtpUploadId, TDownloadTaskParam::dtpUploadUrl}, 0);
    // Drops the requests made by this preparation, so that a test counts only those of its own
    // run.
    Service().Admin("/admin/requests/clear");
    return task;
  }
};

TEST_F(ResumeTest, AKnownSessionSendsOnlyWhatTheServerLacks) {
  const std::string content = Generated(3 * kMiB, 3);
  auto task = StartedUpload(content, kHeld);
  Run(*task);
  EXPECT_TRUE(Loaded(7));
  EXPECT_EQ(ServerContent(task->UploadId), Md5Of(content) + " " + std::to_string(content.size()));
  const auto posts = Posts();
  ASSERT_FALSE(posts.empty());
  std::int64_t sent = 0;
  // Each entry reads "<start> <length>". stoll stops at the space and so yields the start, while
  // the text after the space yields the length.
  for (const std::string& post : posts) {
    EXPECT_GE(std::stoll(post), kHeld) << post;  // nothing of the held part again
    sent += std::stoll(post.substr(post.find(' ') + 1));
  }
  // 3145728 - 2048 = 3143680 bytes. A range sent twice would raise the sum, and a gap would show
  // in the content check above.
  EXPECT_EQ(sent, 3 * kMiB - kHeld);
  EXPECT_EQ(Calls("simpleUploadStarts"), 0u);
}

TEST_F(ResumeTest, AnUploadCompleteOnTheServerIsSetLoadedWithoutSending) {
  const auto file = Service().Admin("/admin/file", {{"login", login},
                                                    {"parent", std::to_string(root)},
                                                    {"name", "done.bin"},
                                                    {"generate", "500"}});
  // The local text has 8 bytes against 500 on the server, yet the task ends as loaded: the
  // complete state on the server decides, and the contents are not compared.
  auto task = NewUpload(8, "done.bin", "whatever");
  task->UploadId = std::stoll(file.at("id"));
  task->uploadUrl = Service().BaseUrl() + "/upload?dc=1&file=" + file.at("id");
  Run(*task);
  EXPECT_TRUE(Loaded(8));
  EXPECT_TRUE(Posts().empty());
}

TEST_F(ResumeTest, AFailedMd5CheckBeforeStartsAnewFromByteZero) {
  const std::string content = Generated(2 * kMiB, 4);
  auto task = StartedUpload(content, kHeld);
  const std::int64_t oldId = task->UploadId;
  // This error text is the only thing that sets the case apart from a normal resume. It makes the
  // run drop the old session instead of continuing after the held bytes.
  task->ErrorText = "(uploadFinishFile) md5 check failed";
  Run(*task);
  EXPECT_TRUE(Loaded(7));
  EXPECT_NE(task->UploadId, oldId);
  EXPECT_EQ(ServerContent(task->UploadId), Md5Of(content) + " " + std::to_string(content.size()));
  std::int64_t sent = 0;
  for (const std::string& post : Posts()) sent += std::stoll(post.substr(post.find(' ') + 1));
  // The full 2097152 bytes are sent, including the 2048 the old session already held.
  EXPECT_EQ(sent, 2 * kMiB);
  // The old session is cancelled on the server. The request may arrive after the run has ended, so
  // it is waited for.
  EXPECT_TRUE(Eventually([&] { return Identities("uploadCancelFile").size() == 1; }));
}

TEST_F(UploadTest, AFileThatGrewFailsItsCheckAndTheNextRunSendsItAgainWhole) {
  const std::string content = Generated(kMiB, 5);
  auto task = NewUpload(9, "grows.bin", content);
  // Lengthens the file by 10 bytes after the task was made with the old size of 1 MiB.
  sandbox.WriteFile("up/grows.bin", content + "more bytes");
  Run(*task);
  EXPECT_EQ(StatusOf(9), D::dtsError);
  EXPECT_NE(ErrorOf(9).find("md5 check failed"), std::string::npos);
  // The next run of the scheduler.
  TOwnedRef<TDownloadTask> again = GlobalDB()->GetDTaskById(9, true);
  ASSERT_TRUE(again);
  // The failed run left the row in the error state, so it is made ready by hand.
  again->Status = D::dtsReady;
  Service().Admin("/admin/requests/clear");
  Run(*again);
  EXPECT_TRUE(Loaded(9));
  // The second run takes the size from the file again: 1048576 + 10 bytes.
  EXPECT_EQ(again->FileSize, kMiB + 10);
  EXPECT_EQ(ServerContent(again->UploadId),
            Md5Of(content + "more bytes") + " " + std::to_string(kMiB + 10));
  ASSERT_FALSE(Posts().empty());
  // The first post starts at byte 0, so nothing of the failed attempt is resumed. The space in the
  // comparison makes sure that the whole start is 0.
  EXPECT_EQ(Posts().front().substr(0, 2), "0 ");
}

TEST_F(UploadTest, AFileBusyForFiveTriesFails) {
  auto task = NewUpload(10, "busy.txt", "locked by someone");
  // A flock lock belongs to the open file description, so this one conflicts with a lock taken
  // through another open of the file, even within the same process. Closing fd releases it.
  const int fd = open(task->GetPath().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  Run(*task);
  close(fd);
  EXPECT_EQ(StatusOf(10), D::dtsError);
  EXPECT_EQ(ErrorOf(10), ErrorsText("fileBusy"));
  // The busy file is noticed before the server is asked to start an upload.
  EXPECT_EQ(Calls("simpleUploadStarts"), 0u);
}

TEST_F(UploadTest, AnEmptyFileIsFinishedOnTheServer) {
  auto task = NewUpload(11, "empty.txt", "");
  Run(*task);
  EXPECT_TRUE(Loaded(11));
  // With no bytes to post, the finishing call alone completes the file.
  EXPECT_EQ(Calls("uploadFinishFile"), 1u);
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(ServerContent(task->UploadId), Md5Of("") + " 0");
}

TEST_F(UploadTest, AMissingLocalFileFails) {
  auto task = NewUpload(12, "gone.txt", "soon gone");
  // NewUpload has written the file, so it is removed only after the task exists.
  std::filesystem::remove(task->GetPath());
  Run(*task);
  EXPECT_EQ(StatusOf(12), D::dtsError);
  EXPECT_EQ(ErrorOf(12), ErrorsText("sourceFileNotExists"));
}

// An update whose synced item knew an older server version than the one
// the service holds now (the base dated ten seconds before it, no MD5 of the
// base kept, as a local edit seen by the folder monitor leaves the item).
TEST_F(UploadTest, AnUpdateOverAVersionItNeverSawGoesOnOnlyWhenItHoldsThisContentAlready) {
  const struct {
    const char* name;
    std::string onService;
    bool taken;  // the sync engine takes the server's version instead
  } cases[] = {
      {"other content", "their version", true},
      {"this content", "my version", false},
  };
  std::int64_t id = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the posts and the cancel calls are checked per case, so those of the previous case must
    // not remain in the log.
    Service().Admin("/admin/requests/clear");
    const std::string name = "v" + std::to_string(id) + ".txt";
    const std::int64_t fileId =
        std::stoll(Service()
                       .Admin("/admin/file", {{"login", login},
                                              {"parent", std::to_string(root)},
                                              {"name", name},
                                              {"content", c.onService}})
                       .at("id"));
    bool isError = false;
    // The server's own date is needed, because the item's date is set relative to it.
    const TOwnedRef<TMyItem> server = AcquireMyWeb()->getItemInfo(fileId, true, isError);
    ASSERT_TRUE(server && !isError);
    auto task = NewUpload(id, name, "my version");
    task->updateFileId = fileId;
    GlobalDB()->UpdateDTaskEx(task.get(), {TDownloadTaskParam::dtpUpdateFileId}, 0);
    // Until its upload is loaded, the item is stored under the negated task id.
    TOwnedRef<TSyncTask> item = GlobalDB()->GetSTaskByID(-id);
    ASSERT_TRUE(item);
    // Dates count in days, so ten seconds are 10 / 86400 of a day.
    item->date = server->date - 10.0 / 86400;
    item->md5.clear();
    GlobalDB()->UpdateSTaskEx(*item, {TSyncTaskParam::stpDate, TSyncTaskParam::stpMD5}, 0);
    // The hooks record over both cases, so the run is judged by the growth of the list.
    const std::size_t before = hooks->ChangedOnServer().size();

    Run(*task);
    EXPECT_EQ(hooks->ChangedOnServer().size() - before, c.taken ? 1u : 0u);
    EXPECT_EQ(Loaded(id), !c.taken);
    // If the server's version is taken, its 13 bytes stay. Otherwise the file holds "my version",
    // which is 10 bytes long.
    EXPECT_EQ(ServerContent(fileId), Md5Of(c.taken ? c.onService : "my version") + " " +
                                         std::to_string(c.taken ? c.onService.size() : 10));
    if (c.taken) {
      EXPECT_TRUE(Posts().empty()) << "nothing of the local version is sent";
      // The update began on the service is not left to hold the file.
      EXPECT_TRUE(Eventually([&] { return Identities("uploadCancelFile").size() == 1; }));
    }
    ++id;
  }
}

TEST(UploadMessageTest, TheMissingRangeIsReadFromTheServersText) {
  // The range includes both ends: 1048576 + 4096 - 1 = 1052671, and one missing byte at 0 gives 0
  // to 0. A message yields no range if the space after the count is missing, the byte position is
  // absent or it is not a number.
  const struct {
    const char* text;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
  } cases[] = {
      {"File part not transfered at byte 1048576 totalMissingBytes=4096 of 2097152",
       std::make_pair(1048576, 1052671)},
      {"File part not transfered at byte 0 totalMissingBytes=1 ", std::make_pair(0, 0)},
      {"File part not transfered at byte 1048576 totalMissingBytes=4096", std::nullopt},
      {"File part not transfered totalMissingBytes=4096 ", std::nullopt},
      {"File part not transfered at byte x1 totalMissingBytes=4096 ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TUploadFileThread::GetSegmentFromMsg(c.text), c.range) << c.text;
  }
}

// Runs whose time rules the test drives itself.
using DrivenUploadTest = UploadTestBase<FakeClock::Mode::Manual>;

TEST_F(DrivenUploadTest, AnUpdateWaitsTwoSecondsBeforeItStarts) {
  const std::string content = Generated(1000, 6);
  const auto file = Service().Admin("/admin/file", {{"login", login},
                                                    {"parent", std::to_string(root)},
                                                    {"name", "upd.bin"},
                                                    {"generate", "10"}});
  auto task = NewUpload(13, "upd.bin", content);
  task->updateFileId = std::stoll(file.at("id"));
  // StartLoad pauses on the fake clock itself, so it needs a thread of its own while this one
  // moves the time.
  std::thread starter([&] { EXPECT_TRUE(StartLoad(*task, PT::ptSync, mainWindow->GetHandle())); });
  // The starter's own short pause and the file thread's wait.
  ASSERT_TRUE(clock.WaitForSleepers(2));
  // Ends the starter's short pause, while the file thread's two seconds go on.
  clock.Advance(std::chrono::milliseconds(10));
  starter.join();
  // 10 + 1950 = 1960 ms have passed, just short of two seconds, so the update must not have asked
  // the server for anything yet.
  ASSERT_TRUE(clock.AdvanceSleeper(std::chrono::milliseconds(1950)));
  EXPECT_EQ(Calls("getNewFileDataCenter"), 0u);
  // Moves the clock on until no upload thread is left, which takes the run past the wait and
  // through to its end.
  ASSERT_TRUE(Drive(clock, [&] { return gThreadCount.UploadFile.load() == 0; }));
  EXPECT_EQ(Calls("getNewFileDataCenter"), 1u);
  EXPECT_TRUE(Loaded(13));
  EXPECT_EQ(ServerContent(task->updateFileId), Md5Of(content) + " 1000");
}

}  // namespace
}  // namespace vexil::test
