/*
 * Exercises the overlay icons through their public object and watches two outputs: the rows in the
 * overlay file and the redraw requests recorded by ShellNotify. The fixture builds a small folder
 * tree and a TOverIcon to go with it; Drawn returns the redraws made since its last call, so calls
 * to it mark the steps of a test. The tests cover grouped changes, redraw scope, switching on and
 * off, the redraw queue, concurrent use, and files that are stale, damaged or cannot be opened.
 */
#include "explorer/OverIcon.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "explorer/tests/OverlayTestSupport.h"
#include "platform/ShellNotify.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;
using TTable = TDBOverIcon::TTableList;

// The overlay-icon object over a fresh file in a sandboxed user folder, a
// sync root with a few items, the shell's recording notifier and a scripted
// list of open folder windows.
class OverIconTest : public LogTest {
 protected:
  OverIconTest() {
    Log().SetLogFileName(logFile);
    // The notifier's record is reached through static calls and outlives a fixture, so it is
    // cleared before and after each test.
    ShellNotify::Reset();
    CreateInterfaceController();
    BindOverlayIcons(*InterfaceController());
    userDir = sandbox.Dir("home/.local/share/Vexil").string();
    desktop->Path.userDir = userDir;
    root = sandbox.Dir("Sync").string();
    for (const char* folder : {"Docs/sub", "Docs2", "Other"}) fs::create_directories(In(folder));
    for (const char* file : {"a.txt", "Docs/x.txt", "Docs/sub/deep.txt"}) {
      sandbox.WriteFile("Sync/" + std::string(file), "x");
    }
    icon = std::make_shared<TOverIcon>(userDir + "/overlay.db");
  }
  ~OverIconTest() override {
    // The icon is released before the databases and the controller it was set up with are torn
    // down.
    icon.reset();
    DBResetAll(true);
    FreeInterfaceController();
    ShellNotify::Reset();
  }

  std::string In(const std::string& relative) const { return root + "/" + relative; }
  // The paths notified since the last call, sorted.
  V Drawn() {
    V paths;
    const V all = ShellNotify::Requests();
    // Requests keeps growing, so seen_ marks where the last call ended. The first 12 characters of
    // an entry stand before the path and are cut; an entry shorter than that would throw.
    for (size_t i = seen_; i < all.size(); ++i) paths.push_back(all[i].substr(12));
    seen_ = all.size();
    // Directory entries come in no fixed order, so tests compare sorted lists; in byte order
    // "Docs" stands before "a.txt".
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  std::string Config(const std::string& key) { return icon->GetDB()->GetConfigValue(key); }
  static void Windows(std::vector<ShellNotify::TFolderWindow> windows) {
    ShellNotify::SetFolderWindows(std::move(windows));
  }

  std::string userDir;
  std::string root;
  std::shared_ptr<TOverIcon> icon;

 private:
  size_t seen_ = 0;
};

// The rows of the three state tables and the roots as another process (the
// file manager's extension) reads them, on a connection of its own.
int RowsSeenByAReader(const std::string& file) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(raw);
    return -1;
  }
  // Waits up to 5000 milliseconds for a lock instead of failing at once when the overlay object is
  // writing.
  sqlite3_busy_timeout(raw, 5000);
  sqlite3_stmt* stmt = nullptr;
  int rows = -1;
  if (sqlite3_prepare_v2(raw,
                         "SELECT (SELECT Count(*) FROM Updating) + (SELECT Count(*) FROM Error) + "
                         "(SELECT Count(*) FROM Enable) + (SELECT Count(*) FROM Path)",
                         -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    rows = sqlite3_column_int(stmt, 0);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
  return rows;
}

TEST_F(OverIconTest, AGroupOfChangesReachesTheReadersWholeAndOtherThreadsWaitForIt) {
  const std::string file = userDir + "/overlay.db";
  ASSERT_EQ(RowsSeenByAReader(file), 0);
  Drawn();
  icon->BeginChanges();
  icon->SetState(TOverlayIconType::oitLoading, In("a.txt"), "", false, false);
  icon->BeginChanges();
  icon->SetState(TOverlayIconType::oitError, In("Docs/x.txt"), "hint", false, false);
  icon->SetState(TOverlayIconType::oitDisabled, In("Other"), "", false, false);
  // Ends the inner group; the outer one is still open, so a reader counts 0 rows.
  icon->EndChanges();
  EXPECT_EQ(RowsSeenByAReader(file), 0) << "nothing before the outermost end";
  EXPECT_TRUE(Drawn().empty()) << "no redraw before the file holds the change";
  // Another thread's change waits for the group, whole, and does not hold it up.
  std::thread other([&] { icon->AddFolderPath(root, ""); });
  // Waits until the other thread is queued behind the group, so that the next change is made while
  // someone waits.
  EXPECT_TRUE(Eventually([&] { return icon->GetDB()->sldb()->TransactionWaiters() == 1; }));
  icon->RemoveState(TOverlayIconType::oitLoading, In("a.txt"), false);
  EXPECT_EQ(RowsSeenByAReader(file), 0);
  icon->EndChanges();
  other.join();
  // Three rows: the error on Docs/x.txt, the disabled Other and the root from the other thread.
  // The loading row of a.txt was added and removed inside the group.
  EXPECT_EQ(RowsSeenByAReader(file), 3);
  // Empties the record first, so that the redraw found below comes from UpdateIconsList.
  Drawn();
  icon->UpdateIconsList();
  const V drawn = Drawn();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), In("Docs/x.txt")), drawn.end())
      << "the error's redraw follows the group";
  EXPECT_EQ(icon->GetDB()->GetPathState(In("Docs/x.txt"), false), TCurrentIconState::cisError);
  // Without a group each change is its own.
  icon->SetState(TOverlayIconType::oitLoading, In("a.txt"), "", false, false);
  EXPECT_EQ(RowsSeenByAReader(file), 4);
}

