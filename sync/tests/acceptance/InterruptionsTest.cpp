// A computer that dies in the middle of its work (kill -9, as a crash or a
// power cut ends it) takes its transfers up again from what it stored: the
// files end complete and byte-identical, none twice on the service, and no
// half-made file is left in a sync root.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/MessageDialog.h"
#include "sync/tests/acceptance/AcceptanceTest.h"
#include "tests/support/Eventually.h"
#include "tests/support/TransferProgress.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kMiB = 1 << 20;

class InterruptionTest : public AcceptanceTest {
 protected:
  static void SlowDown(const std::string& operation, int times) {
    test::SlowDown(Service(), operation, times);
  }
  static bool UploadHolds(std::int64_t bytes) { return test::UploadHolds(Service(), bytes); }
  static std::int64_t BytesMoved(const std::string& operation) {
    return test::BytesMoved(Service(), operation);
  }

  void ExpectNoLeftovers() {
    for (TSyncComputer* computer : {&alpha, &beta}) {
      EXPECT_EQ(TransferLeftovers(computer->Root()), std::vector<std::string>{})
          << computer->Name();
    }
  }
  // Every file of `made` is on the service exactly once, by its MD5.
  void ExpectEachOnce(const Tree& made) {
    const Tree service = ServiceNow();
    for (const auto& [path, entry] : made) {
      if (entry.kind != 'f') continue;
      EXPECT_EQ(PathsWithMd5(service, entry.md5).size(), 1u) << path;
    }
  }
};

// One large transfer cut by a kill of the computer that runs it.
struct CutTransfer {
  const char* name;
  const char* operation;  // slowed at the service
  bool killUploader;      // alpha (the uploader) or beta (the downloader)
};

TEST_F(InterruptionTest, ALargeTransferCutByAKillEndsByteIdenticalOnceTheComputerRestarts) {
  const CutTransfer cases[] = {
      {"upload", "/upload", true},
      {"download", "/download", false},
  };
  for (const CutTransfer& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("large/") + c.name + ".bin";
    const std::string content = ContentOf(path, static_cast<std::size_t>(24 * kMiB));
    alpha.Start();
    if (c.killUploader) beta.Start();
    ASSERT_TRUE(Converged());
    // Two of the five segments slow: the others are held when the kill comes.
    SlowDown(c.operation, 2);
    // Made beside the root and moved in whole, as a finished download lands.
    WriteFile(alpha.UserDir(), "made.tmp", content);
    fs::create_directories((alpha.Root() / path).parent_path());
    fs::rename(alpha.UserDir() / "made.tmp", alpha.Root() / path);
    const std::string md5 = alpha.Local().at(path).md5;
    TSyncComputer& killed = c.killUploader ? alpha : beta;
    if (c.killUploader) {
      ASSERT_TRUE(Eventually([&] { return UploadHolds(12 * kMiB); }, 120s));
    } else {
      ASSERT_TRUE(Converged());  // on the service; beta starts to download it
      beta.Start();
      ASSERT_TRUE(Eventually([&] { return BytesInTransferFiles(beta.Root()) >= 12 * kMiB; }, 120s));
      ASSERT_FALSE(fs::exists(beta.Root() / path)) << "still downloading";
    }
    killed.Kill();
    Service().ClearFaults();
    Service().Admin("/admin/requests/clear");
    killed.Start();
    ASSERT_TRUE(Converged());
    EXPECT_LT(BytesMoved(c.operation), static_cast<std::int64_t>(content.size()))
        << "the restart takes up what was held, not the whole file again";
    const Tree service = ServiceNow();
    EXPECT_EQ(PathsWithMd5(service, md5).size(), 1u) << "no second server file";
    EXPECT_EQ(beta.Local()[path].md5, md5);
    ExpectNoLeftovers();
    alpha.Kill();
    beta.Kill();
  }
}

TEST_F(InterruptionTest, BothComputersKilledInTheMiddleOfASyncResumeWithoutDuplicatesOrLosses) {
  WriteFile(alpha.Root(), "base/keep.txt", "kept as it is");
  WriteFile(alpha.Root(), "base/rename me.txt", ContentOf("rename me", 3000));
  WriteFile(alpha.Root(), "base/edit me.txt", "the first version");
  WriteFile(alpha.Root(), "base/delete me.txt", ContentOf("delete me", 2000));
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(Converged());
  alpha.AnswerAlways(mrYes);  // the deletion made on beta
  beta.AnswerAlways(mrYes);

  // Every post and some replies slow: the large files are still on their
  // way when the power goes.
  SlowDown("/upload", 100);
  SlowDown("/download", 2);
  for (int i = 0; i < 6; ++i) {
    const std::string name = "file " + std::to_string(i) + ".txt";
    WriteFile(alpha.Root(), "from alpha/" + name, ContentOf("alpha " + name, 1000 + i * 700));
    WriteFile(beta.Root(), "from beta/" + name, ContentOf("beta " + name, 900 + i * 500));
  }
  WriteFile(alpha.Root(), "from alpha/large.bin", ContentOf("alpha large", 12 << 20));
  WriteFile(beta.Root(), "from beta/large.bin", ContentOf("beta large", 8 << 20));
  fs::rename(alpha.Root() / "base/rename me.txt", alpha.Root() / "base/renamed.txt");
  WriteFile(alpha.Root(), "base/edit me.txt", "the second version, made on alpha");
  fs::remove(beta.Root() / "base/delete me.txt");
  Tree made = alpha.Local();
  made.merge(beta.Local());
  made.erase("base/delete me.txt");
  made.erase("base/rename me.txt");

  const auto onService = [&](const std::string& folder) {
    int found = 0;
    for (const auto& [path, entry] : ServiceNow()) found += path.starts_with(folder + "/");
    return found;
  };
  ASSERT_TRUE(Eventually(
      [&] { return onService("from alpha") >= 2 && onService("from beta") >= 2 && UploadHolds(0); },
      120s));
  alpha.Kill();
  beta.Kill();
  Service().ClearFaults();
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(Converged());
  ExpectEachOnce(made);
  const Tree service = ServiceNow();
  EXPECT_FALSE(service.contains("base/delete me.txt"));
  EXPECT_FALSE(service.contains("base/rename me.txt"));
  EXPECT_EQ(service.at("base/renamed.txt").md5, made.at("base/renamed.txt").md5);
  EXPECT_EQ(service.at("base/edit me.txt").md5, made.at("base/edit me.txt").md5);
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace vexil::test
