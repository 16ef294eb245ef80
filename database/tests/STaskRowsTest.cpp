// Rows of sync folders and synced items in a real sync.db.
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "database/tests/RowsTestSupport.h"
#include "foundation/DateTime.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using P = TSyncTaskParam;
using S = TSyncTaskStatus;

// The low half is 5, so an id cut to 32 bits would come back as 5, and one passed through a double
// would lose its last digits. The negated value and small offsets such as kBig - 9 still fit in 64
// bits.
constexpr std::int64_t kBig = 0x7FFFFFFF00000005LL;  // needs all 64 bits

// Builds an item in memory and writes nothing. Id and isFile together form the row's key. Folder 1
// and the fixed directory are what the lookups by folder and by name below rely on, so changing
// either here breaks those tests.
TOwnedRef<TSyncTask> Item(std::int64_t id, const std::string& name, bool isFile = true) {
  TOwnedRef<TSyncTask> s(new TSyncTask);
  s->id = id;
  s->name = name;
  s->isFile = isFile;
  s->SFolder_id = 1;
  s->directory = "/home/u/Vexil";
  return s;
}

// Keeps the order of the list, which the ElementsAre checks compare. A null list gives an empty
// vector, so a caller cannot tell null from a list without items.
std::vector<std::int64_t> Ids(const std::unique_ptr<TSyncTaskList>& list) {
  std::vector<std::int64_t> ids;
  if (!list) return ids;
  for (int i = 0; i < list->Count(); ++i) ids.push_back(list->GetItems(i)->id);
  return ids;
}

class STaskRowsTest : public RowsTest {
 protected:
  // A failed ASSERT_TRUE returns from this helper alone: the failure is recorded and the calling
  // test runs on. An exception from AddSTask, as for a duplicate key, passes through to the test.
  void Add(TOwnedRef<TSyncTask> s) { ASSERT_TRUE(stasks.AddSTask(*s)); }
};

// Gives the fields values that show up a wrong column, a cut number or bad quoting: ids near both
// ends of 64 bits, quotes in most texts, and letters outside ASCII. The row is then read back
// field by field.
TEST_F(STaskRowsTest, EveryColumnRoundTripsByName) {
  auto s = Item(kBig, "l'été 日本.txt");
  s->SFolder_id = -kBig;
  // One less than the id, so that swapping the two columns would be noticed.
  s->DTask_id = kBig - 1;
  s->dateLocal = EncodeDateTime(2024, 2, 29, 23, 59, 58);
  s->date = EncodeDateTime(1999, 12, 31, 1, 2, 3);
  s->Status = S::stsConflicted;
  s->Action = TSyncTaskAction::staDownload;
  s->doNotSync = true;
  s->retry = 2;
  s->SetErrorText("it's \"bad\"");
  s->directory = "/home/u/Vexil/d'ir ü";
  s->downloadLink = "http://h/dl?a='1'";
  s->directLink = "http://h/direct";
  s->previewLink = "http://h/p";
  // Above 4,294,967,295, so a size held in 32 bits would not survive.
  s->size = 5'000'000'000LL;
  s->parentId = -kBig + 3;
  s->md5 = "0cc175b9c0f1b6a831c399e269772661";
  s->shared = true;
  s->stopType = TSyncStopType::sstShortcut;
  s->shortcutTarget = "/t/ä'b";
  s->ReanalyzeCount = 1;
  ASSERT_TRUE(stasks.AddSTask(*s));
  EXPECT_EQ(Count("SELECT InProccess FROM STask"), 0);

  auto r = stasks.GetSTaskByID(kBig);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, kBig);
  EXPECT_EQ(r->name, s->name);
  EXPECT_EQ(r->SFolder_id, -kBig);
  EXPECT_EQ(r->DTask_id, kBig - 1);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", r->dateLocal), "2024-02-29 23:59:58");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", r->date), "1999-12-31 01:02:03");
  EXPECT_EQ(r->Status, S::stsConflicted);
  EXPECT_EQ(r->Action, TSyncTaskAction::staDownload);
  EXPECT_TRUE(r->doNotSync);
  EXPECT_EQ(r->retry, 2);
  EXPECT_EQ(r->GetErrorText(), "it's \"bad\"");
  EXPECT_EQ(r->directory, s->directory);
  EXPECT_TRUE(r->isFile);
  EXPECT_EQ(r->downloadLink, s->downloadLink);
  EXPECT_EQ(r->directLink, "");  // written only by its own parameter
  EXPECT_EQ(r->previewLink, "http://h/p");
  EXPECT_EQ(r->size, 5'000'000'000LL);
  EXPECT_EQ(r->parentId, -kBig + 3);
  EXPECT_EQ(r->md5, s->md5);
  EXPECT_TRUE(r->shared);
  EXPECT_EQ(r->stopType, TSyncStopType::sstShortcut);
  EXPECT_EQ(r->shortcutTarget, s->shortcutTarget);
  EXPECT_EQ(r->ErrorType(), TSyncErrorType::setNone);
  EXPECT_EQ(r->ReanalyzeCount, 1);

  // The insert left this column empty although the item held a link. Naming the parameter is what
  // writes it; old id 0 means the row is found by the item's own id.
  ASSERT_TRUE(stasks.UpdateSTaskEx(*s, {P::stpDirectLink}, 0));
  EXPECT_EQ(stasks.GetSTaskByID(kBig)->directLink, "http://h/direct");
  EXPECT_EQ(stasks.GetSTaskByMD5(s->md5)->id, kBig);
}

