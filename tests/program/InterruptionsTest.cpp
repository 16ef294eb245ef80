// The program killed in the middle of a large transfer (kill -9, as a crash
// or a power cut ends it) finishes it after its restart, and the service
// stopped for a while loses nothing of what was made meanwhile.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/Eventually.h"
#include "tests/support/TransferProgress.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kMiB = 1 << 20;

using ProgramInterruptionsTest = ProgramScenario;

TEST_F(ProgramInterruptionsTest, ALargeTransferCutByAKillEndsWholeOnceTheProgramRestarts) {
  const std::string path = "large/video.bin";
  const std::string content = ContentOf(path, static_cast<std::size_t>(24 * kMiB));
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  // Two of the five segments slow: the others are held when the kill comes.
  SlowDown(service, "/upload", 2);
  // Made beside the sync folder and moved in whole, as a finished download
  // lands.
  WriteFile(alpha.Home(), "made.tmp", content);
  fs::create_directories((alpha.Root() / path).parent_path());
  fs::rename(alpha.Home() / "made.tmp", alpha.Root() / path);
  const std::string md5 = alpha.Local().at(path).md5;
  ASSERT_TRUE(Eventually([&] { return UploadHolds(service, 12 * kMiB); }, 120s, 250ms));
  alpha.Kill();
  service.ClearFaults();
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  EXPECT_EQ(PathsWithMd5(ServiceNow(), md5).size(), 1u) << "no second file on the service";

  // Beta's first sync downloads it: cut by a kill too.
  SlowDown(service, "/download", 2);
  beta.Start();
  ASSERT_TRUE(
      Eventually([&] { return BytesInTransferFiles(beta.Root()) >= 12 * kMiB; }, 120s, 250ms));
  ASSERT_FALSE(fs::exists(beta.Root() / path)) << "still downloading";
  beta.Kill();
  service.ClearFaults();
  service.Admin("/admin/requests/clear");
  ASSERT_TRUE(beta.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  EXPECT_LT(BytesMoved(service, "/download"), static_cast<std::int64_t>(content.size()))
      << "the restart takes up what was held, not the whole file again";
  EXPECT_EQ(beta.Local().at(path).md5, md5);
  for (TProgramComputer* computer : {&alpha, &beta}) {
    EXPECT_EQ(TransferLeftovers(computer->Root()), std::vector<std::string>{}) << computer->Name();
  }
}

TEST_F(ProgramInterruptionsTest, BothWaitWhileTheServiceIsStoppedAndConvergeOnceItIsBack) {
  ASSERT_TRUE(StartBoth());
  service.Stop();
  WriteFile(alpha.Root(), "made while the service was down.txt", ContentOf("down", 4000));
  WriteFile(beta.Root(), "Beta's/also made then.txt", "beta's");
  service.Restart();
  ASSERT_TRUE(Converged(180s));
  EXPECT_TRUE(ServiceNow().contains("made while the service was down.txt"));
  EXPECT_TRUE(alpha.Local().contains("Beta's/also made then.txt"));
}

}  // namespace
}  // namespace vexil::test
