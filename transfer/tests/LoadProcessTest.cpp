#include "transfer/LoadProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/SyncController.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "transfer/Download.h"
#include "transfer/SyncProcess.h"
#include "transfer/Upload.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// The queues of a process against the stand-in service, with the sync
// database of the signed-in user.
class LoadProcessTest : public ServiceApiTest {
 protected:
  LoadProcessTest() {
    root = std::stoll(Service().Admin("/admin/folder", {{"login", login}, {"name", "up"}})["id"]);
  }
  // The body runs before the members are destroyed, so queue threads end while the database is
  // still there. It dereferences process, so a test that drops the process has to put another one
  // in its place.
  ~LoadProcessTest() override { EXPECT_TRUE(process->WaitForQueues(std::chrono::seconds(20))); }

  // An upload the service has started and not finished.
  std::int64_t StartedUpload(const std::string& name) {
    return AcquireMyWeb()->uploadStartFile(root, name, 100);
  }
  void PartFile(const std::string& name) {
    std::ofstream(fs::path(desktop->Path.partsDir) / name) << "part";
  }
  std::vector<std::string> PartFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(desktop->Path.partsDir)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no particular order; sorting lets a test compare with a plain list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::int64_t> KeptCancels() {
    std::vector<std::int64_t> ids;
    if (auto rows = GlobalDB()->GetCancelQueue()) {
      for (const auto& row : *rows) ids.push_back(row.FileID);
    }
    return ids;
  }
  bool QueuesDone() { return process->WaitForQueues(std::chrono::seconds(20)); }

  // Declared before process and therefore destroyed after it.
  UserDatabase database{*desktop, sandbox};
  std::int64_t root = 0;  // a folder of the signed-in account
  std::shared_ptr<TLoadProcess> process = std::make_shared<TUploadProcess>();
};

TEST_F(LoadProcessTest, ACancelIsSentItsPartFilesGoAndItsRowIsDropped) {
  const std::int64_t id = StartedUpload("a.bin");
  ASSERT_GT(id, 0);
  const std::string ownPrefix = std::to_string(id) + "_";
  for (const std::string& name : {ownPrefix + "0-99.part", ownPrefix + "100-199.part"})
    PartFile(name);
  // Both names come close to the pattern but must stay. For id 7, "71_0-9.part" starts with the
  // digit of the id but not with "7_", and "7_0-99.txt" has the prefix but another extension. They
  // stand in sorted order, since '1' sorts before '_', which the comparison with PartFiles needs.
  const std::vector<std::string> others{std::to_string(id) + "1_0-9.part", ownPrefix + "0-99.txt"};
  for (const std::string& name : others) PartFile(name);

  process->AddToCancelUploadQueue(id, "a.bin", true);
  ASSERT_TRUE(QueuesDone());
  EXPECT_EQ(Identities("uploadCancelFile").size(), 1u);
  EXPECT_EQ(PartFiles(), others);
  EXPECT_TRUE(KeptCancels().empty());
  // A queue thread counts itself until its object is gone, after the queue.
  EXPECT_TRUE(Eventually([] { return gThreadCount.CancelUploadFileQueue.load() == 0; }));
}

TEST_F(LoadProcessTest, AFailedCancelIsKeptAndSentAgainWithTheNextRoundAndAfterSignIn) {
  const std::int64_t first = StartedUpload("a.bin");
  const std::int64_t second = StartedUpload("b.bin");
  const std::int64_t third = StartedUpload("c.bin");
  PartFile(std::to_string(first) + "_0-99.part");
  // The fault covers one call: the first cancel fails, the ones after it go through.
  Service().ScriptFault("uploadCancelFile", "http500", 1);
  process->AddToCancelUploadQueue(first, "a.bin", true);
  ASSERT_TRUE(QueuesDone());
  EXPECT_EQ(KeptCancels(), std::vector<std::int64_t>{first}) << "the server still holds it";
  EXPECT_TRUE(PartFiles().empty()) << "the part files go at once";

  process->AddToCancelUploadQueue(second, "b.bin", true);
  ASSERT_TRUE(QueuesDone());
  // One failed call for the first id, then one call for each of the two ids in this round: 1 + 2 =
  // 3.
  EXPECT_EQ(Calls("uploadCancelFile"), 3u);
  EXPECT_TRUE(KeptCancels().empty());

  // Failed again, then a new run of the program signs in.
  Service().ScriptFault("uploadCancelFile", "http500", 1);
  process->AddToCancelUploadQueue(third, "c.bin", true);
  ASSERT_TRUE(QueuesDone());
  EXPECT_EQ(KeptCancels(), std::vector<std::int64_t>{third});
  // A process of another kind takes over the kept row, so the row is tied to the database and not
  // to the process that wrote it.
  process = std::make_shared<TSyncProcess>();
  process->ResumeCancelUploadQueue();
  ASSERT_TRUE(QueuesDone());
  // The three calls from before, the failed one for the third id and its repeat make 5.
  EXPECT_EQ(Calls("uploadCancelFile"), 5u);
  EXPECT_TRUE(KeptCancels().empty());
}

