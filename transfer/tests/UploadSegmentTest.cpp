// Posts of single ranges against the stand-in service.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/LocalDisk.h"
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

TEST_F(UploadTest, ARangeAboveTheMemoryBudgetIsSentFromTheFileAndNoPartFileIsMade) {
  // Segments of other files hold more than a memory budget would allow.
  UploadOptMan().IncSegmentsSize(300 * kMiB);
  const std::string content = Generated(4096, 23);
  auto task = NewUpload(3, "big.bin", content);
  Run(*task);
  UploadOptMan().DecSegmentsSize(300 * kMiB);
  EXPECT_TRUE(Loaded(3)) << ErrorOf(3);
  EXPECT_EQ(ServerContent(task->UploadId), Md5Of(content) + " 4096");
  std::error_code error;
  EXPECT_TRUE(std::filesystem::is_empty(desktop->Path.partsDir, error) || error);
}

TEST_F(UploadTest, ARangeIsReadFromTheFileAsItIsSentAndNeverHeldWhole) {
  if (!PeakMemory::kMeaningful) GTEST_SKIP() << "the peak counts the sanitizer's shadow";
  // One range per upload. What any upload holds (its threads, connection,
  // database pages, the sanitizer's own) is the growth of a 1 MiB one; a
  // range of 48 MiB may add only a little to it, where a post that held its
  // range whole would add the range.
  UploadOptMan().Enabled = false;
  userOptions->Upload.SegmentsCount = 1;
  std::int64_t id = 5;
  const auto growthOf = [&](std::int64_t size) {
    std::string content = Generated(size, 29 + static_cast<unsigned>(id));
    auto task = NewUpload(id, "held" + std::to_string(id) + ".bin", content);
    const std::string md5 = Md5Of(content);
    content = std::string();
    const PeakMemory memory;
    Run(*task);
    const std::int64_t growth = memory.Growth();
    EXPECT_TRUE(Loaded(id)) << ErrorOf(id);
    EXPECT_EQ(ServerContent(task->UploadId), md5 + " " + std::to_string(size));
    ++id;
    return growth;
  };
  growthOf(kMiB);  // the costs of a first upload of the process
  const std::int64_t small = growthOf(kMiB);
  const std::int64_t size = 48 * kMiB;
  const std::int64_t large = growthOf(size);
  UploadOptMan().Enabled = true;
  EXPECT_LT(large - small, size / 8)
      << "a 1 MiB upload grew by " << small << ", one of " << size << " by " << large;
}

namespace fs = std::filesystem;

// Writes `content` over the file, as a save in place does, with a later
// time of change.
void SaveInPlace(const std::string& path, const std::string& content) {
  const auto before = fs::last_write_time(path);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  fs::last_write_time(path, before + std::chrono::seconds(2));
}

// The sync engine's mark of an upload as new whose file it saw change
// while the upload goes.
void MarkChanged(std::int64_t id) {
  TOwnedRef<TDownloadTask> row = GlobalDB()->GetDTaskById(id, true);
  ASSERT_TRUE(row);
  row->Modified = true;
  GlobalDB()->UpdateDTaskEx(row.get(), {TDownloadTaskParam::dtpModified}, 0);
}

// Runs `atBlock` in the file layer's hook as the upload's `n`th block of
// the file at `path` is about to be read (0 first), once; its answer is the
// hook's. Taken back when the object goes.
class AtRangeBlock {
 public:
  AtRangeBlock(std::string path, int n, std::function<int()> atBlock) {
    LocalDisk::SetDiskFault([this, path = std::move(path), n, atBlock = std::move(atBlock)](
                                std::string_view step, const std::string& at) {
      return step == "read" && at == path && blocks_.fetch_add(1) == n ? atBlock() : 0;
    });
  }
  ~AtRangeBlock() { LocalDisk::SetDiskFault(nullptr); }
  AtRangeBlock(const AtRangeBlock&) = delete;
  AtRangeBlock& operator=(const AtRangeBlock&) = delete;

 private:
  std::atomic<int> blocks_{0};
};

