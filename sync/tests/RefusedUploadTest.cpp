// A changed file whose upload the service refuses, or whose update meets a
// version made elsewhere, end to end in the test host: what the user finds
// on both sides afterwards.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/UserOptions.h"
#include "sync/tests/SyncHostTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/WebSite.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

class RefusedUploadTest : public SyncHostTest {
 protected:
  // An account with "notes.txt" synced up from the computer "desk".
  void SyncedUp(const std::string& login) {
    rootId = Service().CreateAccount(login, kPassword).root;
    root = sandbox.Dir(login + "/Corvane");
    Write("notes.txt", "first version");
    ASSERT_EQ(RunHost(login, "desk", root), 0);
    ASSERT_TRUE(SameTrees(LocalTree(root, Hidden), ServiceTree(Service(), login)));
  }
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(root / name, std::ios::binary) << content;
  }
  // Every upload post of the next `posts` is refused with `text`.
  void RefuseUploads(const std::string& text, int posts) {
    Service().ScriptFault("/upload", "alert", posts, text);
  }
  // The names of the user's notes in the sync root (a new root also holds
  // the folders and shortcuts the client places there).
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("notes")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The edit "my change" kept beside the file as the computer's conflicted
  // copy, `underName` under the file's own name, and both trees alike.
  void ExpectConflictedCopyBeside(const std::string& login, const std::string& underName,
                                  const std::string& why) {
    const auto names = Names();
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    EXPECT_THAT(names[0], StartsWith("notes (conflicted by desk "));
    EXPECT_EQ(Sandbox::ReadFile((root / names[0]).string()), "my change");
    EXPECT_EQ(Sandbox::ReadFile((root / "notes.txt").string()), underName) << why;
    ExpectSameTrees(LocalTree(root, Hidden), ServiceTree(Service(), login));
  }

  fs::path root;
  std::int64_t rootId = 0;
};

// The upload segment tries each post five times before the file fails.
constexpr int kPostsOfOneFailedUpload = 5;

TEST_F(RefusedUploadTest, AChangeTheServerRefusesForLackOfRightsBecomesAConflictedCopy) {
  const std::string login = "denied@example.com";
  SyncedUp(login);
  Write("notes.txt", "my change");
  RefuseUploads("Permission denied", kPostsOfOneFailedUpload);

  ASSERT_EQ(RunHost(login, "desk", root), 0);

  // The conflicted copy is a new file of its own, which the service took.
  ExpectConflictedCopyBeside(login, "first version",
                             "the server's version is back under the file's own name");
}

TEST_F(RefusedUploadTest, AnUploadRefusedForTheFolderStopsTheFileAndKeepsTheChange) {
  const std::string login = "readonly@example.com";
  SyncedUp(login);
  Write("notes.txt", "my change");
  const Tree before = ServiceTree(Service(), login);
  RefuseUploads("You don't have rights to upload to specified folder", kPostsOfOneFailedUpload);

  ASSERT_EQ(RunHost(login, "desk", root), 0);
  EXPECT_EQ(Sandbox::ReadFile((root / "notes.txt").string()), "my change");
  EXPECT_TRUE(SameTrees(ServiceTree(Service(), login), before));

  // Stopped: the next start uploads nothing, though the service would take it now.
  ASSERT_EQ(RunHost(login, "desk", root), 0);
  EXPECT_EQ(Sandbox::ReadFile((root / "notes.txt").string()), "my change");
  EXPECT_TRUE(SameTrees(ServiceTree(Service(), login), before));
}

TEST_F(RefusedUploadTest, AnUploadThatFailedIsTriedAgainAtTheNextStartAndArrives) {
  const std::string login = "retry@example.com";
  SyncedUp(login);
  Write("notes.txt", "my change");
  const Tree before = ServiceTree(Service(), login);
  RefuseUploads("Temporary trouble", kPostsOfOneFailedUpload);

  ASSERT_EQ(RunHost(login, "desk", root), 0);
  EXPECT_TRUE(SameTrees(ServiceTree(Service(), login), before)) << "the one try failed";

  ASSERT_EQ(RunHost(login, "desk", root), 0);
  EXPECT_EQ(Sandbox::ReadFile((root / "notes.txt").string()), "my change");
  ExpectSameTrees(LocalTree(root, Hidden), ServiceTree(Service(), login));
}

// The other version finishes on the service just before this computer's
// update starts there: neither edit may be lost. The host asks the server's
// history only once an hour: what it learns of the other version, it learns
// from its own upload.
class ChangedElsewhereTest : public RefusedUploadTest {
 protected:
  void SyncedUp(const std::string& login) {
    TUserOptions options;
    options.Path = HostArgs(login, "desk", root).userDir.string();
    options.Sync.RepeatAnalyze = 3600;
    options.Save();
    RefusedUploadTest::SyncedUp(login);
  }
};

TEST_F(ChangedElsewhereTest, AVersionFinishedElsewhereBeforeTheUpdateStartsIsKeptBesideTheEdit) {
  const std::string login = "raced@example.com";
  SyncedUp(login);
  Write("notes.txt", "my change");
  // The update's start waits on the service while another computer's
  // version of the file arrives there (some seconds after the first
  // version: the two are told apart by their dates).
  Service().ScriptFault("uploadStartFileUpdate", "hold");
  const TSyncHostArgs args = HostArgs(login, "desk", root);
  TransferHostLauncher host(args);
  ASSERT_TRUE(Eventually([&] { return Service().HeldRequests() == 1; }, std::chrono::seconds(60),
                         std::chrono::milliseconds(50)));
  TWebSite(Service(), login, rootId).Change("update", "notes.txt", {{"content", "their version"}});
  EXPECT_EQ(Service().ReleaseHeld(), 1);
  ASSERT_EQ(WaitForHost(host, args), 0);

  ExpectConflictedCopyBeside(login, "their version",
                             "the other computer's version under the file's own name");
}

}  // namespace
}  // namespace vexil::test
