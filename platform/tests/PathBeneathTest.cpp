/*
 * Checks TPathBeneath, which opens the parent folder of a path below a root and refuses symbolic
 * links on the way down. Error holds an errno value; on success a caller works on Leaf relative to
 * Fd. The tests run once with openat2 and once with the walk, and both ways must give the same
 * answers.
 */
#include "platform/PathBeneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/Sandbox.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;

// The two ways down, each checked on its own.
class PathBeneathTest : public test::SandboxTest, public ::testing::WithParamInterface<bool> {
 protected:
  PathBeneathTest() {
    // The switch is static, so it is set before an object is made, and the destructor turns it
    // back on for later tests.
    TPathBeneath::UseOpenat2(GetParam());
    root = (sandbox.Root() / "sync").string();
    fs::create_directories(root + "/a/b");
    // Mirrors a/b, so that /linked/b/new.txt would resolve if the link were followed: the refusal
    // comes from the link, not from a missing folder.
    fs::create_directories(sandbox.Root() / "outside/b");
    sandbox.WriteFile("sync/a/file.txt", "x");
    fs::create_directory_symlink(sandbox.Root() / "outside", root + "/linked");
    fs::create_directory_symlink(root + "/a", root + "/inner");
    fs::create_symlink(sandbox.Root() / "outside", root + "/a/b/leaf");
    fs::create_directory_symlink(root, sandbox.Root() / "root-link");
  }
  ~PathBeneathTest() override { TPathBeneath::UseOpenat2(true); }

  std::string root;
};

TEST_P(PathBeneathTest, ReachesTheParentOnlyWithoutALinkBelowTheRoot) {
  struct Case {
    const char* path;
    int error;
  };
  // The error tells what stopped the way down: a link, a file used as a folder, or a missing
  // folder. Dot components give EINVAL even where a link follows, as in /a/../linked/new.
  const Case cases[] = {
      {"/a/b/new.txt", 0},
      {"/a/new", 0},
      {"/top.txt", 0},
      {"/a/b/leaf", 0},  // the item itself may be a link: the step names it
      {"/linked/b/new.txt", ELOOP},
      {"/linked/new.txt", ELOOP},
      {"/inner/b/new.txt", ELOOP},  // a link that stays inside is refused too
      {"/a/file.txt/new", ENOTDIR},
      {"/none/new", ENOENT},
      {"/a/../linked/new", EINVAL},
      {"/a/./b/new", EINVAL},
  };
  for (const Case& c : cases) {
    const TPathBeneath beneath(root, root + c.path);
    EXPECT_EQ(beneath.Error(), c.error) << c.path;
    EXPECT_EQ(beneath.Fd() >= 0, c.error == 0) << c.path;
  }
  EXPECT_EQ(TPathBeneath(root, root).Error(), EINVAL) << "the root is not below itself";
  // Shares its first characters with the root but names a sibling, sync2.
  EXPECT_EQ(TPathBeneath(root, root + "2/x").Error(), EINVAL) << "whole components";
}

// What the descriptor reaches is the folder of the path: a file made
// through it lands there, and the root may be reached through a link.
TEST_P(PathBeneathTest, TheDescriptorIsTheFolderOfThePath) {
  const TPathBeneath beneath((sandbox.Root() / "root-link").string(),
                             (sandbox.Root() / "root-link/a/b/made.txt").string());
  ASSERT_EQ(beneath.Error(), 0);
  EXPECT_EQ(beneath.Leaf(), "made.txt");
  // O_EXCL fails on a name that is already there, even a link, so success means a new file was
  // made.
  const int fd =
      openat(beneath.Fd(), beneath.Leaf().c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(fs::is_regular_file(root + "/a/b/made.txt"));
  EXPECT_TRUE(fs::is_empty(sandbox.Root() / "outside/b"));
}

TEST_P(PathBeneathTest, BelowComparesWholeComponents) {
  EXPECT_TRUE(TPathBeneath::Below(root + "/a", root));
  // A slash at the end of the root makes no difference, and dots are accepted here, unlike in the
  // constructor.
  EXPECT_TRUE(TPathBeneath::Below(root + "/a/../b", root + "/"));
  EXPECT_FALSE(TPathBeneath::Below(root, root));
  EXPECT_FALSE(TPathBeneath::Below(root + "/", root));
  EXPECT_FALSE(TPathBeneath::Below(root + "2/a", root));
  EXPECT_FALSE(TPathBeneath::Below("relative/a", "relative"));
}

// Bool() yields false and true; the suffix shows which way failed.
INSTANTIATE_TEST_SUITE_P(Ways, PathBeneathTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Openat2" : "Walk"; });

}  // namespace
}  // namespace vexil
