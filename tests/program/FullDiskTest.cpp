// The program's data folder (its databases, its log, its test interface) on
// a disk of its own that fills while the first sync records thousands of
// items, or that turns read-only while the program runs: the program stays
// up, and once the folder takes writes again ends the sync with every file
// and a sound sync.db.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "database/SqlFunctions.h"
#include "tests/program/ProgramScenario.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/SmallDisk.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFiles = 2000;
constexpr int kFilesPerFolder = 100;

// SQLite's own check of the file's structure, its indexes read in the
// program's collation: "ok" when it is sound.
std::string QuickCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string answer = "cannot be opened";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      RegisterCaseFunctions(db) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
      answer = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    } else {
      answer = sqlite3_errmsg(db);
    }
    sqlite3_finalize(check);
  }
  sqlite3_close(db);
  return answer;
}

class ProgramFullDiskTest : public ProgramScenario {
 protected:
  ProgramFullDiskTest() {
    // The disk is laid over the data folder before the program first runs,
    // so the folder it was given (and the test interface's) are made again.
    disk = std::make_unique<SmallDisk>(alpha.DataDir(), 1 << 20);
    if (!disk->Mounted()) return;
    fs::permissions(alpha.DataDir(), fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(alpha.Tester().Folder());
    fs::permissions(alpha.Tester().Folder(), fs::perms::owner_all, fs::perm_options::replace);
    alpha.Tester().Announce();
  }
  // The program ends before its disk does.
  ~ProgramFullDiskTest() override { alpha.Kill(); }

  std::unique_ptr<SmallDisk> disk;
};

TEST_F(ProgramFullDiskTest, AFullDataDiskPausesTheProgramUntilItHasRoom) {
  if (!disk->Mounted()) GTEST_SKIP() << disk->Why();
  std::int64_t folder = 0;
  for (int file = 0; file < kFiles; ++file) {
    if (file % kFilesPerFolder == 0) {
      folder = service.CreateFolder(login, rootId, "f" + std::to_string(file / kFilesPerFolder));
    }
    service.Admin("/admin/file", {{"login", login},
                                  {"parent", std::to_string(folder)},
                                  {"name", "file " + std::to_string(file) + ".txt"},
                                  {"content", "content " + std::to_string(file)}});
  }
  alpha.Start();
  ASSERT_TRUE(Eventually([&] { return disk->Free() < 64 << 10 || !alpha.Running(); }, 120s, 100ms))
      << "the disk never filled";
  // The program meets its full disk and tells the user, its own sign that it
  // paused; paused, it stays up while its watcher measures the disk three
  // times (every 2 s), with the disk still full. The same program, started
  // once, then syncs once the disk has room and ends cleanly.
  ASSERT_TRUE(Eventually(
      [&] {
        return alpha.Log().find("Not enough free space on the disk") != std::string::npos ||
               !alpha.Running();
      },
      120s, 250ms))
      << alpha.LogTail();
  EXPECT_FALSE(Eventually([&] { return !alpha.Running(); }, 6s, 250ms)) << alpha.LogTail();
  ASSERT_TRUE(alpha.Running()) << alpha.LogTail();

  alpha.Tester().ClearEvents();
  ASSERT_TRUE(disk->Resize(64 << 20));
  EXPECT_TRUE(alpha.Tester().WaitForEvent("STATUS_SYNC_FINISH", 180s)) << alpha.LogTail();
  EXPECT_TRUE(Converged(180s));
  EXPECT_EQ(alpha.Stop(), 0);
  EXPECT_EQ(QuickCheck(alpha.UserDir() / "sync.db"), "ok");
}

// The data folder as the running program sees it: read-only (a read-only
// mount laid over it in the program's own mount namespace, so that every
// file the program opens or makes there anew refuses writes, as a folder
// that lost its write rights does), or writable again. The test interface's
// folder inside it stays writable, for the test to drive the program. The
// read-only view is made aside and then moved over the folder, since a view
// that the program already writes through cannot be made read-only.
::testing::AssertionResult SetDataFolderReadOnly(TProgramComputer& computer, bool readOnly) {
  const fs::path aside = computer.Home() / ".data-read-only";
  fs::create_directories(aside);
  const std::string script =
      readOnly ? "mount --bind \"$1\" \"$3\" && mount --bind \"$2\" \"$3/${2##*/}\" && "
                 "mount -o remount,bind,ro \"$3\" && mount --move \"$3\" \"$1\" && "
                 "! touch \"$1/.probe\" 2>/dev/null"
               : "umount -l \"$1\"";
  // In the program's root directory too: where the tests run in a chroot,
  // the namespace's own root is the machine's, which lacks the test's paths.
  ChildProcess nsenter(
      "/usr/bin/nsenter",
      {"-t", std::to_string(computer.Pid()), "-m", "-r", "/bin/sh", "-c", script, "sh",
       computer.DataDir().string(), computer.Tester().Folder().string(), aside.string()});
  if (nsenter.Wait(30s) != 0) {
    return ::testing::AssertionFailure() << "the data folder's mount did not change";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ProgramScenario, ADataFolderThatTurnsReadOnlyKeepsTheProgramUpAndLosesNothing) {
  ASSERT_TRUE(alpha.StartAndWaitForSync()) << alpha.LogTail();
  WriteFile(alpha.Root(), "before.txt", "made before");
  ASSERT_TRUE(Converged());

  ASSERT_TRUE(SetDataFolderReadOnly(alpha, true));
  WriteFile(alpha.Root(), "local.txt", "made while read-only");
  // A program that fails on its read-only folder does so in seconds.
  EXPECT_FALSE(Eventually([&] { return !alpha.Running(); }, 20s, 250ms)) << alpha.LogTail();
  ASSERT_TRUE(alpha.Running());

  ASSERT_TRUE(SetDataFolderReadOnly(alpha, false));
  EXPECT_EQ(alpha.Stop(), 0) << alpha.LogTail();
  EXPECT_EQ(QuickCheck(alpha.UserDir() / "sync.db"), "ok");
  ASSERT_TRUE(alpha.StartAndWaitForSync()) << alpha.LogTail();
  EXPECT_TRUE(Converged());
  const Tree now = ServiceNow();
  for (const char* name : {"before.txt", "local.txt"}) {
    EXPECT_TRUE(now.contains(name)) << name;
  }
}

}  // namespace
}  // namespace vexil::test