// Fixes how a stored flag is read whatever type the column holds: -1, 1 and the word true in
// either case count as true, while 0, empty text, NULL and other words count as false.
TEST_F(STaskRowsTest, BooleansReadAsTheirText) {
  Add(Item(1, "a"));
  const std::vector<std::pair<std::string, bool>> cases = {
      {"-1", true},  {"1", true},     {"'TRUE'", true}, {"'true'", true},  {"0", false},
      {"''", false}, {"NULL", false}, {"'yes'", false}, {"'false'", false}};
  for (const auto& [text, expected] : cases) {
    // The text is joined in unquoted, so each case decides whether SQLite stores a number, a text
    // or NULL. No WHERE is needed because the table holds one row.
    ASSERT_TRUE(Sync()->ExecSQL("UPDATE STask SET shared = " + text));
    EXPECT_EQ(stasks.GetSTaskByID(1)->shared, expected) << text;
  }
}

// Checks both the rows found and the exact SQL, so a change in the order or spacing of conditions
// fails here even when the same rows come back.
TEST_F(STaskRowsTest, FiltersOfTheExtendedQuery) {
  // Ids 10 to 16 get statuses 0 to 6, which makes 14 the deleted one, 15 the one in error and 16
  // the one being analysed. Rows 10 to 12 have parent 100, 12 alone has a stop type, 15 alone lies
  // in folder 2, and 16 alone is not a file.
  for (int i = 0; i <= 6; ++i) {
    auto s = Item(10 + i, "n" + std::to_string(i));
    s->Status = static_cast<S>(i);
    s->parentId = i < 3 ? 100 : 200;
    s->stopType = i == 2 ? TSyncStopType::sstError : TSyncStopType::sstNone;
    s->DTask_id = i == 1 ? 77 : (i == 3 ? 78 : 0);
    s->isFile = i != 6;
    if (i == 5) s->SFolder_id = 2;
    Add(std::move(s));
  }
  // Creates transfer task 77 but not 78, so row 11 points to an existing task and row 13 to none.
  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO DTask (DT_id) VALUES (77)"));
  const TSTPSet none;
  ForgetSent();
  // With no filter named, deleted items are still excluded. The statement has no ORDER BY, so the
  // ids are expected in the order SQLite scans the table.
  EXPECT_THAT(Ids(stasks.GetSTasksEx(0, 0, none, 0, {}, false, {}, 0)),
              ElementsAre(10, 11, 12, 13, 15, 16));  // deleted left out
  EXPECT_THAT(Sent("SELECT"), ElementsAre("SELECT * FROM STask WHERE ST_Status <> 4"));
  // Naming stpStatus replaces the default exclusion of deleted items, which is why 14 appears. The
  // numbers stand in the SQL in the reverse of the order written in the call: 6, 4 here gives 4,
  // 6, and 4, 5 below gives 5, 4.
  EXPECT_THAT(Ids(stasks.GetSTasksEx(0, 0, {P::stpStatus}, 0, {S::stsAnalyzing, S::stsDeleted},
                                     false, {}, 0)),
              ElementsAre(14, 16));
  EXPECT_THAT(Sent("SELECT"), ElementsAre("SELECT * FROM STask WHERE ST_Status IN (4, 6)"));
  EXPECT_THAT(
      Ids(stasks.GetSTasksEx(0, 0, {P::stpStatus}, 0, {S::stsDeleted, S::stsError}, false, {}, 0)),
      ElementsAre(14, 15));
  EXPECT_THAT(Sent("SELECT"), ElementsAre("SELECT * FROM STask WHERE ST_Status IN (5, 4)"));
  // An empty status set is not the same as no status filter. SQLite accepts the empty IN list and
  // it matches no row.
  EXPECT_THAT(Ids(stasks.GetSTasksEx(0, 0, {P::stpStatus}, 0, {}, false, {}, 0)), ElementsAre());
  EXPECT_THAT(Sent("SELECT"), ElementsAre("SELECT * FROM STask WHERE ST_Status IN ()"));
  // Task id 0 with stpDTaskId asks for items whose task does not exist. Row 11 drops out because
  // 77 is there, and 14 because it is deleted; rows holding 0 count as having no task.
  EXPECT_THAT(Ids(stasks.GetSTasksEx(0, 0, {P::stpDTaskId}, 0, {}, false, {}, 0)),
              ElementsAre(10, 12, 13, 15, 16));  // 78 names no transfer task
  EXPECT_THAT(Sent("SELECT")[0],
              "SELECT * FROM STask WHERE ST_Status <> 4 AND STask.DT_id NOT IN (SELECT "
              "DTask.DT_id FROM DTask)");
  // Parent 100 leaves 10, 11 and 12, the stop type removes 12, and task 77 leaves 11. stpName adds
  // no condition, while folder 1 and limit 2 apply without being named in the set.
  EXPECT_THAT(Ids(stasks.GetSTasksEx(
                  1, 2, {P::stpParentId, P::stpIsFile, P::stpStopType, P::stpDTaskId, P::stpName},
                  100, {}, true, TSyncStopType::sstNone, 77)),
              ElementsAre(11));
  EXPECT_THAT(Sent("SELECT"),
              ElementsAre("SELECT * FROM STask WHERE ST_ParentId = 100 AND ST_Status <> 4 AND "
                          "ST_isFile = -1 AND StopType = 0 AND DT_id = 77 AND SF_id = 1 LIMIT 2"));
  EXPECT_THAT(Ids(stasks.GetSTasksEx(0, 2, none, 0, {}, false, {}, 0)), ElementsAre(10, 11));
  EXPECT_THAT(Ids(stasks.GetSTasks("ST_id > 14")), ElementsAre(15, 16));
}

