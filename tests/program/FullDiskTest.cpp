// The program's data folder (its databases, its log, its test interface) on
// a disk of its own that fills while the first sync records thousands of
// items: the program stays up, pauses, and once the disk has room again
// ends the sync with every file and a sound sync.db.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "database/SqlFunctions.h"
#include "tests/program/ProgramScenario.h"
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
  // A program that fails on its full disk does so in seconds.
  EXPECT_FALSE(Eventually([&] { return !alpha.Running(); }, 20s, 250ms)) << alpha.LogTail();
  ASSERT_TRUE(alpha.Running());

  alpha.Tester().ClearEvents();
  ASSERT_TRUE(disk->Resize(64 << 20));
  EXPECT_TRUE(alpha.Tester().WaitForEvent("STATUS_SYNC_FINISH", 180s)) << alpha.LogTail();
  EXPECT_TRUE(Converged(180s));
  EXPECT_NE(alpha.Log().find("Not enough free space on the disk"), std::string::npos);
  EXPECT_EQ(alpha.Stop(), 0);
  EXPECT_EQ(QuickCheck(alpha.UserDir() / "sync.db"), "ok");
}

}  // namespace
}  // namespace vexil::test
