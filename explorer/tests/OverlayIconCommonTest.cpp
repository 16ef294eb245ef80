#include <sqlite3.h>

#include <fstream>

#include "explorer/tests/OverlayTestSupport.h"
#include "tests/support/SmallDisk.h"

namespace vexil::test {
namespace {

using TTable = TDBOverIcon::TTableList;

TEST_F(OverlayTest, ANewFileHoldsFourEmptyTablesAndBothSwitchesAtZero) {
  EXPECT_TRUE(std::filesystem::exists(dbFile));
  EXPECT_EQ(Rows("SELECT name FROM sqlite_master WHERE type = 'table'"),
            (std::vector<std::string>{"Config", "Enable", "Error", "Path", "Updating"}));
  EXPECT_EQ(Rows("SELECT Key, Value FROM Config"),
            (std::vector<std::string>{"Active|0", "UpdateAll|0"}));
  for (const char* table : {"Path", "Updating", "Error", "Enable"}) {
    EXPECT_TRUE(Rows(std::string("SELECT * FROM ") + table).empty()) << table;
  }
  EXPECT_EQ(Rows("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_FALSE(owner->WaitConnect());
  EXPECT_FALSE(owner->WaitSynchronize());
  EXPECT_EQ(owner->GetPathState(In("any.txt"), false), TCurrentIconState::cisOK);
  EXPECT_EQ(owner->GetPathState(In("dir/"), true), TCurrentIconState::cisOK);
}

TEST_F(OverlayTest, BuildingAgainDropsTheRootsAndKeepsTheItemRows) {
  folderPath->Add(root, "");
  update->Add(In("f.txt"), nullptr, false, false);
  owner->SetConfigValue("Active", "true");
  owner->CreateDB();
  EXPECT_TRUE(Roots().empty());
  EXPECT_EQ(Updating(), std::vector<std::string>{In("f.txt")});
  EXPECT_EQ(owner->GetConfigValue("Active"), "0");
}

TEST_F(OverlayTest, SwitchesAreReadWrittenAndAddedWithQuotesIntact) {
  EXPECT_TRUE(owner->ConfigKeyExists("Active"));
  EXPECT_FALSE(owner->ConfigKeyExists("Other"));
  EXPECT_EQ(owner->GetConfigValue("Other"), "");
  EXPECT_TRUE(owner->SetConfigValue("Other", "it's"));
  EXPECT_EQ(owner->GetConfigValue("Other"), "it's");
  EXPECT_TRUE(owner->SetConfigValue("Other", "x"));
  EXPECT_EQ(owner->GetConfigValue("Other"), "x");

  const struct {
    const char* active;
    const char* updateAll;
    bool waitConnect;
    bool waitSynchronize;
  } cases[] = {
      {"false", "0", true, false},
      {"true", "true", false, true},
      {"0", "false", false, false},
      {"False", "TRUE", false, false},  // the reader compares exactly
  };
  for (const auto& c : cases) {
    owner->SetConfigValue("Active", c.active);
    owner->SetConfigValue("UpdateAll", c.updateAll);
    EXPECT_EQ(owner->WaitConnect(), c.waitConnect) << c.active;
    EXPECT_EQ(owner->WaitSynchronize(), c.waitSynchronize) << c.updateAll;
  }
}

TEST_F(OverlayTest, PresenceIsExactAndClearingEmptiesOneTable) {
  Exec("INSERT INTO Updating VALUES ('/s/A/')");
  Exec("INSERT INTO Path VALUES ('/s/', '')");
  EXPECT_TRUE(owner->IsPresent("/s/A/", TTable::tlUpdate));
  EXPECT_FALSE(owner->IsPresent("/s/A", TTable::tlUpdate));
  EXPECT_FALSE(owner->IsPresent("/s/a/", TTable::tlUpdate));
  EXPECT_FALSE(owner->IsPresent("Active", TTable::tlConfig));
  EXPECT_TRUE(owner->CheckPathInTable(TTable::tlPath, "/s/"));
  EXPECT_EQ(owner->GetPath(), "/s/");
  owner->ClearTable(TTable::tlConfig);
  EXPECT_EQ(Rows("SELECT Key FROM Config").size(), 2u);
  owner->ClearTable(TTable::tlUpdate);
  EXPECT_TRUE(Updating().empty());
  EXPECT_EQ(owner->GetPath(), "/s/");
  owner->ClearItems(TTable::tlConfig);
  EXPECT_TRUE(Rows("SELECT Key FROM Config").empty());
}

// A path 40 folders deep: "/d1/d2/.../d40/" and the folder at `depth`.
std::string Deep(int depth, const std::string& tail = "") {
  std::string path = "/";
  for (int i = 1; i <= depth; ++i) path += "d" + std::to_string(i) + "/";
  return path + tail;
}

// The reading rule: one case per row set and path.
TEST_F(OverlayTest, ThePathStateFollowsItsPrecedence) {
  using S = TCurrentIconState;
  const struct {
    std::vector<std::string> rows;  // "Table|path"
    std::string path;
    bool isFolder;
    S expected;
  } cases[] = {
      {{}, "/s/a/f.txt", false, S::cisOK},
      {{"Updating|/s/a/f.txt"}, "/s/a/f.txt", false, S::cisUpdate},
      {{"Error|/s/a/f.txt"}, "/s/a/f.txt", false, S::cisError},
      {{"Updating|/s/a/f.txt", "Error|/s/a/f.txt"}, "/s/a/f.txt", false, S::cisUpdate},
      // An excluded folder covers everything below it, before any other state.
      {{"Enable|/s/a/", "Updating|/s/a/b/c.txt", "Error|/s/a/b/c.txt"},
       "/s/a/b/c.txt",
       false,
       S::cisEnable},
      {{"Enable|/s/a/"}, "/s/a/", true, S::cisEnable},
      {{"Enable|/s/a/f.txt"}, "/s/a/f.txt", false, S::cisEnable},
      // A row without "/" excludes only itself.
      {{"Enable|/s/report"}, "/s/report2.doc", false, S::cisOK},
      {{"Enable|/s/report"}, "/s/report/x.txt", false, S::cisOK},
      {{"Enable|/s/a/"}, "/s/ab/f.txt", false, S::cisOK},
      // A folder reads what lies at or below it.
      {{"Updating|/s/a/b/f.txt"}, "/s/a/", true, S::cisUpdate},
      {{"Updating|/s/a/b/f.txt"}, "/s/a", true, S::cisUpdate},  // "/" added
      {{"Error|/s/a/g.txt"}, "/s/a/", true, S::cisError},
      {{"Error|/s/a/"}, "/s/a/", true, S::cisError},
      {{"Updating|/s/a/f.txt", "Error|/s/a/g.txt"}, "/s/a/", true, S::cisUpdate},
      {{"Updating|/s/ab/f.txt"}, "/s/a/", true, S::cisOK},
      {{"Updating|/s/a/f.txt"}, "/s/a/f.txt/", true, S::cisOK},
      // "_" and "%" are characters of names, not patterns.
      {{"Updating|/s/aXb/f.txt"}, "/s/a_b/", true, S::cisOK},
      {{"Error|/s/a-anything/f.txt"}, "/s/a%/", true, S::cisOK},
      {{"Updating|/s/a%/f.txt"}, "/s/a%/", true, S::cisUpdate},
      // Paths compare exactly.
      {{"Updating|/s/A/f.txt"}, "/s/a/", true, S::cisOK},
      {{"Enable|/s/A/"}, "/s/a/f.txt", false, S::cisOK},
      {{"Error|/s/it's/f.txt"}, "/s/it's/", true, S::cisError},
      // Deep paths: every folder above counts, the root's first.
      {{"Enable|" + Deep(1)}, Deep(40, "f.txt"), false, S::cisEnable},
      {{"Enable|" + Deep(39)}, Deep(40, "f.txt"), false, S::cisEnable},
      {{"Enable|" + Deep(40, "f")}, Deep(40, "f.txt"), false, S::cisOK},
      {{"Updating|" + Deep(40, "f.txt")}, Deep(2), true, S::cisUpdate},
      // Switched off or synchronising everything: no overlay at all.
      {{"Config|Active=false", "Updating|/s/a/f.txt"}, "/s/a/f.txt", false, S::cisNone},
      {{"Config|UpdateAll=true", "Enable|/s/a/"}, "/s/a/", true, S::cisNone},
      {{"Config|Active=true", "Config|UpdateAll=false"}, "/s/a/", true, S::cisOK},
  };
  for (const auto& c : cases) {
    owner->CreateDB();
    for (const char* table : {"Updating", "Error", "Enable"}) {
      Exec(std::string("DELETE FROM ") + table);
    }
    for (const auto& row : c.rows) {
      const auto bar = row.find('|');
      const std::string table = row.substr(0, bar);
      const std::string value = row.substr(bar + 1);
      if (table == "Config") {
        const auto eq = value.find('=');
        owner->SetConfigValue(value.substr(0, eq), value.substr(eq + 1));
      } else {
        const std::string extra = table == "Error" ? ", 'hint'" : "";
        Exec("INSERT INTO " + table + " VALUES (?" + extra + ")", {value});
      }
    }
    EXPECT_EQ(owner->GetPathState(c.path, c.isFolder), c.expected)
        << c.path << " after " << ::testing::PrintToString(c.rows);
  }
}

TEST_F(OverlayTest, WithoutAConnectionEveryAnswerIsNeutral) {
  owner->Close();
  EXPECT_EQ(owner->GetPathState("/s/a.txt", false), TCurrentIconState::cisNone);
  EXPECT_FALSE(owner->IsPresent("/s/a.txt", TTable::tlUpdate));
  EXPECT_EQ(owner->GetConfigValue("Active"), "");
  EXPECT_FALSE(owner->SetConfigValue("Active", "true"));
  update->Add(In("f.txt"), nullptr, false, true);
  EXPECT_THROW(folderPath->Delete(root), Exception);
  const auto lines = LogUpToNow();
  EXPECT_TRUE(Contains(lines, "TDBOverIcon.GetPathState"));
  EXPECT_TRUE(Contains(lines, "TDBOverIcon.sldb(\"" + dbFile + "\").Active = False"));
  EXPECT_TRUE(Contains(lines, "TStatusUpdate.Add"));
}

TEST_F(OverlayTest, ACorruptFileIsRebuiltAndReadsAsSynchronisingUntilWrittenAgain) {
  int resets = 0;
  owner->SetOnReset([&] { ++resets; });
  Exec("INSERT INTO Updating VALUES ('/s/a/f.txt')");
  Exec("INSERT INTO Enable VALUES ('/s/b/')");
  Corrupt(dbFile);

  EXPECT_EQ(update->IsPresent("/s/a/f.txt", TTable::tlUpdate), false);
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(Updating().empty());
  EXPECT_EQ(owner->GetConfigValue("UpdateAll"), "true");
  // Nothing was checked on the new file: no path may read "in sync".
  EXPECT_EQ(owner->GetPathState("/s/c.txt", false), TCurrentIconState::cisNone);
  // The writers go on with the new file, their statements prepared again.
  update->Add(In("f.txt"), nullptr, false, false);
  EXPECT_EQ(Updating(), std::vector<std::string>{In("f.txt")});
  owner->SetConfigValue("UpdateAll", "false");
  EXPECT_EQ(owner->GetPathState(In("f.txt"), false), TCurrentIconState::cisUpdate);
  EXPECT_TRUE(Contains(LogUpToNow(), "Critical DB exception"));
}

// A full disk fails the rebuilt file as well: the rebuild is not asked for
// again from within itself (which recursed until the stack overflowed), the
// writers go on failing quietly, and once the disk has room the first
// operation after the pause builds the file again.
TEST_F(OverlayTest, OnAFullDiskAFailedRebuildWaitsForRoomInsteadOfRetryingItself) {
  SmallDisk disk(sandbox.Dir("small"), 1 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const std::string file = (disk.Path() / "overlay.db").string();
  TDBOverIcon full(file);
  full.Open();
  full.CreateDB();
  int resets = 0;
  full.SetOnReset([&] { ++resets; });
  TStatusUpdate writer(file);
  writer.SetShell(&shell);
  {
    // The file manager's extension holds the file open: deleting it frees nothing.
    std::ifstream reader(file);
    disk.Fill();
    for (int i = 0; i < 300; ++i)
      writer.Add(In("item" + std::to_string(i) + ".txt"), nullptr, false, false);
    EXPECT_EQ(resets, 0);
    const auto lines = LogUpToNow("full");
    EXPECT_EQ(CountOf(lines, "Critical DB exception"), 1);
    EXPECT_TRUE(Contains(lines, "TStatusUpdate.Add"));
  }
  disk.Unfill();
  writer.Add(In("early.txt"), nullptr, false, false);
  EXPECT_EQ(resets, 0) << "not before the pause is over";
  clock.Advance(std::chrono::seconds(10));
  writer.Add(In("first.txt"), nullptr, false, false);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(full.GetConfigValue("UpdateAll"), "true");
  writer.Add(In("next.txt"), nullptr, false, false);
  EXPECT_TRUE(writer.IsPresent(In("next.txt"), TTable::tlUpdate));
}

// The rebuild would close the connection under the open transaction: it
// waits for the transaction's end, and the writers go on with the new file.
TEST_F(OverlayTest, ARebuildAskedForInsideATransactionWaitsForItsEnd) {
  int resets = 0;
  owner->SetOnReset([&] { ++resets; });
  Exec("INSERT INTO Updating VALUES ('/s/a/f.txt')");
  Corrupt(dbFile);
  owner->BeginTransaction();
  EXPECT_FALSE(update->IsPresent("/s/a/f.txt", TTable::tlUpdate));
  EXPECT_EQ(resets, 0) << "not under the open transaction";
  EXPECT_EQ(owner->sldb()->TransactionLevels(), 1);
  owner->EndTransaction();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(owner->sldb()->TransactionLevels(), 0);
  EXPECT_EQ(owner->GetConfigValue("UpdateAll"), "true");
  update->Add(In("f.txt"), nullptr, false, false);
  EXPECT_EQ(Updating(), std::vector<std::string>{In("f.txt")});
  EXPECT_TRUE(Contains(LogUpToNow(), "Critical DB exception"));
}

// The file manager's side: a connection of its own that never waits for a
// lock (no busy timeout), as the extension's reader must not.
class OutsideReader {
 public:
  explicit OutsideReader(const std::string& file) {
    sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  }
  ~OutsideReader() { sqlite3_close(db_); }
  OutsideReader(const OutsideReader&) = delete;
  OutsideReader& operator=(const OutsideReader&) = delete;
  int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // Count(*) of a table, or -1 when the file made the reader wait or failed.
  int Count(const std::string& table) {
    sqlite3_stmt* stmt = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(db_, ("SELECT Count(*) FROM " + table).c_str(), -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      count = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return count;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A reader that holds its read transaction open through many writes keeps
// its snapshot while every write lands; the writers' open transaction never
// makes a reader wait; neither side's mode change turns the file away from
// its log.
TEST_F(OverlayTest, ReadersAndWritersNeverWaitForEachOther) {
  OutsideReader reader(dbFile);
  ASSERT_EQ(reader.Exec("BEGIN"), SQLITE_OK);
  ASSERT_EQ(reader.Count("Updating"), 0);
  std::vector<std::string> moving, failed;
  for (int i = 0; i < 40; ++i) {
    moving.push_back(In("m" + std::to_string(i) + ".txt"));
    failed.push_back(In("e" + std::to_string(i) + ".txt") + "|hint");
    update->Add(moving.back(), nullptr, false, false);
    error->Add(In("e" + std::to_string(i) + ".txt"), "hint", false, nullptr);
  }
  for (int i = 0; i < 40; i += 2) update->Delete(In("m" + std::to_string(i) + ".txt"), false);
  enable->Add(Folder("off"), "");
  std::vector<std::string> stillMoving;
  for (int i = 1; i < 40; i += 2) stillMoving.push_back(In("m" + std::to_string(i) + ".txt"));
  std::sort(stillMoving.begin(), stillMoving.end());
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(Updating(), stillMoving);
  EXPECT_EQ(Errors(), failed);
  EXPECT_EQ(Enabled(), std::vector<std::string>{In("off/")});
  EXPECT_EQ(reader.Count("Updating"), 0) << "the reader's snapshot stays until its end";
  ASSERT_EQ(reader.Exec("COMMIT"), SQLITE_OK);
  EXPECT_EQ(reader.Count("Updating"), 20);

  owner->BeginTransaction();
  update->Add(In("late.txt"), nullptr, false, false);
  EXPECT_EQ(reader.Count("Updating"), 20) << "read at once, without the open transaction's row";
  owner->EndTransaction();
  EXPECT_EQ(reader.Count("Updating"), 21);
  EXPECT_FALSE(Contains(LogUpToNow(), "SQL Error"));
  EXPECT_EQ(Rows("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST_F(OverlayTest, APlainSqlErrorKeepsTheFile) {
  int resets = 0;
  owner->SetOnReset([&] { ++resets; });
  Exec("INSERT INTO Updating VALUES ('/s/a/f.txt')");
  Exec("DROP TABLE Enable");
  enable->Add(In("x"), "");
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(Updating(), std::vector<std::string>{"/s/a/f.txt"});
  EXPECT_EQ(owner->GetConfigValue("UpdateAll"), "0");
  EXPECT_FALSE(Contains(LogUpToNow(), "Critical DB exception"));
}

}  // namespace
}  // namespace vexil::test