// The stored row has id 5 and the item in memory id 9, so the test can tell which of the two ids
// finds the row and which fields reach it.
TEST_F(STaskRowsTest, NamedColumnsAloneAreWrittenAndOldIdRenumbers) {
  Add(Item(5, "a"));
  auto s = Item(9, "changed in memory only");
  s->shortcutTarget = "/x";
  s->ReanalyzeCount = 1;
  s->stopType = TSyncStopType::sstManually;
  ForgetSent();
  // stpIsFile sets no column; the kind appears in the WHERE because it is part of the key. The
  // changed name and stop type are not named in the set, so the row keeps its old ones.
  ASSERT_TRUE(stasks.UpdateSTaskEx(
      *s, {P::stpShortcutTarget, P::stpErrorType, P::stpReanalyze, P::stpIsFile}, 5));
  EXPECT_THAT(Sent("UPDATE"),
              ElementsAre("UPDATE STask SET ShortcutTarget='/x',ErrorType='0',Reanalyze='1' "
                          "WHERE ST_id = 5 AND ST_isFile = -1"));
  auto row = stasks.GetSTaskByID(5);
  EXPECT_EQ(row->name, "a");
  EXPECT_EQ(row->stopType, TSyncStopType::sstNone);
  EXPECT_EQ(row->shortcutTarget, "/x");

  ASSERT_TRUE(stasks.UpdateSTaskEx(*s, {P::stpId}, 5));  // the row takes the item's new id
  EXPECT_FALSE(stasks.GetSTaskByID(5));
  EXPECT_EQ(stasks.GetSTaskByID(9)->name, "a");
  s->ReanalyzeCount = 0;
  // The row now has id 9, and old id 0 falls back to the item's own id, also 9.
  ASSERT_TRUE(stasks.UpdateSTaskEx(*s, {P::stpReanalyze}, 0));  // keyed by its own id
  EXPECT_EQ(stasks.GetSTaskByID(9)->ReanalyzeCount, 0);

  // Without a column to set the answer is false, not an exception. stpIsFile alone counts as no
  // column.
  EXPECT_FALSE(stasks.UpdateSTaskEx(*s, {}, 0));  // no column: nothing to write
  EXPECT_FALSE(stasks.UpdateSTaskEx(*s, {P::stpIsFile}, 0));
}