TEST_F(LoadProcessTest, ACancelQueuedAtTheEndOfTheProgramIsSentAfterTheNextSignIn) {
  const std::int64_t id = StartedUpload("a.bin");
  // Set before the cancel is queued, so no call goes out; the row must be written all the same, as
  // it is what the next sign-in works from.
  desktop->stopProcess = true;
  process->AddToCancelUploadQueue(id, "a.bin", true);
  ASSERT_TRUE(QueuesDone());
  EXPECT_EQ(Calls("uploadCancelFile"), 0u);
  EXPECT_EQ(KeptCancels(), std::vector<std::int64_t>{id});

  desktop->stopProcess = false;
  process = std::make_shared<TUploadProcess>();
  process->ResumeCancelUploadQueue();
  ASSERT_TRUE(QueuesDone());
  EXPECT_EQ(Calls("uploadCancelFile"), 1u);
  EXPECT_TRUE(KeptCancels().empty());
  process->AddToCancelUploadQueue(0, "none", true);
  process->AddToCancelUploadQueue(-4, "none", true);
  EXPECT_TRUE(KeptCancels().empty()) << "only real ids are cancelled";
}

TEST_F(LoadProcessTest, EveryFinishedDownloadIsReportedAlsoWhileTheQueueEnds) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 12; ++i)
    ids.push_back(Service().CreateFile(login, root, "f" + std::to_string(i)));
  // Added while the queue works, and again after its thread has ended.
  for (int i = 0; i < 8; ++i) process->AddToDownloadFinishedQueue(ids[i]);
  // Waiting before each add lets the queue run empty first, so every one of these four ids needs
  // the queue to take up work again.
  for (int i = 8; i < 12; ++i) {
    ASSERT_TRUE(QueuesDone());
    process->AddToDownloadFinishedQueue(ids[i]);
  }
  // An id of 0 is dropped, so 13 adds give 12 calls.
  process->AddToDownloadFinishedQueue(0);
  ASSERT_TRUE(QueuesDone());
  EXPECT_EQ(Calls("downloadFinished"), 12u);
  EXPECT_TRUE(Eventually([] { return gThreadCount.DownloadFinishedQueue.load() == 0; }));
}

TEST_F(LoadProcessTest, AQueueThreadKeepsItsProcessUntilItEnds) {
  const std::int64_t file = Service().CreateFile(login, root, "f");
  // The delayed answer keeps the queue thread busy while the test lets go of its own reference.
  Service().ScriptFault("downloadFinished", "delay", 1, "", 300);
  process->AddToDownloadFinishedQueue(file);
  // A weak pointer watches the object without keeping it; after the reset, only a reference held
  // by the queue thread can.
  std::weak_ptr<TLoadProcess> alive = process;
  process.reset();
  EXPECT_FALSE(alive.expired());
  ASSERT_TRUE(WaitUntil([&] { return alive.expired(); }));
  EXPECT_EQ(Calls("downloadFinished"), 1u);
  // The fixture's destructor waits on process, which must not be null by then.
  process = std::make_shared<TUploadProcess>();
}

TEST_F(LoadProcessTest, TheSyncControllerGoesOnlyOnceItsProcessQueueThreadsHaveEnded) {
  // The queue thread reads the account, the options and the program's state,
  // which the program frees right after the controller.
  const std::int64_t file = Service().CreateFile(login, root, "f");
  Service().ScriptFault("downloadFinished", "delay", 1, "", 300);
  auto sync = std::make_unique<TSync>();
  sync->Process = std::make_shared<TSyncProcess>();
  sync->Process->AddToDownloadFinishedQueue(file);
  // Read right after the add with no wait: the thread already counts when the add returns, not
  // only once it gets to run.
  ASSERT_EQ(gThreadCount.DownloadFinishedQueue.load(), 1);
  // The checks below follow without any wait, so the destructor itself has to wait for the delayed
  // call.
  sync.reset();
  EXPECT_EQ(gThreadCount.DownloadFinishedQueue.load(), 0);
  EXPECT_EQ(Calls("downloadFinished"), 1u);
}

TEST_F(LoadProcessTest, ItemInfoRefreshesOnlySyncedItemsOfTheSyncProcess) {
  const std::int64_t file = Service().CreateFile(login, root, "f.txt", 1234);
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->id = file;
  item->isFile = true;
  // The row holds size 1 while the service reports 1234, so a refresh shows as a changed size.
  item->SFolder_id = 1;
  item->size = 1;
  ASSERT_TRUE(GlobalDB()->AddSTask(*item));
  process->AddToGetItemInfoQueue(file, true);
  ASSERT_TRUE(QueuesDone());
  EXPECT_EQ(GlobalDB()->GetSTaskById(0, file, true)->size, 1) << "not for a manual process";

  // Same row and same request, now through a sync process: this time the size is taken over.
  process = std::make_shared<TSyncProcess>();
  process->AddToGetItemInfoQueue(file, true);
  ASSERT_TRUE(QueuesDone());
  EXPECT_EQ(GlobalDB()->GetSTaskById(0, file, true)->size, 1234);
}

TEST_F(LoadProcessTest, ContainersMakeTheirPartsAndWaitForTheirQueues) {
  const std::int64_t file = Service().CreateFile(login, root, "f");
  {
    // The inner block ends the download's life before the calls are counted. No QueuesDone is
    // needed, because the destructor waits.
    TDownload download;
    ASSERT_TRUE(download.List && download.History && download.Process);
    download.Process->AddToDownloadFinishedQueue(file);
  }
  EXPECT_EQ(Calls("downloadFinished"), 1u) << "the end waited for the queue";
  TUpload upload;
  EXPECT_TRUE(upload.List && upload.History && upload.Process);
  EXPECT_EQ(upload.destId, 0);
}

}  // namespace
}  // namespace vexil::test