TEST_F(OverIconTest, ARedrawTouchesTheItemOrTheFoldersDirectEntriesOnly) {
  // With the first flag false nothing is drawn, neither for an item nor for a folder.
  icon->UpdateShell(In("a.txt"), false, false);
  icon->UpdateShell(In("Docs"), false, true);
  EXPECT_TRUE(Drawn().empty());

  icon->UpdateShell(In("a.txt"), true, false);
  icon->UpdateShell(In("missing.txt"), true, false);
  EXPECT_EQ(Drawn(), V{In("a.txt")});
  icon->UpdateShell(In("Docs"), true, true);
  // Two direct entries: neither Docs itself nor Docs/sub/deep.txt is drawn.
  EXPECT_EQ(Drawn(), (V{In("Docs/sub"), In("Docs/x.txt")}));
  icon->UpdateShell(In("Docs/"), true, true);
  EXPECT_EQ(Drawn(), (V{In("Docs/sub"), In("Docs/x.txt")}));

  // While everything is being synchronised single items wait; folders not.
  icon->SetUpdateAll(true);
  EXPECT_EQ(Config("UpdateAll"), "true");
  icon->UpdateShell(In("a.txt"), true, false);
  EXPECT_TRUE(Drawn().empty());
  icon->UpdateShell(In("Docs"), true, true);
  EXPECT_EQ(Drawn(), (V{In("Docs/sub"), In("Docs/x.txt")}));
  icon->SetUpdateAll(false);
  EXPECT_EQ(Config("UpdateAll"), "false");
  EXPECT_EQ(Config("Active"), "0");  // the switch of its own only
}