TEST_F(STaskRowsTest, DuplicateKeyRaisesAndChangesNothing) {
  Add(Item(5, "first"));
  Add(Item(5, "a folder of the same id", false));  // the kind is part of the key
  auto again = Item(5, "second");
  EXPECT_THROW(stasks.AddSTask(*again), TDBException);
  // The second argument true makes Save insert. It reaches the same table through the store getter
  // that the fixture installs, and so meets the same key conflict.
  EXPECT_THROW(again->Save({}, true), TDBException);
  EXPECT_EQ(stasks.GetSTaskById(0, 5, true)->name, "first");
  EXPECT_EQ(Count("SELECT count(*) FROM STask"), 2);

  auto folder = Item(6, "f", false);
  Add(Item(6, "g", false));
  folder->isFile = false;
  folder->id = 5;
  // Tries to renumber folder row 6 to 5, the id of the folder added above. The file 5 would not
  // stand in the way, as its kind differs.
  EXPECT_THROW(stasks.UpdateSTaskEx(*folder, {P::stpId}, 6), TDBException);  // 5 is taken
  EXPECT_EQ(stasks.GetSTaskById(0, 6, false)->name, "g");
}

// The two lookups differ by one letter's case: GetSTaskById filters by folder and kind and leaves
// out deleted items, while GetSTaskByID takes the id alone and returns deleted ones too.
TEST_F(STaskRowsTest, LookupsByIdSeeDeletedItemsOnlyWhenTheyShould) {
  // On an empty table the lowest id is -1 and there is no next item, so a caller must be ready for
  // null.
  EXPECT_EQ(stasks.GetLowestSTaskID(), -1);
  EXPECT_FALSE(stasks.GetSTaskNextID(0));
  auto gone = Item(kBig, "gone");
  gone->Status = S::stsDeleted;
  Add(std::move(gone));
  Add(Item(-kBig, "temp"));
  Add(Item(7, "other folder"));
  // Moves the items of folder 1 to folder 3; item 7 is afterwards found in 3 and not in 1.
  ASSERT_TRUE(stasks.SetSTSFolderId(1, 3));
  EXPECT_FALSE(stasks.GetSTaskById(0, kBig, true));
  EXPECT_TRUE(stasks.GetSTaskByID(kBig));
  EXPECT_EQ(stasks.GetLowestSTaskID(), -kBig);
  // The next id is the smallest one above the argument, and a deleted row counts: after 7 comes
  // kBig, after -kBig comes 7.
  EXPECT_EQ(stasks.GetSTaskNextID(7)->id, kBig);
  EXPECT_EQ(stasks.GetSTaskNextID(-kBig)->id, 7);
  EXPECT_EQ(stasks.GetSTaskById(3, 7, true)->name, "other folder");
  EXPECT_FALSE(stasks.GetSTaskById(1, 7, true));
  EXPECT_FALSE(stasks.GetSTaskById(0, 7, false));
}

