/*
 * Runs the setup's file helpers on real files in a sandbox: deleting trees, moving files aside,
 * listing folders and files, digests, drive checks and the administrator test. SetupTest supplies
 * the sandbox and the folder values; a test typically lays out its files, calls a helper, then
 * looks at the disk as well as the returned value. One test moves the process's current folder and
 * has to put it back, and another needs root and switches user only in a forked child.
 */
#include "setup/SetupFiles.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <list>

#include "setup/tests/SetupTestSupport.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;

using SetupFilesTest = SetupTest;

TEST_F(SetupFilesTest, DeleteDirTreeRefusesEmptyRootRelativeAndMountRoots) {
  const fs::path keep = sandbox.WriteFile("work/keep/file.txt", "x");
  const fs::path cwd = fs::current_path();
  // With work as the current folder, keep and ./keep name a folder that exists, so they are
  // refused for being relative and not for being absent.
  fs::current_path(sandbox.Root() / "work");
  // Resolves to the existing work/keep, yet has to be refused because of its dot-dot part.
  const std::string dotted = (sandbox.Root() / "work/keep/../keep").string();
  for (const std::string& dir : std::vector<std::string>{"", "/", "//", "keep", "./keep", "/proc",
                                                         "/sys", "/proc/", dotted}) {
    EXPECT_FALSE(IsDeletableDir(dir)) << dir;
    EXPECT_FALSE(DeleteDirTree(dir, true)) << dir;
  }
  // The current folder belongs to the whole process, so it goes back before later tests run.
  fs::current_path(cwd);
  EXPECT_TRUE(fs::exists(keep));
  EXPECT_FALSE(DeleteDirTree((sandbox.Root() / "missing").string(), true));
}

TEST_F(SetupFilesTest, DeleteDirTreeRemovesLinksNotTheirTargetsAndOpensReadOnlyFolders) {
  const fs::path outside = sandbox.WriteFile("outside/precious.txt", "keep me");
  const fs::path tree = sandbox.Dir("tree");
  sandbox.WriteFile("tree/a/b/deep.txt", "1");
  sandbox.WriteFile("tree/name with spaces and \"quotes\"", "2");
  // A walk that followed this link would delete precious.txt, which lies outside the tree.
  fs::create_directory_symlink(outside.parent_path(), tree / "a/link-to-outside");
  fs::create_symlink(outside, tree / "file-link");
  sandbox.WriteFile("tree/locked/inner.txt", "3");
  // Without write permission on the folder, an ordinary user cannot unlink inner.txt until the
  // mode is changed; root is not held back by it.
  chmod((tree / "locked").c_str(), 0500);

  // False empties the folder but keeps it; the call with true further down removes the folder as
  // well.
  EXPECT_TRUE(DeleteDirTree(tree.string() + "/", false));
  EXPECT_TRUE(fs::exists(tree));
  EXPECT_TRUE(fs::is_empty(tree));
  EXPECT_EQ(vexil::test::Sandbox::ReadFile(outside), "keep me");

  sandbox.WriteFile("tree/again.txt", "4");
  EXPECT_TRUE(DeleteDirTree(tree.string(), true));
  EXPECT_FALSE(fs::exists(tree));
}

TEST_F(SetupFilesTest, RenameToBakNumbersTakenNamesAndNeverOverwrites) {
  const fs::path file = sandbox.WriteFile("d/Osmira.so", "new");
  // With .bak and .(2).bak both taken, the next free name is .(3).bak; the plain .bak stands for
  // number one.
  sandbox.WriteFile("d/Osmira.so.bak", "first");
  sandbox.WriteFile("d/Osmira.so.(2).bak", "second");
  std::string moved;
  EXPECT_TRUE(RenameToBak(file.string(), false, moved));
  EXPECT_EQ(moved, file.string() + ".(3).bak");
  EXPECT_EQ(vexil::test::Sandbox::ReadFile(moved), "new");
  EXPECT_EQ(vexil::test::Sandbox::ReadFile(file.string() + ".bak"), "first");

  // Scheduling the deletion cannot be done here: moved, but reported false.
  sandbox.WriteFile("d/Osmira.so", "newer");
  EXPECT_FALSE(RenameToBak(file.string(), true, moved));
  EXPECT_EQ(moved, file.string() + ".(4).bak");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(RenameToBak(file.string(), false, moved)) << "nothing to move";
  EXPECT_FALSE(DeleteAtReboot(moved, true));
  EXPECT_FALSE(DeleteAtReboot(sandbox.Dir("d").string() + "/", false));
}

TEST_F(SetupFilesTest, RemoveDirOrDelayLeavesAFolderWithContent) {
  const fs::path full = sandbox.WriteFile("full/file.txt", "x").parent_path();
  RemoveDirOrDelay(full.string());
  EXPECT_TRUE(fs::exists(full / "file.txt"));
  const fs::path empty = sandbox.Dir("empty");
  RemoveDirOrDelay(empty.string() + "/");
  EXPECT_FALSE(fs::exists(empty));
  // There is no result to check here: the root and a relative path just have to come back without
  // an exception.
  RemoveDirOrDelay("/");
  RemoveDirOrDelay("relative");
}

