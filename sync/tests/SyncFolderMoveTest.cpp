// The move of a sync folder to another place on disk: a rename on the same
// file system, a copy to another one (/dev/shm), and the moves that are
// refused or fail, each leaving the folder where it was.
#include <gmock/gmock.h>

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "foundation/Format.h"
#include "foundation/LocalDisk.h"
#include "foundation/TextTable.h"
#include "sync/SyncFolderMove.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/tests/PlacementTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/SyncTrees.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// Runs folder moves on their own thread and compares disk, registry row, database row and folder
// state with what they were before. The constructor builds a small tree, embeds it and keeps a
// snapshot in before; MoveInto runs one move to its end, and the Expect helpers check the two
// outcomes, moved or left in place. Disk faults are set through LocalDisk rather than in the
// fixture, so a test has to clear its own before it checks results or starts another move.
class MoveTest : public PlacementTest {
 protected:
  MoveTest() {
    folder->SetStatus(TSyncFolderStatus::sfsSynced);
    sandbox.WriteFile("Vexil/Docs/a.txt", "alpha");
    sandbox.WriteFile("Vexil/b.txt", std::string(3000, 'b'));
    Embed(*folder, false, false);
    // Taken after Embed, which adds a file of its own to the root (the premium shortcut), so that
    // a later comparison sees the changes made by the move alone.
    before = LocalTree(rootPath);
  }
  ~MoveTest() override {
    // A fault hook can hold references into the test that set it; left in place, it would be
    // called from later tests after those are gone.
    LocalDisk::SetDiskFault(nullptr);
    std::error_code ignored;
    if (!otherDisk.empty()) fs::remove_all(otherDisk, ignored);
  }

  // Moves the folder into newDir and waits for the end handler; its result text.
  std::string MoveInto(const std::string& newDir) {
    std::atomic<bool> ended{false};
    std::string result = "unset";
    Move(*folder, newDir, [&](TThread& thread) {
      result = static_cast<TMoveSFolderThread&>(thread).resultText;
      ended = true;
    });
    // The handler's call is not the end of the thread, so the count must reach zero too before the
    // checks look at the folder. The result is stored before ended is set, so it can be read once
    // ended is seen.
    EXPECT_TRUE(Eventually([&] { return ended.load() && gThreadCount.MoveSFolder == 0; }));
    return result;
  }
  // A folder on another file system than the sandbox; empty when there is none.
  std::string OtherDisk() {
    const std::string shm = "/dev/shm/vexil-move-" + std::to_string(::getpid());
    fs::create_directories(shm);
    // Remembered even when the result below is empty, since the directory has been made by then
    // and the destructor must delete it.
    otherDisk = shm;
    return LocalDisk::SameFileSystem(shm, rootPath) ? std::string() : shm;
  }
  void ExpectInPlaceAgain() {
    EXPECT_EQ(folder->PCFolder, rootPath);
    EXPECT_EQ(folder->Status(), TSyncFolderStatus::sfsSynced);
    EXPECT_FALSE(folder->Paused());
    EXPECT_EQ(RegistryPath(kRootId), rootPath);
    EXPECT_EQ(LocalTree(rootPath), before);
  }

  // The whole tree is at the new place, the old one is gone, and the folder
  // is placed and named there, back in its status.
  void ExpectMovedInto(const std::string& newDir) {
    const std::string moved = newDir + "/Vexil";
    EXPECT_EQ(folder->PCFolder, moved);
    EXPECT_FALSE(fs::exists(rootPath));
    EXPECT_EQ(LocalTree(moved), before);
    EXPECT_EQ(RegistryPath(kRootId), moved);
    EXPECT_EQ(Read(kRootId)->directory, newDir);
    EXPECT_EQ(folder->Status(), TSyncFolderStatus::sfsSynced);
    EXPECT_FALSE(folder->Paused());
  }

  Tree before;
  std::string otherDisk;
};

TEST_F(MoveTest, OnTheSameFileSystemTheFolderIsRenamed) {
  const std::string newDir = sandbox.Dir("new place").string();

  EXPECT_EQ(MoveInto(newDir), "");

  ExpectMovedInto(newDir);
}