// The analysis type decides which waiting items are visible. An upload is found from the local
// side but not from the site, a download is not found from the local side, and satBoth finds the
// download.
TEST_F(STaskRowsTest, NameLookupIsExactAndSkipsItemsWaitingOnTheOtherSide) {
  auto upload = Item(1, "Ä'B.txt");
  upload->Action = TSyncTaskAction::staUpload;
  Add(std::move(upload));
  auto download = Item(2, "c.txt");
  download->Action = TSyncTaskAction::staDownload;
  Add(std::move(download));
  TSyncFolder folder;
  folder.ID = 1;
  using A = TSyncAnalysisType;
  EXPECT_EQ(stasks.GetSTaskByName("Ä'B.txt", "/home/u/Vexil", true, &folder, A::satNone, 0)->id, 1);
  // Local names and folders are exact: these are other files.
  EXPECT_FALSE(stasks.GetSTaskByName("ä'b.TXT", "/home/u/Vexil", true, &folder, A::satNone, 0));
  EXPECT_FALSE(stasks.GetSTaskByName("Ä'B.txt", "/HOME/u/vexil", true, &folder, A::satNone, 0));
  EXPECT_TRUE(stasks.GetSTaskByName("Ä'B.txt", "/home/u/Vexil", true, nullptr, A::satLocal, 0));
  EXPECT_FALSE(stasks.GetSTaskByName("Ä'B.txt", "/home/u/Vexil", true, nullptr, A::satSite, 0));
  EXPECT_FALSE(stasks.GetSTaskByName("c.txt", "/home/u/Vexil", true, nullptr, A::satLocal, 0));
  EXPECT_TRUE(stasks.GetSTaskByName("c.txt", "/home/u/Vexil", true, nullptr, A::satBoth, 0));
  // The last argument is now 2, the id of c.txt itself, and the item is no longer found; 0 leaves
  // it in.
  EXPECT_FALSE(stasks.GetSTaskByName("c.txt", "/home/u/Vexil", true, nullptr, A::satBoth, 2));
  EXPECT_FALSE(stasks.GetSTaskByName("c.txt", "/home/u/Vexil", false, nullptr, A::satBoth, 0));
  folder.ID = 2;
  EXPECT_FALSE(stasks.GetSTaskByName("c.txt", "/home/u/Vexil", true, &folder, A::satBoth, 0));
}

TEST_F(STaskRowsTest, StoredLimitTypeDropsTheTextAndIsSavedWhileOtherKeepsIt) {
  auto kept = Item(1, "kept");
  kept->SetErrorText("server said no");
  Add(std::move(kept));
  auto dropped = Item(2, "dropped");
  dropped->SetErrorText("old text");
  Add(std::move(dropped));
  // Both types are set by raw SQL before the record is cleared, so any UPDATE recorded later was
  // sent by reading a row.
  ASSERT_TRUE(Sync()->ExecSQL("UPDATE STask SET ErrorType = 1 WHERE ST_id = 1"));
  ASSERT_TRUE(Sync()->ExecSQL("UPDATE STask SET ErrorType = 7 WHERE ST_id = 2"));
  // A generic type reads back as stored, with its text, and writes nothing.
  ForgetSent();
  EXPECT_EQ(stasks.GetSTaskByID(1)->GetErrorText(), "server said no");
  EXPECT_EQ(stasks.GetSTaskByID(1)->ErrorType(), TSyncErrorType::setOther);
  EXPECT_THAT(Sent("UPDATE"), IsEmpty());
  // The read itself writes: loading a row with stored type 7 sends an UPDATE that saves the type
  // again, whereas the reads of type 1 above send none.
  auto read = stasks.GetSTaskByID(2);
  EXPECT_EQ(read->ErrorType(), TSyncErrorType::setParentNotFound);
  EXPECT_THAT(Sent("UPDATE"),
              ElementsAre("UPDATE STask SET ErrorType='7' WHERE ST_id = 2 AND ST_isFile = -1"));
}

