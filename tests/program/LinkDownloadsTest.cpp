// What the service holds is downloaded beside a symbolic link of the sync
// folder, never through it into the folder the link points to.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProgramLinkDownloadsTest : public ProgramScenario {};

TEST_F(ProgramLinkDownloadsTest, AServiceFolderNamedLikeALocalLinkWritesNothingThroughIt) {
  web.Folder("", "linked");
  web.File("linked", "from the service.txt", "made on the web site");
  fs::create_directories(alpha.Home() / "private");
  fs::create_directories(alpha.Root());
  fs::create_directory_symlink(alpha.Home() / "private", alpha.Root() / "linked");

  ASSERT_TRUE(alpha.StartAndWaitForSync());
  // The name is taken by the link: the service's folder comes beside it
  // under a free name, with its file.
  ASSERT_TRUE(
      Eventually([&] { return SameTrees(WithoutLinks(alpha.Local()), ServiceNow()); }, 120s, 500ms))
      << alpha.LogTail();
  EXPECT_TRUE(fs::is_empty(alpha.Home() / "private"));
  EXPECT_TRUE(fs::is_symlink(alpha.Root() / "linked"));
  int copies = 0;
  for (const auto& [path, entry] : ServiceNow()) {
    copies += path.ends_with("/from the service.txt") && !path.starts_with("linked/") ? 1 : 0;
  }
  EXPECT_EQ(copies, 1);
  EXPECT_TRUE(alpha.Running());
}

}  // namespace
}  // namespace vexil::test