TEST_F(MoveTest, ToAnotherFileSystemTheFolderIsCopiedAndTheOldOneDeleted) {
  const std::string newDir = OtherDisk();
  if (newDir.empty()) GTEST_SKIP() << "/dev/shm is on the sandbox's file system";

  EXPECT_EQ(MoveInto(newDir), "");

  ExpectMovedInto(newDir);
  mainWindow->Pump();
  ASSERT_FALSE(mainWindow->messages.empty());
  int ended = 0;
  for (const Message& m : mainWindow->messages) {
    // Adds 1 just for a message whose two parameters are both 0, the end mark; progress messages
    // with other values may come in whatever number.
    ended += m.msg == WM_SET_MOVE_PROGRESS && m.wParam == 0 && m.lParam == 0;
  }
  EXPECT_EQ(ended, 1) << "the end of the move's progress";
}

TEST_F(MoveTest, ARefusedOrFailedMoveLeavesTheFolderWhereItWas) {
  const std::string other = OtherDisk();
  struct Case {
    const char* what;
    std::string newDir;
    // Empty means that some error text must come back, without saying which; otherwise the text
    // has to match exactly.
    std::string expected;
    std::function<void()> arrange;
  };
  const std::string here = sandbox.Dir("taken").string();
  std::vector<Case> cases = {
      {"a target that holds something", here,
       Format(TranslatedText("Errors", "newFolderExists"), {std::string("Vexil")}),
       [&] { sandbox.WriteFile("taken/Vexil/mine.txt", "mine"); }},
      {"into itself", rootPath + "/Docs", TranslatedText("Errors", "moveFolderToSubfolder"), [] {}},
      {"the shell move fails", sandbox.Dir("elsewhere").string(), "",
       [&] {
         LocalDisk::SetDiskFault([&](std::string_view step, const std::string& path) {
           return step == "rename" && path == rootPath ? EACCES : 0;
         });
       }},
  };
  if (!other.empty()) {
    // The two files hold 5 + 3000 bytes, so 10 free bytes cannot take them.
    cases.push_back({"too little space on the other disk", other,
                     TranslatedText("Errors", "spaceNotEnough"), [&] { system.freeSpace = 10; }});
    cases.push_back({"the root vanishes during the copy", other, "", [&] {
                       LocalDisk::SetDiskFault([](std::string_view step, const std::string&) {
                         return step == "copy" ? ENOENT : 0;
                       });
                     }});
  }
  for (const Case& c : cases) {
    c.arrange();
    const std::string result = MoveInto(c.newDir);
    // The fault and the free space are reset before the checks, which read the disk themselves,
    // and before the next case, which starts from the same folder.
    LocalDisk::SetDiskFault(nullptr);
    system.freeSpace = FakeSystem::kMeasured;
    if (c.expected.empty()) {
      EXPECT_FALSE(result.empty()) << c.what;
    } else {
      EXPECT_EQ(result, c.expected) << c.what;
    }
    ExpectInPlaceAgain();
    // b.txt is probed instead of the Vexil folder because the first case has a Vexil of its own at
    // the target.
    EXPECT_FALSE(fs::exists(c.newDir + "/Vexil/b.txt")) << c.what << ": nothing copied stays";
  }
  EXPECT_EQ(Sandbox::ReadFile(here + "/Vexil/mine.txt"), "mine");
}

TEST_F(MoveTest, TheMoveWaitsForARunningQueuePassWithTheFolderMovingAndPaused) {
  // Raised by hand, as no pass runs here; the move holds back until the flag drops below.
  folder->QueueInProcess = true;
  std::atomic<bool> ended{false};
  Move(*folder, sandbox.Dir("new place").string(), [&](TThread&) { ended = true; });
  // The move marks the folder moving, then pauses it: both are waited for.
  ASSERT_TRUE(Eventually(
      [&] { return folder->Status() == TSyncFolderStatus::sfsMoving && folder->Paused(); }));
  EXPECT_TRUE(fs::exists(rootPath)) << "nothing is touched while the pass runs";

  folder->QueueInProcess = false;
  ASSERT_TRUE(Eventually([&] { return ended.load() && gThreadCount.MoveSFolder == 0; }));
  EXPECT_FALSE(fs::exists(rootPath));
  EXPECT_EQ(folder->Status(), TSyncFolderStatus::sfsSynced);
}

}  // namespace
}  // namespace vexil::test