TEST_F(STaskRowsTest, FullRowUpdateAndDeletes) {
  // A folder item with id 1 inside sync folder 1: this is the root row that DeleteSTasks spares or
  // removes below.
  Add(Item(1, "root", false));
  Add(Item(2, "a"));
  Add(Item(3, "b"));
  auto s = Item(4, "renumbered");
  s->directLink = "http://never";
  // Writes the whole item over row 2 and renumbers it to 4. The direct link is left out here too,
  // as it is on insert.
  ASSERT_TRUE(stasks.UpdateSTask(*s, 2));
  EXPECT_EQ(stasks.GetSTaskByID(4)->name, "renumbered");
  EXPECT_EQ(stasks.GetSTaskByID(4)->directLink, "");
  // A delete must match the kind, and the folder when one is given; otherwise the row stays.
  stasks.DeleteSTask(4, false);  // wrong kind
  EXPECT_TRUE(stasks.GetSTaskByID(4));
  stasks.DeleteSTask(4, true, 9);  // wrong folder
  EXPECT_TRUE(stasks.GetSTaskByID(4));
  stasks.DeleteSTasksByIds({3, 4}, true);
  EXPECT_EQ(Count("SELECT count(*) FROM STask"), 1);
  Add(Item(5, "c"));
  // The flag decides whether the root row goes as well: false leaves row 1, true empties the
  // table.
  ASSERT_TRUE(stasks.DeleteSTasks(1, false));  // the folder's content, not its root
  EXPECT_THAT(Ids(stasks.GetSTasks("")), ElementsAre(1));
  ASSERT_TRUE(stasks.DeleteSTasks(1, true));
  EXPECT_EQ(Count("SELECT count(*) FROM STask"), 0);
}

// A sync folder marked deleted keeps its row: GetSFolderById hides it, GetSFolders still lists it,
// and DeleteSFolder is what removes it.
TEST_F(STaskRowsTest, SyncFoldersRoundTripAndDeletedOnesAreNotFoundById) {
  TSyncFolder folder;
  folder.ID = kBig;
  folder.Name = "Vexil 'ü'";
  folder.PCFolder = "/home/u/Vexil 'ü'";
  folder.AccountFolder = "/Vexil";
  folder.siteSHId = kBig - 9;
  folder.ParentID = -kBig;
  folder.HistoryUpdateHash = "h'1";
  folder.SetStatus(TSyncFolderStatus::sfsMoving);
  ASSERT_TRUE(stasks.AddSFolder(folder));
  EXPECT_THROW(stasks.AddSFolder(folder), TDBException);
  auto read = stasks.GetSFolderById(kBig);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Name, folder.Name);
  EXPECT_EQ(read->PCFolder, folder.PCFolder);
  EXPECT_EQ(read->AccountFolder, "/Vexil");
  EXPECT_EQ(read->siteSHId, kBig - 9);
  EXPECT_EQ(read->ParentID, -kBig);
  EXPECT_EQ(read->HistoryUpdateHash, "h'1");
  EXPECT_EQ(read->Status(), TSyncFolderStatus::sfsMoving);

  folder.SetStatus(TSyncFolderStatus::sfsDeleted);
  ASSERT_TRUE(stasks.UpdateSFolder(folder));
  EXPECT_FALSE(stasks.GetSFolderById(kBig));
  auto all = stasks.GetSFolders();
  ASSERT_EQ(all->Count(), 1);
  EXPECT_EQ(all->GetItems(0)->Status(), TSyncFolderStatus::sfsDeleted);
  stasks.DeleteSFolder(kBig);
  EXPECT_EQ(stasks.GetSFolders()->Count(), 0);
}

