// An upload whose program is killed in the middle and started again.
#include <gtest/gtest.h>

#include "database/LumoSqlConnectMgr.h"

#include "serverapi/MyWeb.h"
#include "tests/support/TransferHostLauncher.h"
#include "transfer/tests/UploadTestSupport.h"

namespace vexil::test {
namespace {

class UploadKillTest : public UploadTest {
 protected:
  // The ranges of `fileId` the server holds: "<start> <length>" each.
  std::vector<std::string> Held(std::int64_t fileId) {
    std::vector<std::string> held;
    if (auto ranges = AcquireMyWeb()->getResumableInfo(fileId)) {
      for (int i = 0; i < ranges->Count(); ++i) {
        const TSegment& range = *ranges->GetItems(i);
        held.push_back(std::to_string(range.Start) + " " +
                       std::to_string(range.Finish - range.Start + 1));
      }
    }
    return held;
  }
  // The file id named by the posts so far (0 before the first).
  static std::int64_t PostedFileId() {
    const std::string prefix = "/upload\t\t";
    for (const std::string& entry : Service().Requests()) {
      if (entry.starts_with(prefix)) return std::stoll(entry.substr(prefix.size()));
    }
    return 0;
  }
  // The host's run on the user folder: the test's own handle on sync.db is
  // closed meanwhile, as only one program uses it at a time.
  void WithHost(const std::function<void(TransferHostLauncher&)>& run) {
    FreeGlobalDB();
    DBResetAll(true);
    {
      TransferHostLauncher host(Service().ApiUrl(), login, kPassword, userDir);
      run(host);
    }
    CreateGlobalDB(userDir + "/sync.db");
    GlobalDB()->CreateDB();
  }

  std::string userDir = desktop->Path.myUserDir;
};

TEST_F(UploadKillTest, AKilledUploadResumesWithoutSendingTheHeldRangesAgain) {
  const std::string content = Generated(24 * kMiB, 31);
  auto task = NewUpload(1, "large.bin", content);
  // The first post stalls at the service: the program dies while it waits.
  Service().ScriptFault("/upload", "delay", 1, "", 4000);
  std::int64_t fileId = 0;
  WithHost([&](TransferHostLauncher& host) {
    ASSERT_TRUE(Eventually(
        [&] {
          fileId = PostedFileId();
          std::int64_t held = 0;
          if (fileId > 0) {
            for (const std::string& range : Held(fileId))
              held += std::stoll(range.substr(range.find(' ')));
          }
          return held >= 18 * kMiB;
        },
        std::chrono::seconds(60)));
    host.Kill();
  });
  const std::vector<std::string> heldAtKill = Held(fileId);
  ASSERT_FALSE(heldAtKill.empty());
  std::int64_t heldBytes = 0;
  for (const std::string& range : heldAtKill)
    heldBytes += std::stoll(range.substr(range.find(' ')));
  ASSERT_LT(heldBytes, static_cast<std::int64_t>(content.size()));

  // The next start of the program takes the interrupted transfer up again.
  TOwnedRef<TDownloadTask> row = GlobalDB()->GetDTaskById(1, true);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->UploadId, fileId);
  row->Status = TDownloadTaskStatus::dtsReady;
  ASSERT_TRUE(GlobalDB()->UpdateDTaskEx(row.get(), {TDownloadTaskParam::dtpStatus}, 0));
  Service().Admin("/admin/requests/clear");
  WithHost([](TransferHostLauncher& host) { EXPECT_EQ(host.Wait(std::chrono::seconds(120)), 0); });
  EXPECT_EQ(ServerContent(fileId), Md5Of(content) + " " + std::to_string(content.size()));
  std::int64_t sent = 0;
  for (const std::string& post : Posts()) {
    const std::int64_t start = std::stoll(post);
    const std::int64_t length = std::stoll(post.substr(post.find(' ')));
    for (const std::string& range : heldAtKill) {
      const std::int64_t heldStart = std::stoll(range);
      const std::int64_t heldEnd = heldStart + std::stoll(range.substr(range.find(' ')));
      EXPECT_TRUE(start + length <= heldStart || start >= heldEnd) << post << " vs " << range;
    }
    sent += length;
  }
  EXPECT_EQ(sent, static_cast<std::int64_t>(content.size()) - heldBytes);
  EXPECT_EQ(StatusOf(1), TDownloadTaskStatus::dtsDeleted);  // loaded: its row is gone
}

}  // namespace
}  // namespace vexil::test