TEST_F(SetupFilesTest, CollectingPutsDeeperFoldersFirstAndFilesInReverse) {
  const fs::path root = sandbox.Dir("Vexil");
  for (const char* file : {"a/1.txt", "a/x/2.txt", "a/x/y/3.txt", "b/4.txt", "5.txt"}) {
    sandbox.WriteFile(std::string("Vexil/") + file, "");
  }
  // The head entry shows that folders are added behind what the list already holds.
  std::list<std::string> dirs{"head"};
  CollectDirTreeAndRoot(root.string(), dirs);
  const std::string r = root.string();
  // Children come before their parents, a/x/y then a/x then a, so a removal in list order meets a
  // folder only after its subfolders.
  EXPECT_EQ(dirs,
            (std::list<std::string>{"head", r + "/b", r + "/a/x/y", r + "/a/x", r + "/a", r}));
  std::list<std::string> noRoot;
  CollectDirTree(root.string(), noRoot, false);
  EXPECT_EQ(noRoot.size(), 4u);
  CollectDirTree((sandbox.Root() / "missing").string(), noRoot, true);
  EXPECT_EQ(noRoot.size(), 4u);

  // Here new entries land in front of the old one, so tail stays last.
  std::list<std::string> files{"tail"};
  CollectFilesRecursive(files, root.string());
  EXPECT_EQ(files, (std::list<std::string>{r + "/b/4.txt", r + "/a/x/y/3.txt", r + "/a/x/2.txt",
                                           r + "/a/1.txt", r + "/5.txt", "tail"}));
}

TEST_F(SetupFilesTest, DigestsAreUpperCaseHexAndEmptyForAMissingFile) {
  const fs::path file = sandbox.WriteFile("abc.txt", "abc");
  EXPECT_EQ(GetFileMD5Hex(file.string()), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(GetFileMD5Hex((sandbox.Root() / "none").string()), "");
  EXPECT_EQ(GetFileMD5Hex(sandbox.Root().string()), "") << "a folder";
  // For the same missing file, MD5OfFile throws where GetFileMD5Hex gives an empty string.
  EXPECT_THROW(MD5OfFile((sandbox.Root() / "none").string()), std::runtime_error);
}

TEST_F(SetupFilesTest, DriveTestsAndModuleNames) {
  EXPECT_TRUE(IsFixedDrive((sandbox.Root() / "not/yet/made").string()));
  EXPECT_FALSE(IsFixedDrive("relative/path"));
  EXPECT_FALSE(IsFixedDrive(""));
  EXPECT_GT(GetFreeSpace((sandbox.Root() / "not/yet").string()), 0);
  for (const char* name : {"a.dll", "B.OCX", "Osmira.so", "/opt/Vexil/x.Dll"}) {
    EXPECT_TRUE(IsDllOrOcx(name)) << name;
  }
  // Only the last extension counts: a.so.1 ends in .1, while so and dll have no dot at all.
  for (const char* name : {"a.exe", "so", "a.so.1", "dll"}) {
    EXPECT_FALSE(IsDllOrOcx(name)) << name;
  }
}

// What IsUserAdmin answers in a child that runs as `uid`.
bool IsUserAdminAs(uid_t uid) {
  const pid_t child = fork();
  if (child == 0) {
    // The switch covers the real, effective and saved ids and happens in the child, so the parent
    // stays root for the next case. A failed switch also exits with 1 and reads as no
    // administrator.
    _exit(setresuid(uid, uid, uid) == 0 && IsUserAdmin() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SetupFilesTest, AnAdministratorIsRootOrMayWriteBothMachineFolders) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to run a child as another user";
  }
  EXPECT_TRUE(IsUserAdmin());
  constexpr uid_t kNobody = 65534;
  const fs::path programs = Folders().progFiles;
  const fs::path machine = Folders().appDataAll;
  fs::create_directories(programs);
  fs::create_directories(machine);
  const auto mode = [](const fs::path& dir, fs::perms perms) {
    fs::permissions(dir, perms, fs::perm_options::replace);
  };
  const fs::perms open = fs::perms::all, closed = fs::perms::owner_all;
  // The other user has to pass through these parents; if they were closed, even the case with both
  // folders open could come out false.
  mode(sandbox.Root(), open);
  mode(sandbox.Root() / "root", open);
  const struct {
    fs::perms programs, machine;
    bool expected;
  } cases[] = {
      {closed, closed, false}, {open, closed, false}, {closed, open, false}, {open, open, true}};
  // Closed means 0700, which shuts out any user but the owner. One open folder is not enough: only
  // the last case, with both open, expects true.
  for (const auto& c : cases) {
    mode(programs, c.programs);
    mode(machine, c.machine);
    EXPECT_EQ(IsUserAdminAs(kNobody), c.expected)
        << static_cast<int>(c.programs) << " " << static_cast<int>(c.machine);
  }
}

}  // namespace
}  // namespace vexil::setup::test