// Four threads insert 150 items each on one facade. The fixture's trace callback runs on the
// inserting threads as well, which is why its list is guarded by a mutex.
TEST_F(STaskRowsTest, ThreadsInsertThroughTheSharedStatementTogether) {
  constexpr int kThreads = 4;
  constexpr int kEach = 150;
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run; the rest is shared
    // by reference and outlives them, since they are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Steps of 1000 keep the id ranges apart: thread 3 uses 3001 to 3150, and its last name is
        // t3'149.
        auto s = Item(t * 1000 + i + 1, "t" + std::to_string(t) + "'" + std::to_string(i));
        // A false answer is counted, but an exception leaving the thread function would end the
        // whole test program.
        if (!stasks.AddSTask(*s)) failed.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM STask"), kThreads * kEach);
  EXPECT_EQ(stasks.GetSTaskByID(3 * 1000 + 150)->name, "t3'149");
}

// The first insert leaves a prepared statement on the old connection. The second must work on the
// new one, and row 1 must still be there because the reset closes the files without emptying them.
TEST_F(STaskRowsTest, InsertsGoOnAfterTheFilesWereClosedAndReopened) {
  Add(Item(1, "before"));
  DBResetAll(true);  // the program closes and drops every connection
  db->CreateDB();
  Add(Item(2, "after"));
  EXPECT_EQ(stasks.GetSTaskByID(2)->name, "after");
  EXPECT_EQ(stasks.GetSTaskByID(1)->name, "before");
  DBResetAll(true);  // and the facade goes after its files
}

// The analysis looks up, writes and deletes an item row and a scan row per
// file: each of those statements is prepared once, however many files,
// with the values of each call and nothing of the one before.
TEST_F(STaskRowsTest, ItemAndScanRowStatementsArePreparedOnceHoweverManyFiles) {
  auto& connection = *db->GetConnection(TTableList::tlSTask);
  // Both tables have to share one connection, or the single count taken below would miss the
  // statements of the other.
  ASSERT_EQ(db->GetConnection(TTableList::tlLocalItem).get(), &connection);
  TSyncFolder folder;
  folder.ID = 1;
  // One round is the work for one file. A failed ASSERT inside leaves this lambda, not the test,
  // so later rounds still run.
  const auto round = [&](int i) {
    const std::string name = "l'été " + std::to_string(i) + ".txt";
    auto s = Item(100 + i, name);
    ASSERT_TRUE(stasks.AddSTask(*s));
    auto found =
        stasks.GetSTaskByName(name, s->directory, true, &folder, TSyncAnalysisType::satLocal, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, 100 + i);
    // Same name but the other kind: it finds nothing, which shows that the kind bound by the call
    // before does not linger in the reused statement.
    EXPECT_FALSE(
        stasks.GetSTaskByName(name, s->directory, false, &folder, TSyncAnalysisType::satLocal, 0));
    s->md5 = "md5 " + std::to_string(i);
    ASSERT_TRUE(stasks.UpdateSTaskEx(*s, TSTPSet{P::stpMD5}, 0));
    s->size = i;
    // Writes the whole row after the single-column update, so the md5 checked next must have come
    // through both.
    ASSERT_TRUE(stasks.UpdateSTask(*s, 0));
    EXPECT_EQ(stasks.GetSTaskById(1, 100 + i, true)->md5, "md5 " + std::to_string(i));
    EXPECT_EQ(stasks.GetSTaskByID(100 + i)->size, i);

    TLocalItem scanned;
    scanned.id = 100 + i;
    scanned.name = name;
    scanned.directory = "/home/u/Vexil/d'ir";
    scanned.isFile = true;
    scanned.size = i;
    ASSERT_TRUE(db->AddItem(TTableList::tlLocalItem, &scanned));  // numbered by the file
    // The insert gave the row its own number, not 100 + i, so the id is read back before the
    // update and delete that depend on it.
    scanned.id = db->GetLocalItem(name, scanned.directory, true, 1)->id;
    scanned.md5 = "m" + std::to_string(i);
    ASSERT_TRUE(db->UpdateItem(TTableList::tlLocalItem, &scanned, 0));
    auto local = db->GetLocalItem(name, scanned.directory, true, 1);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->md5, "m" + std::to_string(i));
    // Even rounds delete both rows, odd rounds keep them.
    if (i % 2 == 0) {
      EXPECT_TRUE(db->DeleteItemById(TTableList::tlLocalItem, scanned.id, true, 0));
      EXPECT_TRUE(stasks.DeleteSTask(100 + i, true, 1));
    }
  };
  // Round 0 is even and so runs the deletes too. Every statement is therefore prepared before the
  // count is taken; starting with an odd round would make the count grow later.
  round(0);
  const std::uint64_t prepared = connection.PreparedCount();
  for (int i = 1; i <= 40; ++i) round(i);
  EXPECT_EQ(connection.PreparedCount(), prepared);
  // Of rounds 0 to 40, the 21 even ones removed their rows and the 20 odd ones remain. Their sizes
  // 1, 3, ... 39 add up to 400.
  EXPECT_EQ(Count("SELECT count(*) FROM STask"), 20);
  EXPECT_EQ(Count("SELECT count(*) FROM LocalItem"), 20);
  EXPECT_EQ(Count("SELECT sum(" + db->STaskTable().Size + ") FROM STask"),
            20 * 20);  // the odd ones, 1 to 39

  // A text that cannot enter SQL is refused as before, nothing is written.
  auto bad = Item(7, std::string("nul\0name", 8));
  EXPECT_THROW(stasks.GetSTaskByName(bad->name, bad->directory, true, nullptr,
                                     TSyncAnalysisType::satLocal, 0),
               TDBException);
  // Aimed at row 101, left by round 1, whose unchanged name proves that nothing was written. The
  // name was built with an explicit length of 8, as otherwise it would end at the zero byte.
  EXPECT_THROW(stasks.UpdateSTask(*bad, 101), TDBException);
  EXPECT_EQ(stasks.GetSTaskByID(101)->name, "l'été 1.txt");
}

