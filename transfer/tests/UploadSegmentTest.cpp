// Posts of single ranges against the stand-in service.
#include <gtest/gtest.h>

#include "serverapi/ConnectionGate.h"
#include "serverapi/MyWeb.h"
#include "tests/support/PeakMemory.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/tests/UploadTestSupport.h"

namespace vexil::test {
namespace {

using D = TDownloadTaskStatus;
using PT = TProcessType;

TEST(UploadReplyTest, StoredRepliesAndReadableRefusals) {
  EXPECT_TRUE(
      TUploadSegmentThread::IsStored("<upload-result savedFilesOrChunks=\"1\"></upload-result>"));
  EXPECT_TRUE(TUploadSegmentThread::IsStored(
      "<upload-result savedFilesOrChunks=\"0\">duplicate received at 5</upload-result>"));
  EXPECT_FALSE(
      TUploadSegmentThread::IsStored("<upload-result savedFilesOrChunks=\"0\"></upload-result>"));
  EXPECT_FALSE(TUploadSegmentThread::IsStored("savedFilesOrChunks=\"1\""));
  const struct {
    const char* reply;
    const char* text;
  } cases[] = {
      {"<input type=\"hidden\" id=\"alert\" value=\"Quota reached\"></body>", "Quota reached"},
      {"<input id=\"alert\" value=\"cut", "cut"},
      {"<html><!-- cause=Disk full --></html>", "Disk full "},
      {"<html><!-- cause=open", "open"},
      {"plain words", "plain words"},
  };
  for (const auto& c : cases) EXPECT_EQ(TUploadSegmentThread::GetAlertText(c.reply), c.text);
}

TEST_F(UploadTest, EachRangeIsPostedRawToItsAddressWithItsFirstByte) {
  UploadOptMan().Enabled = false;
  userOptions->Upload.SegmentsCount = 3;
  const std::string content = Generated(3 * kMiB, 21);
  auto task = NewUpload(1, "parts.bin", content);
  Run(*task);
  UploadOptMan().Enabled = true;
  EXPECT_TRUE(Loaded(1));
  auto posts = Posts();
  std::sort(posts.begin(), posts.end(), [](const std::string& a, const std::string& b) {
    return std::stoll(a) < std::stoll(b);
  });
  EXPECT_EQ(posts, (std::vector<std::string>{"0 1048576", "1048576 1048576", "2097152 1048576"}));
  EXPECT_EQ(ServerContent(task->UploadId), Md5Of(content) + " " + std::to_string(content.size()));
}

TEST_F(UploadTest, AReplyThatDoesNotSayStoredIsPostedAgainFiveTimesAtMost) {
  const std::string content = Generated(1000, 22);
  auto stored = NewUpload(1, "fifth.bin", content);
  Service().ScriptFault("/upload", "notstored", 4);
  Run(*stored);
  EXPECT_EQ(Posts().size(), 5u);
  EXPECT_TRUE(Loaded(1));

  Service().Admin("/admin/requests/clear");
  auto failed = NewUpload(2, "never.bin", content);
  Service().ScriptFault("/upload", "notstored", 10);
  Run(*failed);
  EXPECT_EQ(Posts().size(), 5u);
  EXPECT_EQ(StatusOf(2), D::dtsError);
  EXPECT_EQ(ErrorOf(2), ErrorsText("fileSegmentUpload") +
                            ": <upload-result savedFilesOrChunks=\"0\"></upload-result>");
  // The bytes of the posts that were not stored are not the task's.
  EXPECT_EQ(failed->LoadSize, 0);
}

TEST_F(UploadTest, RefusalPagesGiveTheirTextAndAZeroDcCauseFailsAtOnce) {
  const struct {
    const char* kind;
    const char* text;
    std::size_t posts;
    std::string error;
  } cases[] = {
      {"alert", "Quota reached", 5, "Quota reached"},
      {"cause", "Disk full", 5, "Disk full "},
      {"cause", "SkinFilterEx-JasperException-IOException", 1,
       "Upload not allowed because of zero dc usability"},
      {"alert", "cause=SkinFilterEx-JasperException-IOException", 1,
       "Upload not allowed because of zero dc usability"},
  };
  std::int64_t id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Service().ClearFaults();
    Service().Admin("/admin/requests/clear");
    auto task = NewUpload(id, "refused" + std::to_string(id) + ".bin", "some bytes");
    Service().ScriptFault("/upload", c.kind, 10, c.text);
    Run(*task);
    EXPECT_EQ(Posts().size(), c.posts);
    EXPECT_EQ(ErrorOf(id), ErrorsText("fileSegmentUpload") + ": " + c.error);
    ++id;
  }
}

TEST_F(UploadTest, ARangeAboveTheMemoryBudgetIsSentFromItsPartFile) {
  // Segments of other files hold more than the budget allows.
  UploadOptMan().IncSegmentsSize(300 * kMiB);
  const std::string content = Generated(4096, 23);
  auto task = NewUpload(3, "big.bin", content);
  task->UploadId = AcquireMyWeb()->uploadStartFile(root, "big.bin", 4096);
  task->uploadUrl = Service().BaseUrl() + "/upload?dc=1&file=" + std::to_string(task->UploadId);
  GlobalDB()->UpdateDTaskEx(task.get(),
                            {TDownloadTaskParam::dtpUploadId, TDownloadTaskParam::dtpUploadUrl}, 0);
  // A part file left by an earlier run is sent as it lies.
  TSegment whole;
  whole.Start = 0;
  whole.Finish = 4095;
  const std::string part = TUploadSegmentThread::PartFileName(task->UploadId, whole);
  sandbox.WriteFile(std::filesystem::relative(part, sandbox.Root()).string(),
                    std::string(4096, 'Z'));
  Run(*task);
  UploadOptMan().DecSegmentsSize(300 * kMiB);
  EXPECT_EQ(ServerContent(task->UploadId), Md5Of(std::string(4096, 'Z')) + " 4096");
  EXPECT_NE(ErrorOf(3).find("md5 check failed"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(part));
}

TEST_F(UploadTest, ARangeHeldInMemoryTakesItsOwnSizeOnly) {
  if (!PeakMemory::kMeaningful) GTEST_SKIP() << "the peak counts the sanitizer's shadow";
  // One range of 24 MiB within the budget: held in memory while it is posted.
  UploadOptMan().Enabled = false;
  userOptions->Upload.SegmentsCount = 1;
  const std::int64_t size = 24 * kMiB;
  std::string content = Generated(size, 29);
  auto task = NewUpload(5, "held.bin", content);
  const std::string md5 = Md5Of(content);
  content = std::string();
  const PeakMemory memory;
  Run(*task);
  const std::int64_t growth = memory.Growth();
  UploadOptMan().Enabled = true;
  EXPECT_TRUE(Loaded(5));
  EXPECT_EQ(ServerContent(task->UploadId), md5 + " " + std::to_string(size));
  // A stream grown by its writes held up to twice the range on its way.
  EXPECT_LT(growth, size * 3 / 2);
}

TEST_F(UploadTest, AnHttpsUploadAddressIsNeverPostedInTheClear) {
  auto task = NewUpload(4, "secret.bin", "confidential");
  // The service gives a plain address; the task holds it as the server
  // would hand out a secure one.
  task->UploadId = AcquireMyWeb()->uploadStartFile(root, "secret.bin", task->FileSize);
  task->uploadUrl = "https://127.0.0.1:" + std::to_string(Service().Port()) +
                    "/upload?dc=1&file=" + std::to_string(task->UploadId);
  GlobalDB()->UpdateDTaskEx(task.get(),
                            {TDownloadTaskParam::dtpUploadId, TDownloadTaskParam::dtpUploadUrl}, 0);
  Service().Admin("/admin/requests/clear");
  Run(*task);
  EXPECT_TRUE(Posts().empty());  // no TLS there: nothing reached it in plain HTTP
  EXPECT_EQ(StatusOf(4), D::dtsError);
}

// A started upload whose row the server answered without address or with
// a negative id: the posts cannot be made.
TEST_F(UploadTest, AnEmptyAddressOrANegativeIdFailTheSegment) {
  const struct {
    const char* uploadUrl;
    std::int64_t fileId;
    const char* error;
  } cases[] = {{"", 77, "UploadURL is empty"},
               {"http://127.0.0.1:1/upload?x=1", -7, "UploadId < 0"}};
  std::int64_t id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto task = NewUpload(id, "odd" + std::to_string(id) + ".bin", "bytes");
    TFileUploadInfoEx info;
    info.fileId = c.fileId;
    info.uploadUrl = c.uploadUrl;
    info.DTaskId = id;
    ASSERT_TRUE(GlobalDB()->AddItem(TTableList::tlFileUploadInfo, &info));
    Run(*task);
    EXPECT_EQ(ErrorOf(id), ErrorsText("fileSegmentUpload") + ": " + c.error);
    ++id;
  }
  EXPECT_EQ(Calls("simpleUploadStarts"), 0u);
}

// Runs whose time rules the test drives itself.
using DrivenSegmentTest = UploadTestBase<FakeClock::Mode::Manual>;

TEST_F(DrivenSegmentTest, PausingCutsThePostAndTheNextRunSendsTheRangeWhole) {
  userOptions->Upload.ToLimitSpeed = true;
  userOptions->Upload.MaxSpeed = 64 * 1024;  // a block of 64 KiB a second
  const std::string content = Generated(kMiB, 24);
  auto task = NewUpload(5, "paused.bin", content);
  std::thread starter([&] { EXPECT_TRUE(StartLoad(*task, PT::ptSync, mainWindow->GetHandle())); });
  ASSERT_TRUE(Drive(clock, [&] { return task->LoadSize > 0; }));
  desktop->SetAppStatus(TApplicationStatus::asPaused);
  ASSERT_TRUE(Drive(clock, [&] { return gThreadCount.UploadFile.load() == 0; }));
  starter.join();
  EXPECT_EQ(StatusOf(5), D::dtsStoped);
  EXPECT_EQ(task->LoadSize, 0);
  desktop->SetAppStatus(TApplicationStatus::asNormal);
  userOptions->Upload.ToLimitSpeed = false;

  TOwnedRef<TDownloadTask> again = GlobalDB()->GetDTaskById(5, true);
  ASSERT_TRUE(again);
  again->Status = D::dtsReady;
  Service().Admin("/admin/requests/clear");
  std::thread restarter(
      [&] { EXPECT_TRUE(StartLoad(*again, PT::ptSync, mainWindow->GetHandle())); });
  ASSERT_TRUE(Drive(clock, [&] { return Loaded(5) && gThreadCount.UploadFile.load() == 0; }));
  restarter.join();
  EXPECT_EQ(Posts(), (std::vector<std::string>{"0 1048576"}));
  EXPECT_EQ(ServerContent(again->UploadId), Md5Of(content) + " " + std::to_string(kMiB));
}

TEST_F(DrivenSegmentTest, ALocalFileThatVanishesBetweenAttemptsFailsTheUpload) {
  const std::string content = Generated(4000, 25);
  auto task = NewUpload(6, "vanish.bin", content);
  Service().ScriptFault("/upload", "http500", 1);
  std::thread starter([&] { EXPECT_TRUE(StartLoad(*task, PT::ptSync, mainWindow->GetHandle())); });
  // The first post failed; the segment waits out its retry delay.
  ASSERT_TRUE(Drive(clock, [&] { return Posts().size() == 1; }));
  std::filesystem::remove(task->GetPath());
  ASSERT_TRUE(Drive(clock, [&] { return gThreadCount.UploadFile.load() == 0; }));
  starter.join();
  EXPECT_EQ(StatusOf(6), D::dtsError);
  EXPECT_EQ(ErrorOf(6), ErrorsText("fileSegmentUpload") + ": " + ErrorsText("sourceFileNotExists"));
  EXPECT_EQ(hooks->Outcomes().back(), TSyncItemOutcome::soRetry);
}

}  // namespace
}  // namespace vexil::test
