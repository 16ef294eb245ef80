// What the service holds is downloaded beside a symbolic link of the sync
// folder, never through it into the folder the link points to.
#include <filesystem>
#include <map>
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

// Every item below a folder with its content, links as their targets' names.
std::map<std::string, std::string> Listing(const fs::path& folder) {
  std::map<std::string, std::string> items;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    items[fs::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? Sandbox::ReadFile(entry.path()) : "<folder>";
  }
  return items;
}

// A synced folder that the user replaces by a link to a folder outside the
// sync folder, while the program runs, is gone from the sync folder: what
// the service then makes in it is never written through the link, the
// folder the link points to keeps what it had, and the link stays.
TEST_F(ProgramLinkDownloadsTest, ASyncedFolderReplacedByALinkIsGoneAndNothingGoesThroughIt) {
  web.Folder("", "Work");
  web.File("Work", "first.txt", "synced before the link");
  WriteFile(alpha.Home(), "private/mine.txt", "the user's own");
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  const auto outside = Listing(alpha.Home() / "private");

  fs::remove_all(alpha.Root() / "Work");
  fs::create_directory_symlink(alpha.Home() / "private", alpha.Root() / "Work");
  web.File("Work", "later.txt", "made on the web site after the link");
  WriteFile(alpha.Root(), "beside.txt", "made after the link");

  ASSERT_TRUE(Eventually(
      [&] {
        return ServiceNow().contains("beside.txt") &&
               SameTrees(WithoutLinks(alpha.Local()), ServiceNow());
      },
      120s, 500ms))
      << alpha.LogTail();
  EXPECT_EQ(Listing(alpha.Home() / "private"), outside) << alpha.LogTail();
  EXPECT_TRUE(fs::is_symlink(alpha.Root() / "Work"));
  EXPECT_TRUE(alpha.Running());
}

}  // namespace
}  // namespace vexil::test