TEST_F(OverIconTest, SwitchingTheOverlayOffEmptiesTheFileAndRedrawsTheOpenRoots) {
  EXPECT_FALSE(icon->GetActive());
  EXPECT_EQ(Config("Active"), "0");
  icon->GetDB()->Close();
  icon->SetActive(true);  // opens the file again
  EXPECT_TRUE(icon->GetActive());
  EXPECT_EQ(Config("Active"), "true");
  icon->GetFolderPath()->Add(root, "");
  icon->GetSUpdate()->Add(In("a.txt"), nullptr, false, false);
  icon->GetSError()->Add(In("Docs/x.txt"), "hint", false, nullptr);
  icon->GetSEnable()->Add(In("Other"), "");
  icon->SetActive(true);  // the same value: nothing
  EXPECT_EQ(icon->GetDB()->GetPathState(In("a.txt"), false), TCurrentIconState::cisUpdate);
  Windows({{11, root}});
  Drawn();

  icon->SetActive(false);
  EXPECT_EQ(Config("Active"), "false");
  EXPECT_TRUE(icon->GetDB()->GetPath().empty());
  EXPECT_FALSE(icon->GetDB()->IsPresent(In("a.txt"), TTable::tlUpdate));
  EXPECT_FALSE(icon->GetDB()->IsPresent(In("Docs/x.txt"), TTable::tlError));
  EXPECT_FALSE(icon->GetDB()->IsPresent(In("Other/"), TTable::tlEnable));
  // The open root window: its entries, then the root itself.
  EXPECT_EQ(Drawn(), (V{root + "/", In("Docs"), In("Docs2"), In("Other"), In("a.txt")}));

  // A marker value: it survives when the second SetActive(false) writes nothing.
  icon->GetDB()->SetConfigValue("Active", "untouched");
  icon->SetActive(false);
  EXPECT_EQ(Config("Active"), "untouched");
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(OverIconTest, QueuedPathsAreRedrawnOncePerQueuingAndLaterOnesWait) {
  icon->AddToIconsList(In("a.txt"));
  // The same path queued twice is drawn twice; the queue does not merge entries.
  icon->AddToIconsList(In("a.txt"));
  icon->AddToIconsList(In("Docs"));
  bool queued = false;
  // Queues a path in the middle of the redraw. It waits for the next UpdateIconsList, so a
  // listener that queues more cannot keep one pass running; the flag limits this to a single path.
  ShellNotify::SetListener([&](const std::string&) {
    if (!queued) icon->AddToIconsList(In("Docs/x.txt"));
    queued = true;
  });
  icon->UpdateIconsList();
  EXPECT_EQ(Drawn(), (V{In("Docs"), In("a.txt"), In("a.txt")}));
  icon->UpdateIconsList();
  EXPECT_EQ(Drawn(), V{In("Docs/x.txt")});
  icon->UpdateIconsList();
  EXPECT_TRUE(Drawn().empty());
}

// A window that counts has its folder's direct entries drawn, and the path itself is drawn with
// them. The folder root + "2/Docs" shares the root's leading text without lying below it and must
// draw nothing.
TEST_F(OverIconTest, OpenFolderWindowsAtOrBelowThePathAreRedrawnOnceEach) {
  const struct {
    const char* name;
    std::vector<ShellNotify::TFolderWindow> windows;
    V drawn;
  } cases[] = {
      {"two windows, one folder",
       {{1, In("Docs")}, {2, In("Docs")}},
       {root, In("Docs/sub"), In("Docs/x.txt")}},
      {"a label before the folder",
       {{3, "Label: " + In("Docs")}},
       {root, In("Docs/sub"), In("Docs/x.txt")}},
      {"the root itself", {{4, root}}, {root, In("Docs"), In("Docs2"), In("Other"), In("a.txt")}},
      {"a window closed meanwhile", {{5, ""}}, {}},
      {"nothing below the path",
       {{6, sandbox.Dir("elsewhere").string()}, {7, root + "2/Docs"}},
       {}},
      {"no path at all", {{8, "Search results"}}, {}},
  };
  for (const auto& c : cases) {
    Windows(c.windows);
    icon->UpdateShellItemsInOpenFolder(root);
    V expected = c.drawn;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Drawn(), expected) << c.name;
  }
}

