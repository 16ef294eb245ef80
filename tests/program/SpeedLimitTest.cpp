// Uploads and downloads under the user's speed limits arrive whole.
#include <chrono>
#include <cstddef>
#include <string>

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

}  // namespace
}  // namespace vexil::test
