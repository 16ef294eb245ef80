// A sync download survives the death of the program: the transfer host is
// killed in the middle of a download of several segments and started again,
// and the file ends byte for byte as the service holds it.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/CaseFold.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/TransferHostLauncher.h"
#include "transfer/MD5.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// The files below `folder` in a ".crvx" folder, and their bytes.
struct TTempFiles {
  int count = 0;
  std::int64_t bytes = 0;
};
TTempFiles TempFiles(const fs::path& folder) {
  TTempFiles found;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file(error) &&
        entry.path().string().find("/.crvx/") != std::string::npos) {
      ++found.count;
      found.bytes += static_cast<std::int64_t>(entry.file_size(error));
    }
  }
  return found;
}

class TransferKillTest : public ServiceApiTest {
 protected:
  TransferKillTest() {
    // The host reads these options from the user's folder.
    userOptions->Path = userDir.string();
    userOptions->Download.SegmentsCount = 4;
    userOptions->Download.DataToDisk = 1 << 20;
    userOptions->Download.AutoParams = false;
    userOptions->Upload.AutoParams = false;
    userOptions->Save();
  }

  fs::path userDir = sandbox.Dir("home/.local/share/Vexil/user");
  UserDatabase database{*desktop, sandbox};
  fs::path dir = sandbox.Dir("home/Vexil");
};

TEST_F(TransferKillTest, AKilledDownloadGoesOnAfterARestartToTheWholeFile) {
  constexpr std::int64_t kSize = 6 << 20;
  const auto file = Service().Admin("/admin/file", {{"login", login},
                                                    {"name", "video.bin"},
                                                    {"generate", std::to_string(kSize)},
                                                    {"seed", "7"}});
  const std::int64_t id = std::stoll(file.at("id"));
  AddSyncDownload(id, "video.bin", 0, dir.string());

  // The host has the database to itself while it runs.
  FreeGlobalDB();
  DBResetAll(true);
  // Slow enough that the host is still in the middle when it is killed.
  Service().Admin(
      "/admin/fault",
      {{"operation", "/download"}, {"kind", "slow"}, {"times", "100"}, {"rate", "700000"}});
  {
    TransferHostLauncher host(Service().ApiUrl(), login, kPassword, userDir);
    ASSERT_TRUE(Eventually([&] { return TempFiles(sandbox.Root()).bytes > kSize / 3; },
                           std::chrono::seconds(30)))
        << Sandbox::ReadFile(userDir / "errors.log");
    host.Kill();
  }
  ASSERT_FALSE(fs::exists(dir / "video.bin"));
  const std::int64_t left = TempFiles(sandbox.Root()).bytes;
  EXPECT_GT(left, 0);
  EXPECT_LT(left, kSize);

  Service().ClearFaults();
  TransferHostLauncher again(Service().ApiUrl(), login, kPassword, userDir);
  ASSERT_EQ(again.Wait(std::chrono::seconds(60)), 0) << Sandbox::ReadFile(userDir / "errors.log");
  CreateGlobalDB((userDir / "sync.db").string());
  ASSERT_TRUE(fs::exists(dir / "video.bin"));
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(dir / "video.bin")), kSize);
  EXPECT_TRUE(SameText(MD5DigestToHex(MD5OfFile((dir / "video.bin").string())), file.at("md5")));
  EXPECT_EQ(TempFiles(sandbox.Root()).count, 0);
  EXPECT_FALSE(GlobalDB()->GetDTaskById(id, true));
}

}  // namespace
}  // namespace vexil::test
