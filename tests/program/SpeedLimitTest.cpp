// Uploads and downloads under the user's speed limits arrive whole.
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

// Both computers limit both ways to 8 KB/s. At that rate one of the
// program's 64 KB send buffers takes eight seconds, longer than the
// service waits for a silent request body (five): a transfer paced by
// whole buffers fails there with HTTP 400 on every try, whatever the
// file's size, as larger files fail under higher limits shared by their
// segments.
class ProgramSpeedLimitTest : public ProgramScenario {
 protected:
  explicit ProgramSpeedLimitTest(std::vector<std::string> serviceArgs = {})
      : ProgramScenario(std::move(serviceArgs)) {}

  static constexpr const char* kLimits =
      "<UploadOptions><ToLimitSpeed>1</ToLimitSpeed><MaxSpeed>8192</MaxSpeed></UploadOptions>"
      "<DownloadOptions><ToLimitSpeed>1</ToLimitSpeed><MaxSpeed>8192</MaxSpeed>"
      "</DownloadOptions>";
};

TEST_F(ProgramSpeedLimitTest, AFileUploadedAndDownloadedUnderTheLimitsEndsByteIdentical) {
  alpha.StoreOptions(kLimits);
  beta.StoreOptions(kLimits);
  ASSERT_TRUE(StartBoth());
  constexpr std::size_t kSize = 160 * 1024;  // some 20 s each way at the limit
  WriteFile(alpha.Root(), "limited/recording.bin", ContentOf("recording", kSize));
  const Tree made = alpha.Local();
  ASSERT_TRUE(Converged(240s));
  const Tree onService = ServiceNow();
  ASSERT_TRUE(onService.contains("limited/recording.bin"));
  EXPECT_EQ(onService.at("limited/recording.bin").md5, made.at("limited/recording.bin").md5);
  EXPECT_EQ(beta.Local().at("limited/recording.bin").md5, made.at("limited/recording.bin").md5);
  EXPECT_EQ(Occurrences(alpha.Log(), "400 Bad Request"), 0u) << alpha.LogTail();
  EXPECT_EQ(alpha.Stop(), 0);
  EXPECT_EQ(beta.Stop(), 0);
}

// A 20 MB file each way at 50 KB/s, the upload and the download at once on
// alpha, whose limits are its own for each way; beta has none. Some seven
// minutes of transfer, run as a test of its own that CTest starts first.
// Over that many minutes a loaded machine may hold a computer's process
// still for seconds, so the service waits for a silent body as long as
// common servers do (a minute); the test above keeps the catch of a
// transfer paced by whole buffers.
class ProgramLargeSpeedLimitTest : public ProgramSpeedLimitTest {
 protected:
  ProgramLargeSpeedLimitTest() : ProgramSpeedLimitTest({"--body-timeout", "60"}) {}
};

TEST_F(ProgramLargeSpeedLimitTest, LargeFilesEachWayAtOnceEndByteIdenticalWithoutARefusedRequest) {
  alpha.StoreOptions(
      "<UploadOptions><ToLimitSpeed>1</ToLimitSpeed><MaxSpeed>51200</MaxSpeed></UploadOptions>"
      "<DownloadOptions><ToLimitSpeed>1</ToLimitSpeed><MaxSpeed>51200</MaxSpeed>"
      "</DownloadOptions>");
  ASSERT_TRUE(StartBoth());
  constexpr std::size_t kSize = 20 * 1024 * 1024;
  WriteFile(beta.Root(), "limited/down.bin", ContentOf("download", kSize));
  WriteFile(alpha.Root(), "limited/up.bin", ContentOf("upload", kSize));
  const Tree made = alpha.Local();
  const Tree other = beta.Local();
  ASSERT_TRUE(Converged(900s));
  const Tree onService = ServiceNow();
  for (const auto& [path, origin] :
       {std::pair{"limited/up.bin", &made}, std::pair{"limited/down.bin", &other}}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(onService.contains(path));
    EXPECT_EQ(onService.at(path).size, static_cast<std::int64_t>(kSize));
    EXPECT_EQ(onService.at(path).md5, origin->at(path).md5);
    EXPECT_EQ(alpha.Local().at(path).md5, origin->at(path).md5);
    EXPECT_EQ(beta.Local().at(path).md5, origin->at(path).md5);
  }
  EXPECT_EQ(Occurrences(alpha.Log(), "400 Bad Request"), 0u) << alpha.LogTail();
  EXPECT_EQ(Occurrences(beta.Log(), "400 Bad Request"), 0u) << beta.LogTail();
  EXPECT_EQ(alpha.Stop(), 0);
  EXPECT_EQ(beta.Stop(), 0);
}

}  // namespace
}  // namespace vexil::test
