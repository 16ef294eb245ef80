/*
 * Checks where the application's folders are placed from the home folder, the XDG variables and
 * user-dirs.dirs, and when the runtime folder is refused. Every test works in a sandbox whose root
 * holds the home, tmp and run folders, so paths are compared with that root. A refusal shows as an
 * empty path and one log line.
 */
#include "platform/Folders.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/PlatformLogCapture.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;

using FoldersTest = test::SandboxTest;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  // Only the permission bits are kept; the file type in the upper bits would spoil a comparison
  // with 0700.
  return info.st_mode & 0777;
}

TEST_F(FoldersTest, FollowHomeAndXdgVariables) {
  const std::string root = sandbox.Root().string();
  EXPECT_EQ(AppDataFolder(), root + "/home/.local/share");
  EXPECT_EQ(ConfigFolder(), root + "/home/.config");
  EXPECT_EQ(TempFolder(), root + "/tmp/vexil-" + std::to_string(getuid()));
  EXPECT_EQ(ModeOf(TempFolder()), 0700u);
  EXPECT_EQ(RuntimeFolder(), root + "/run/Vexil");
  EXPECT_EQ(ModeOf(RuntimeFolder()), 0700u);

  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(AppDataFolder(), root + "/home/.local/share");
  // A relative value counts as unset, so the default under the home folder applies again.
  setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(AppDataFolder(), root + "/home/.local/share");
}

TEST_F(FoldersTest, KnownFoldersComeFromUserDirsOrDefaults) {
  sandbox.WriteFile("home/.config/user-dirs.dirs",
                    "# written by xdg-user-dirs-update\n"
                    "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                    "XDG_MUSIC_DIR=\"/srv/music\"\n"
                    "XDG_VIDEOS_DIR=\"relative\"\n");
  const std::string home = sandbox.Home().string();
  // $HOME is expanded and an absolute path taken as it is. The relative Videos entry and the
  // folders without an entry fall back to the English default under the home folder.
  const std::pair<KnownFolder, std::string> cases[] = {
      {KnownFolder::Desktop, home + "/Schreibtisch"}, {KnownFolder::Music, "/srv/music"},
      {KnownFolder::Videos, home + "/Videos"},        {KnownFolder::Documents, home + "/Documents"},
      {KnownFolder::Downloads, home + "/Downloads"},
  };
  for (const auto& [folder, expected] : cases) {
    EXPECT_EQ(KnownFolderPath(folder), expected);
  }
}

TEST_F(FoldersTest, RuntimeFolderOpenToOthersIsRefused) {
  const fs::path run = sandbox.Root() / "run";
  // The parent is tried as well as the folder itself: whoever may write to the parent could
  // replace a well-protected child.
  for (const fs::path& open : {run, run / "Vexil"}) {
    fs::create_directories(run / "Vexil");
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    test::PlatformLogCapture log;
    EXPECT_EQ(RuntimeFolder(), "") << open;
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("open to other users"), std::string::npos);
    // Puts the mode back, so that the next round has just one open folder and the check after the
    // loop finds none.
    fs::permissions(open, fs::perms::owner_all, fs::perm_options::replace);
  }
  EXPECT_EQ(RuntimeFolder(), run.string() + "/Vexil");
}

TEST_F(FoldersTest, RuntimeFolderOfAnotherUserIsRefused) {
  if (getuid() != 0) {
    GTEST_SKIP() << "giving a folder away needs root";
  }
  const fs::path mine = sandbox.Root() / "run" / "Vexil";
  fs::create_directories(mine);
  ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
  test::PlatformLogCapture log;
  EXPECT_EQ(RuntimeFolder(), "");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("owned by another user"), std::string::npos);
}

TEST_F(FoldersTest, SymlinkInPlaceOfTheFolderIsRefused) {
  const fs::path target = sandbox.Dir("elsewhere");
  // Following the link would find an ordinary folder, so the refusal depends on looking at the
  // link itself.
  fs::create_symlink(target, sandbox.Root() / "run" / "Vexil");
  test::PlatformLogCapture log;
  EXPECT_EQ(RuntimeFolder(), "");
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
}  // namespace vexil