// A range the disk will not read, or whose file ends before it, cannot be
// sent: the segment ends, and the next run starts the upload anew and sends
// the file as it is. A file rewritten while its range is read and that no
// sync engine marked changed fails the whole-file check, as a copy of the
// range taken before the rewrite would: its next run starts anew too.
TEST_F(UploadTest, ARangeThatCannotBeSentAsOneFileEndsTheUploadAndTheNextRunSendsTheFileAsItIs) {
  const struct {
    const char* name;
    // Done at the reading of the range's second block; the hook's answer.
    std::function<int(const std::string& path)> atSecondBlock;
    std::string error;
  } cases[] = {
      {"the disk refuses a read", [](const std::string&) { return EIO; },
       ErrorsText("fileSegmentUpload") + ": " + ErrorsText("getSegment")},
      {"the file is cut short",
       [](const std::string& path) {
         fs::resize_file(path, 1000);
         return 0;
       },
       ErrorsText("fileSegmentUpload") + ": " + ErrorsText("getSegment")},
      {"the file is rewritten in place",
       [](const std::string& path) {
         SaveInPlace(path, std::string(kMiB, 'r'));
         return 0;
       },
       "md5 check failed"},
  };
  UploadOptMan().Enabled = false;
  userOptions->Upload.SegmentsCount = 1;
  std::int64_t id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = NewUpload(id, "changed" + std::to_string(id) + ".bin",
                          Generated(kMiB, 30 + static_cast<unsigned>(id)));
    const std::string path = task->GetPath();
    {
      const AtRangeBlock rewrite(path, 1, [&] { return c.atSecondBlock(path); });
      Run(*task);
    }
    EXPECT_EQ(StatusOf(id), D::dtsError);
    EXPECT_NE(ErrorOf(id).find(c.error), std::string::npos) << ErrorOf(id);

    TOwnedRef<TDownloadTask> again = GlobalDB()->GetDTaskById(id, true);
    ASSERT_TRUE(again);
    again->Status = D::dtsReady;
    Run(*again);
    EXPECT_TRUE(Loaded(id)) << ErrorOf(id);
    std::ifstream in(path, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ServerContent(again->UploadId), Md5Of(now) + " " + std::to_string(now.size()));
    ++id;
  }
  UploadOptMan().Enabled = true;
}

// A file saved again while its range is read, which the sync engine marks
// (as it marks an upload as new whose file changed while it goes): the
// upload under way ends as the one file of that name, the sync engine is
// asked to check the file again, and the update it starts brings the
// service the file's last bytes. The file was never started as new twice.
TEST_F(UploadTest, AFileSavedAgainWhileItsRangeIsReadEndsAsOneUploadThatItsUpdateFollows) {
  const std::size_t size = 2 * kMiB;
  const std::string first = Generated(size, 41);
  const std::string last = Generated(size, 42);
  // One range, read by one thread: the save falls between its blocks.
  UploadOptMan().Enabled = false;
  userOptions->Upload.SegmentsCount = 1;
  auto task = NewUpload(7, "saved again.bin", first);
  const std::string path = task->GetPath();
  {
    const AtRangeBlock save(path, 1, [&] {
      SaveInPlace(path, last);
      MarkChanged(7);
      return 0;
    });
    Run(*task);
  }
  UploadOptMan().Enabled = true;
  ASSERT_TRUE(Loaded(7)) << ErrorOf(7);
  EXPECT_EQ(Calls("simpleUploadStarts") + Calls("simpleUploadStart") + Calls("uploadStartFile"),
            1u);
  EXPECT_EQ(hooks->Changed().size(), 1u) << "the sync engine checks the file again";
  EXPECT_NE(ServerContent(task->UploadId), Md5Of(last) + " " + std::to_string(size))
      << "the upload sent the first bytes it read";

  // The update the sync engine starts for the change.
  auto update = NewUpload(8, "saved again.bin", last);
  update->updateFileId = task->UploadId;
  Run(*update);
  EXPECT_TRUE(Loaded(8)) << ErrorOf(8);
  EXPECT_EQ(ServerContent(task->UploadId), Md5Of(last) + " " + std::to_string(size));
  EXPECT_EQ(Calls("simpleUploadStarts") + Calls("simpleUploadStart") + Calls("uploadStartFile"),
            1u);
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

// A save that writes the file anew cuts it first: a range read then finds
// the file ending before it. The post is lost, the range is tried again
// after the retry delay, and by then the save has ended: the range goes
// whole, once, and the upload as new is the one file of that name.
TEST_F(DrivenSegmentTest, AFileCutAsItIsSavedAnewIsSentWholeOnceTheSaveEnded) {
  UploadOptMan().Enabled = false;
  userOptions->Upload.SegmentsCount = 1;
  const std::string last = Generated(kMiB, 44);
  auto task = NewUpload(9, "saved anew.bin", Generated(kMiB, 43));
  const std::string path = task->GetPath();
  const AtRangeBlock cut(path, 1, [&] {
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    MarkChanged(9);
    return 0;
  });
  std::thread starter([&] { EXPECT_TRUE(StartLoad(*task, PT::ptSync, mainWindow->GetHandle())); });
  // The segment waits out its retry delay; the save ends meanwhile.
  ASSERT_TRUE(Drive(clock, [&] { return ErrorOf(9).starts_with(ErrorsText("retryNumber")); }))
      << ErrorOf(9);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << last;
  ASSERT_TRUE(Drive(clock, [&] { return gThreadCount.UploadFile.load() == 0; }));
  starter.join();
  UploadOptMan().Enabled = true;
  ASSERT_TRUE(Loaded(9)) << ErrorOf(9);
  EXPECT_EQ(Posts(), (std::vector<std::string>{"0 1048576", "0 1048576"}));
  EXPECT_EQ(ServerContent(task->UploadId), Md5Of(last) + " " + std::to_string(kMiB));
  EXPECT_EQ(Calls("simpleUploadStarts") + Calls("simpleUploadStart") + Calls("uploadStartFile"),
            1u);
}

}  // namespace
}  // namespace vexil::test
