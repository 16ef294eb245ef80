// The whole engine end to end: two computers of one account, each a test
// host process in a sandbox of its own with its own sync.db, against the
// stand-in service. What one syncs up the other syncs down.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sync/tests/SyncHostTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// A fresh folder of 1,000 files in 100 folders (10 top folders with 9
// sub-folders each, 10 files in each folder): many batches of upload starts,
// every job of the scheduler busy, and folders made before their files.
constexpr int kTopFolders = 10;
constexpr int kSubFolders = 9;
constexpr int kFilesPerFolder = 10;

void WriteFiles(const fs::path& folder, const std::string& tag) {
  fs::create_directories(folder);
  for (int i = 0; i < kFilesPerFolder; ++i) {
    // Contents and sizes differ from file to file.
    std::ofstream(folder / ("file" + std::to_string(i) + ".txt"), std::ios::binary)
        << tag << " " << i << std::string(static_cast<std::size_t>(i * 37), 'x');
  }
}

void MakeTree(const fs::path& root) {
  for (int top = 0; top < kTopFolders; ++top) {
    const fs::path topFolder = root / ("folder" + std::to_string(top));
    WriteFiles(topFolder, "top" + std::to_string(top));
    for (int sub = 0; sub < kSubFolders; ++sub) {
      WriteFiles(topFolder / ("sub" + std::to_string(sub)),
                 "sub" + std::to_string(top) + "." + std::to_string(sub));
    }
  }
}

class EndToEndSyncTest : public SyncHostTest {
 protected:
  static constexpr const char* kLogin = "both@example.com";
  int RunHost(const std::string& computer, const fs::path& root) {
    return SyncHostTest::RunHost(kLogin, computer, root);
  }
};

TEST_F(EndToEndSyncTest, AFreshTreeSyncsUpFromOneComputerAndDownToAnother) {
  Service().CreateAccount(kLogin, kPassword);
  const fs::path up = sandbox.Dir("alpha/Corvane");
  MakeTree(up);
  const Tree made = LocalTree(up, Hidden);
  ASSERT_EQ(made.size(), std::size_t(kTopFolders * (1 + kSubFolders) * (1 + kFilesPerFolder)));

  ASSERT_EQ(RunHost("alpha", up), 0);
  const Tree synced = LocalTree(up, Hidden);
  ExpectSameTrees(synced, ServiceTree(Service(), kLogin));
  Tree ownItems = synced;
  for (const char* name : {"My Music", "My Video", "My Photo", "My Books", "My Documents"}) {
    EXPECT_EQ(ownItems.erase(name), 1u) << "a new sync root gets its default folder " << name;
  }
  EXPECT_TRUE(SameTrees(ownItems, made)) << "the user's items are as they were made";

  const fs::path down = sandbox.Dir("beta") / "Corvane";
  ASSERT_EQ(RunHost("beta", down), 0);
  const Tree fetched = LocalTree(down, Hidden);
  ExpectSameTrees(fetched, ServiceTree(Service(), kLogin));
  EXPECT_TRUE(SameTrees(fetched, synced)) << "the second computer holds what the first one synced";
}

}  // namespace
}  // namespace vexil::test