// Uses the plain DBTest fixture, which leaves Save to find its store through the global database
// instead of the getter RowsTest installs.
TEST_F(DBTest, SyncedItemsSaveThroughTheProcessDatabase) {
  CreateGlobalDB(SyncDb());
  GlobalDB()->CreateDB();
  auto s = Item(kBig, "saved");
  ASSERT_TRUE(s->Save({}, true));
  EXPECT_EQ(GlobalDB()->GetSTaskByID(kBig)->name, "saved");
  s->Status = S::stsDeleted;
  // Saving the deleted status removes the row rather than updating it: GetSTaskByID would still
  // return a row marked deleted, yet it finds none.
  ASSERT_TRUE(s->Save({P::stpStatus}));
  EXPECT_FALSE(GlobalDB()->GetSTaskByID(kBig));
  FreeGlobalDB();
  EXPECT_THROW(s->Save({}, true), TDBException);  // "_GlobalDB = Nil"
}

// The file refuses the delete (another program's trigger on it): the save of
// the deleted item answers false and the row stays; once the file takes
// deletes again, the same save succeeds.
TEST_F(DBTest, ASavedDeletionTheFileRefusesAnswersFalse) {
  CreateGlobalDB(SyncDb());
  GlobalDB()->CreateDB();
  auto s = Item(kBig, "kept");
  ASSERT_TRUE(s->Save({}, true));
  const std::string table = GlobalDB()->STaskTable().GetTableName();
  // The trigger is stored in the file, so it also acts on deletes sent by the global database's
  // connection. RAISE(ABORT) undoes the statement and returns an error to its sender.
  RawExec(SyncDb(), "CREATE TRIGGER refuse BEFORE DELETE ON " + table +
                        " BEGIN SELECT RAISE(ABORT, 'refused'); END;");

  s->Status = S::stsDeleted;
  // A refused delete is reported as false, not as an exception, so the caller has to check the
  // answer.
  EXPECT_FALSE(s->Save({P::stpStatus}));
  ASSERT_TRUE(GlobalDB()->GetSTaskByID(kBig));
  EXPECT_EQ(GlobalDB()->GetSTaskByID(kBig)->name, "kept");

  RawExec(SyncDb(), "DROP TRIGGER refuse;");
  // The item in memory still has the deleted status, so the save can simply be repeated.
  EXPECT_TRUE(s->Save({P::stpStatus}));
  EXPECT_FALSE(GlobalDB()->GetSTaskByID(kBig));
  FreeGlobalDB();
}

}  // namespace
}  // namespace vexil::test
