/*
 * Drives the four overlay writers against a real database file and checks two effects: the rows
 * left in the tables, read back through the owner's connection, and the redraws the recording
 * shell was asked for. Rows come back sorted by bytes, so an expected list is in that order rather
 * than in call order, while redraws are listed as they were asked for. The writers take paths with
 * or without a closing "/", and many cases turn on when that "/" is added.
 */
#include "explorer/tests/OverlayTestSupport.h"

namespace vexil::test {
namespace {

using V = std::vector<std::string>;

TEST_F(OverlayTest, ARootIsStoredAsAFolderWithItsLinkedItemAndRedrawn) {
  folderPath->Add(root, "");
  folderPath->Add(In("Linked"), "/x/Other/Linked");
  folderPath->Add(root, "/x/It's");  // replaces the first row
  // "L" sorts before "|", so the linked root's row precedes the row of the sync root itself.
  // Stored paths end in "/", but the redraws below carry the path as the caller gave it.
  EXPECT_EQ(Roots(), (V{In("Linked/") + "|/x/Other/Linked/", root + "/|/x/It's/"}));
  EXPECT_EQ(shell.Redrawn(), (V{root, In("Linked"), root}));
  std::filesystem::create_directories("/tmp");
  EXPECT_FALSE(folderPath->IsShortCut("/x/Other/Linked"));  // not an existing folder: no "/"
  EXPECT_TRUE(folderPath->IsShortCut("/x/Other/Linked/"));
  EXPECT_FALSE(folderPath->IsShortCut("/x/other/linked/"));
}

TEST_F(OverlayTest, DeletingARootRemovesWhatLiesBelowItAndNothingBeside) {
  const std::string a = "/x/sync_a/";
  // Each neighbour catches one way of matching too much: "_" taken as a wildcard, a prefix
  // compared without its closing "/", a plain sibling, and letter case ignored.
  const std::string kept[] = {"/x/syncXa/", "/x/sync_a2/", "/x/sync_b/", "/x/Sync_a/"};
  for (const char* table : {"Updating", "Enable"}) {
    for (const auto& p : {a, a + "f.txt", a + "d/"}) {
      Exec(std::string("INSERT INTO ") + table + " VALUES (?)", {p});
    }
    for (const auto& p : kept) {
      Exec(std::string("INSERT INTO ") + table + " VALUES (?)", {p + "f"});
    }
  }
  Exec("INSERT INTO Error VALUES ('/x/sync_a/f.txt', 'h'), ('/x/syncXa/f.txt', 'h')");
  Exec("INSERT INTO Path VALUES ('/x/sync_a/', ''), ('/x/syncXa/', '')");
  // The rows above were inserted by plain SQL, so the count taken here isolates the root's
  // deletion, which must ask for no redraw, not even an undrawn one.
  const size_t redraws = shell.calls.size();

  folderPath->Delete("/x/sync_a");

  const V rest = {"/x/Sync_a/f", "/x/syncXa/f", "/x/sync_a2/f", "/x/sync_b/f"};
  EXPECT_EQ(Updating(), rest);
  EXPECT_EQ(Enabled(), rest);
  EXPECT_EQ(Errors(), V{"/x/syncXa/f.txt|h"});
  EXPECT_EQ(Roots(), V{"/x/syncXa/|"});
  EXPECT_EQ(shell.calls.size(), redraws);
}

TEST_F(OverlayTest, AnItemBeingTransferredMarksEveryFolderUpToItsRoot) {
  Folder("a");
  const std::string file = In("a/f.txt");
  // The third argument asks for rows for the folders above as well; the fourth reaches the shell
  // as toUpdate. No sync folder is passed, yet the walk still ends at the root.
  update->Add(file, nullptr, true, false);
  EXPECT_EQ(Updating(), (V{root + "/", In("a/"), file}));
  // Every redraw was asked for with toUpdate false: nothing is drawn.
  EXPECT_EQ(shell.calls.size(), 3u);
  EXPECT_TRUE(shell.Redrawn().empty());

  update->Delete(file, true);
  // Deleting removes just the item's own row. The folders marked on the way up stay until each is
  // deleted by its own path.
  EXPECT_EQ(Updating(), (V{root + "/", In("a/")}));
  EXPECT_EQ(shell.Redrawn(), V{file});
  update->Delete(In("a"), false);
  EXPECT_EQ(Updating(), V{root + "/"});
}

TEST_F(OverlayTest, TheWalkUpStopsAtTheGivenFolderAndWithoutOne) {
  Folder("Inner/b");
  // This folder lies inside the fixture's sync folder, so a walk that ignored the argument would
  // go on and leave a row for the outer root too.
  TSyncFolder inner;
  inner.PCFolder = In("Inner");
  update->Add(In("Inner/b/f.txt"), &inner, true, true);
  EXPECT_EQ(Updating(), (V{In("Inner/"), In("Inner/b/"), In("Inner/b/f.txt")}));
  update->Add("/elsewhere/f.txt", nullptr, true, true);  // in no sync folder
  EXPECT_EQ(Updating().front(), "/elsewhere/f.txt");
  // Three rows from the first call plus one: outside every sync folder no parent is marked, so
  // "/elsewhere/" gets no row.
  EXPECT_EQ(Updating().size(), 4u);
  update->Add(In("gone/f.txt"), nullptr, false, true);  // no such folder: stored as a file
  EXPECT_TRUE(owner->IsPresent(In("gone/f.txt"), TDBOverIcon::TTableList::tlUpdate));
}

TEST_F(OverlayTest, AnErrorKeepsItsFirstHintAndItsTextIntact) {
  error->Add(In("f.txt"), "can't read \"f.txt\"; 100%_", false, nullptr);
  error->Add(In("f.txt"), "second", false, nullptr);
  EXPECT_EQ(Errors(), V{In("f.txt") + "|can't read \"f.txt\"; 100%_"});
  // The second add changes nothing, so it must not ask for a drawn redraw either.
  EXPECT_EQ(shell.Redrawn(), V{In("f.txt")});
  error->Add(Folder("d"), "folder", false, nullptr);
  EXPECT_EQ(Errors().front(), In("d/") + "|folder");
}

TEST_F(OverlayTest, AFolderErrorRowStaysWhileAnotherErrorLiesBelowIt) {
  Folder("a");
  error->Add(In("a"), "", false, nullptr);
  error->Add(In("a/f.txt"), "f", false, nullptr);
  error->Add(In("a/g.txt"), "g", false, nullptr);
  // Shares the prefix "a" but is not inside "a/". If it counted as lying below the folder, the
  // folder's row would survive the last delete.
  error->Add(In("a_b.txt"), "beside", false, nullptr);

  error->Delete(In("a/f.txt"), nullptr);
  EXPECT_EQ(Errors(), (V{In("a/g.txt|g"), In("a/|"), In("a_b.txt|beside")}));
  error->Delete(In("a/g.txt"), nullptr);
  EXPECT_EQ(Errors(), V{In("a_b.txt|beside")});
  // The folder was redrawn when its row went; the root, with an error still
  // below it, was not.
  const V redrawn = shell.Redrawn();
  EXPECT_EQ(redrawn.back(), In("a"));
  EXPECT_EQ(std::count(redrawn.begin(), redrawn.end(), In("a")), 1);
}

TEST_F(OverlayTest, DeleteDirOfAFolderWalksToTheRoot) {
  Folder("a/b");
  // One row for each level, put in directly, so that a single call has to clear the folder, its
  // parent and the root.
  Exec("INSERT INTO Error VALUES (?, ''), (?, ''), (?, '')", {In("a/b/"), In("a/"), root + "/"});
  error->DeleteDir(In("a/b"), syncFolder);
  EXPECT_TRUE(Errors().empty());
  // Nothing is expected of these two calls except that they return: going up from "/" or from an
  // empty path never arrives at the sync root, so the walk needs another way to end.
  error->DeleteDir("/", syncFolder);
  error->DeleteDir("", syncFolder);
}

TEST_F(OverlayTest, AnExcludedFolderRowGoesWithTheFolderGone) {
  const std::string folder = Folder("Folder");
  enable->Add(folder, "not stored");
  enable->Add(folder, "");
  enable->Add(In("file.txt"), "");
  // Two adds of the same folder leave one row, though each asks for a redraw, as the list at the
  // end shows.
  EXPECT_EQ(Enabled(), (V{In("Folder/"), In("file.txt")}));
  // With the folder gone from disk, the path can no longer be recognised as a folder and given its
  // "/". The delete must still find the row stored as "Folder/", and its redraw carries the bare
  // path.
  std::filesystem::remove(folder);
  enable->Delete(folder);
  EXPECT_EQ(Enabled(), V{In("file.txt")});
  EXPECT_EQ(shell.Redrawn(), (V{In("Folder/"), In("Folder/"), In("file.txt"), folder}));
}

TEST_F(OverlayTest, EmptyAndRelativePathsAreNeverWritten) {
  for (const std::string path : {"", "relative/f.txt", "f.txt", "./x"}) {
    folderPath->Add(path, "");
    update->Add(path, nullptr, true, true);
    error->Add(path, "hint", false, nullptr);
    enable->Add(path, "");
    folderPath->Delete(path);
    update->Delete(path, true);
    error->Delete(path, nullptr);
    enable->Delete(path);
  }
  EXPECT_TRUE(Roots().empty());
  EXPECT_TRUE(Updating().empty());
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(Enabled().empty());
  // Looks at all calls rather than at Redrawn(), so even a redraw with toUpdate false would fail
  // here.
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(OverlayTest, NamesWithQuotesAndPatternCharactersAreStoredAsTheyAre) {
  const std::string names[] = {"it's.txt", "100%.txt", "a_b.txt", "x'; DROP TABLE Error; --"};
  for (const auto& name : names) {
    update->Add(In(name), nullptr, false, false);
    error->Add(In(name), name, false, nullptr);
    enable->Add(In(name), "");
  }
  for (const auto& name : names) {
    // Each name has a row in all three tables. Removing them in order of precedence uncovers the
    // next state: excluded, updating, error, then OK.
    EXPECT_EQ(owner->GetPathState(In(name), false), TCurrentIconState::cisEnable) << name;
    enable->Delete(In(name));
    EXPECT_EQ(owner->GetPathState(In(name), false), TCurrentIconState::cisUpdate) << name;
    update->Delete(In(name), false);
    EXPECT_EQ(owner->GetPathState(In(name), false), TCurrentIconState::cisError) << name;
    error->Delete(In(name), nullptr);
    EXPECT_EQ(owner->GetPathState(In(name), false), TCurrentIconState::cisOK) << name;
  }
  EXPECT_TRUE(Errors().empty());
}

// Every writer's and reader's statement takes its paths and texts as bound
// values: however many paths pass, the file's connection prepares nothing
// after the first round, and each round leaves the rows it should.
TEST_F(OverlayTest, EveryStatementIsPreparedOnceHoweverManyPaths) {
  const std::shared_ptr<TLumoSqlBase> db = owner->sldb();
  std::uint64_t afterFirst = 0;
  for (int i = 0; i < 30; ++i) {
    const std::string n = std::to_string(i);
    // The quote here and the "_" and "%" in the file name would break or widen a statement that
    // had the path pasted into its text.
    const std::string dir = Folder("d'" + n);
    const std::string file = dir + "/f_" + n + "%.txt";
    folderPath->Add(In("root" + n), dir);
    EXPECT_TRUE(folderPath->IsShortCut(dir));
    update->Add(file, syncFolder, true, true);
    error->Add(file, "hint '" + n + "'", false, syncFolder);
    error->Add(dir, "", false, syncFolder);
    enable->Add(dir + "/x.txt", "");
    owner->SetConfigValue("Key" + n, "v'" + n);
    EXPECT_EQ(owner->GetConfigValue("Key" + n), "v'" + n);
    EXPECT_EQ(owner->GetPathState(file, false), TCurrentIconState::cisUpdate) << n;
    EXPECT_EQ(owner->GetPathState(dir, true), TCurrentIconState::cisUpdate) << n;
    EXPECT_EQ(Errors(), (V{file + "|hint '" + n + "'", dir + "/|"}));
    // The add marked the file, its folder and the root, so three deletes are needed to empty the
    // table for the next round.
    update->Delete(file, true);
    update->Delete(dir, true);
    update->Delete(root, true);
    error->Delete(file, syncFolder);  // the folder's row goes with its last error
    error->DeleteDir(dir, syncFolder);
    enable->Delete(dir + "/x.txt");
    folderPath->Delete(In("root" + n));
    EXPECT_EQ(owner->GetPathState(file, false), TCurrentIconState::cisOK) << n;
    EXPECT_TRUE(Updating().empty()) << n;
    EXPECT_TRUE(Errors().empty()) << n;
    EXPECT_TRUE(Enabled().empty()) << n;
    EXPECT_TRUE(Roots().empty()) << n;
    // Taken at the end of the round, when the checks' own queries, which use this same connection,
    // have run once too. A statement with a path in its text would raise the count in each of the
    // 29 later rounds.
    if (i == 0) afterFirst = db->PreparedCount();
  }
  EXPECT_EQ(db->PreparedCount(), afterFirst);
}

TEST_F(OverlayTest, WithoutAnOverlayIconObjectTheRowsAreStillWritten) {
  // Built directly instead of through Writer(), which would have called SetShell.
  TStatusEnable alone(dbFile);
  alone.Add(In("x.txt"), "");
  EXPECT_EQ(Enabled(), V{In("x.txt")});
  EXPECT_TRUE(Contains(LogUpToNow(), "no overlay-icon object"));
}

}  // namespace
}  // namespace vexil::test