TEST_F(OverIconTest, RedrawsFromManyThreadsAtOnceDrawEveryQueuedPath) {
  Windows({{1, In("Docs")}});
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        icon->AddToIconsList(In("a.txt"));
        icon->UpdateIconsList();
        icon->UpdateShellItemsInOpenFolder(root);
        icon->GetSUpdate()->Add(In("Docs/x.txt"), nullptr, false, false);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Draws whatever was queued after the last pass of the threads.
  icon->UpdateIconsList();
  const V drawn = Drawn();
  // 8 threads times 40 rounds make 320 draws for each of the two files; a lost or doubled entry
  // changes the count.
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), In("a.txt")), kThreads * kRounds);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), In("Docs/x.txt")), kThreads * kRounds);
}

TEST_F(OverIconTest, TheHolderStartsAFreshFileAndSwitchesItOffAtTheEnd) {
  // Lets go of the file the fixture opened, because the test next opens it directly through
  // SQLite.
  icon.reset();
  DBResetAll(true);
  const std::string file = userDir + "/overlay.db";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw,
                 "CREATE TABLE Updating (UT_Path TEXT, PRIMARY KEY(UT_Path));"
                 "INSERT INTO Updating VALUES ('/old/run');"
                 "CREATE TABLE Other (x);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  auto holder = std::make_unique<TShellIcon>();
  ASSERT_TRUE(holder->ShareMem);
  TDBOverIcon* db = holder->ShareMem->GetDB();
  std::unique_ptr<TLumoSqlTable> rows;
  ASSERT_TRUE(
      db->sldb()->ExecSQL("SELECT group_concat(name) FROM (SELECT name FROM "
                          "sqlite_master WHERE type = 'table' ORDER BY name)",
                          rows));
  EXPECT_EQ(rows->ReadStr(0), "Config,Enable,Error,Path,Updating");
  rows.reset();
  EXPECT_FALSE(db->IsPresent("/old/run", TTable::tlUpdate));
  EXPECT_EQ(db->GetConfigValue("Active"), "0");
  EXPECT_EQ(db->GetConfigValue("UpdateAll"), "0");
  holder->ShareMem->SetActive(true);
  holder.reset();
  DBResetAll(true);

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(raw, "SELECT Value FROM Config WHERE Key = 'Active'", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  // A fresh file holds "0" here and SetActive(true) stored "true", so "false" shows that
  // destroying the holder switched the overlay off.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "false");
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
}

TEST_F(OverIconTest, AFileThatCannotBeOpenedMakesEveryOperationANoOp) {
  icon.reset();
  DBResetAll(true);
  // SQLite creates a missing file but not a missing folder, so opening fails.
  icon = std::make_shared<TOverIcon>(root + "/no such folder/overlay.db");
  icon->SetActive(true);
  icon->SetUpdateAll(true);
  icon->GetSUpdate()->Add(In("a.txt"), nullptr, true, true);
  icon->GetFolderPath()->Add(root, "");
  EXPECT_EQ(icon->GetDB()->GetPathState(In("a.txt"), false), TCurrentIconState::cisNone);
  icon->SetActive(false);
  EXPECT_FALSE(fs::exists(root + "/no such folder"));
  EXPECT_TRUE(Contains(LogUpToNow(), "TOverIcon.Create"));
}

TEST_F(OverIconTest, ARebuiltFileKeepsTheOverlayInItsSynchronisingState) {
  icon->SetActive(true);
  Corrupt(userDir + "/overlay.db");
  // This is the icon's first use after the damage; the checks below show that it leaves a usable
  // file with UpdateAll set, although the test itself did not set it.
  EXPECT_FALSE(icon->GetSError()->IsPresent(In("a.txt"), TTable::tlError));
  EXPECT_TRUE(icon->GetUpdateAll());
  EXPECT_EQ(Config("UpdateAll"), "true");
  icon->SetUpdateAll(false);  // the end of the next analysis
  EXPECT_EQ(Config("UpdateAll"), "false");
}

}  // namespace
}  // namespace vexil::test
