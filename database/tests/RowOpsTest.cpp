/*
 * Tests the generic operations that add, update, fetch, count and delete rows by table kind. The
 * kind chooses the table, its key and the object type it takes; a pair that does not fit is
 * answered with false or null, not with an exception. Most tests call an operation on db and then
 * count rows with raw SQL, so the table content decides and not only the returned value. Rows of
 * SyncQueue are reached through Queue(), unlike those of the other tables, which are set up
 * through Sync(). In the tests driven by a list of cases the table is emptied before each case, so
 * those cases don't depend on their order.
 */
#include <functional>
#include <numeric>

#include "database/tests/RowsTestSupport.h"
#include "model/SearchResultItem.h"

namespace vexil::test {
namespace {

using enum TTableList;

using RowOpsTest = RowsTest;

// Size and download link are derived from the id, so rows can be told apart: id 9,000,000,000 gets
// size 13,000,000,000. hasMembers and access are set although a listing row does not give them
// back, which the first test uses. The quote and the umlaut in the name have to survive the SQL.
TOwnedRef<TMyItem> ListedItem(std::int64_t id, std::int64_t parent, bool isFile = true) {
  TOwnedRef<TMyItem> item(new TMyItem());
  item->id = id;
  item->parentId = parent;
  item->isFile = isFile;
  item->name = "it's " + std::to_string(id) + " ü";
  item->size = 4'000'000'000 + id;
  item->md5 = "abc";
  item->downloadLink = "https://h/" + std::to_string(id);
  item->directLink = "https://h/d";
  item->previewLink = "https://h/p";
  item->date = EncodeDateTime(2022, 3, 4, 5, 6, 7);
  item->shared = true;
  item->downloadCount = 3;
  item->Highlighted = true;
  item->hasMembers = true;
  item->access = "read";
  return item;
}

TEST_F(RowOpsTest, ListingRowsKeepHighlightButNotMembers) {
  for (const TTableList kind : {tlFiles, tlFavourites, tlRecycled, tlGetDirItems}) {
    SCOPED_TRACE(TableName(kind));
    const auto item = ListedItem(9'000'000'000, 77);
    item->SetRemoved(true);
    ASSERT_TRUE(db->AddItem(kind, item.get()));
    // The item has no value for these three columns, so each kind has to fill them with the same
    // fixed defaults.
    EXPECT_EQ(Count("SELECT count(*) FROM " + TableName(kind) +
                    " WHERE FileData = '' AND FileDataSize = -1 AND FileType = 0"),
              1);
  }
  std::unique_ptr<TMyOwnedList<TMyItem>> items;
  ASSERT_TRUE(db->GetSiteDirItems(77, items));
  ASSERT_NE(items, nullptr);
  // All four tables now hold a row with parent 77, yet one item comes back, so the listing is read
  // from one table and not gathered from all.
  ASSERT_EQ(items->Count(), 1);
  const TMyItem& read = *items->GetItems(0);
  EXPECT_EQ(read.id, 9'000'000'000);
  EXPECT_EQ(read.name, "it's 9000000000 ü");
  EXPECT_EQ(read.size, 4'000'000'000 + 9'000'000'000);
  EXPECT_EQ(read.parentId, 77);
  EXPECT_EQ(read.downloadLink, "https://h/9000000000");
  EXPECT_EQ(read.directLink, "https://h/d");
  EXPECT_EQ(read.previewLink, "https://h/p");
  EXPECT_DOUBLE_EQ(read.date, EncodeDateTime(2022, 3, 4, 5, 6, 7));
  EXPECT_EQ(read.downloadCount, 3);
  EXPECT_TRUE(read.shared);
  EXPECT_TRUE(read.Highlighted);
  EXPECT_TRUE(read.Removed());
  // ListedItem set hasMembers to true and access to "read". Both come back as defaults, because
  // the row does not carry them.
  EXPECT_FALSE(read.hasMembers);
  EXPECT_EQ(read.access, "");
}

TEST_F(RowOpsTest, SiteDirItemsOfAFolderWithoutRows) {
  // Starts with a list that is not null, to show that the call resets it. A folder without rows
  // gives false and null, so a caller must check one of them before using the list.
  std::unique_ptr<TMyOwnedList<TMyItem>> items(new TMyOwnedList<TMyItem>());
  EXPECT_FALSE(db->GetSiteDirItems(5, items));
  EXPECT_EQ(items, nullptr);
}

TEST_F(RowOpsTest, SearchedRowsNeedSearchResults) {
  TOwnedRef<TSearchResultItem> found(new TSearchResultItem());
  found->id = 5;
  // The search result has a text member named size that hides the number of the base class, hence
  // the qualified name. The Size column has to get 2048 and not "2 KB".
  found->TMyItem::size = 2048;
  found->size = "2 KB";
  found->description = "desc";
  found->downloadsCount = "17";
  found->uploadDateFormat = "dd.MM";
  found->uploadDate = "01.02";
  found->flashPreviewUrl = "f";
  found->user = "someone";
  found->ProfileURL = "https://h/u";
  found->Page = 3;
  ASSERT_TRUE(db->AddItem(tlSearched, found.get()));
  EXPECT_EQ(Count("SELECT SRCH_PageNum FROM Searched"), 3);
  EXPECT_EQ(Count("SELECT Size FROM Searched"), 2048);
  // A plain item lacks the search fields and is refused for this table; the count after it shows
  // that no partial row was left behind.
  EXPECT_FALSE(db->AddItem(tlSearched, ListedItem(6, 0).get()));
  EXPECT_EQ(db->GetItemsCount(tlSearched, 0), 1);
}

TEST_F(RowOpsTest, ListingUpdateRewritesTheServerFactsOfTheItem) {
  const auto item = ListedItem(1, 10);
  ASSERT_TRUE(db->AddItem(tlFiles, item.get()));
  item->name = "renamed";
  item->size = 1;
  item->parentId = 11;
  item->downloadLink = "l2";
  item->md5 = "m2";
  item->downloadCount = 4;
  item->shared = false;
  item->SetStatus(TMyItemStatus::sDeleted);
  // The update leaves this column alone, so the query below still expects the link from the first
  // save.
  item->directLink = "not rewritten";
  ASSERT_TRUE(db->UpdateItem(tlFiles, item.get(), 0));
  // One query with all the conditions joined finds the row only if each column has its new value
  // and DirectLink its old one. The deleted status is stored as Removed = -1.
  EXPECT_EQ(Count("SELECT count(*) FROM Files WHERE Name = 'renamed' AND Size = 1 AND "
                  "ParentID = 11 AND DownloadLink = 'l2' AND MD5 = 'm2' AND DownloadCount = 4 AND "
                  "Shared = 0 AND Removed = -1 AND DirectLink = 'https://h/d'"),
            1);
  // The kind is part of the key.
  item->isFile = false;
  item->name = "folder";
  // No row has id 1 with the folder kind, so nothing changes, yet the answer is true: it tells
  // that the statement ran, not that it found a row.
  ASSERT_TRUE(db->UpdateItem(tlFiles, item.get(), 0));
  EXPECT_EQ(Count("SELECT count(*) FROM Files WHERE Name = 'renamed'"), 1);
}

TEST_F(RowOpsTest, UpdateWithoutObjectOrOfAnUnhandledKindRunsNothing) {
  // Comparing the number of statements sent shows that the calls are turned down before any SQL,
  // and not by the database.
  const size_t before = SentCount();
  // The casts give the null pointer an item type, as a bare nullptr would not tell the call which
  // kind of object is meant.
  EXPECT_FALSE(db->UpdateItem(tlFiles, static_cast<const TMyItem*>(nullptr), 0));
  EXPECT_FALSE(db->UpdateItem(tlLocalItem, static_cast<const TLocalItem*>(nullptr), 0));
  EXPECT_FALSE(db->UpdateItem(tlSiteTask, ListedItem(1, 0).get(), 0));
  // Rows of this kind can be added, as the search test shows, but not updated through this
  // operation.
  EXPECT_FALSE(db->UpdateItem(tlSearched, ListedItem(1, 0).get(), 0));
  EXPECT_FALSE(db->AddItem(tlFiles, static_cast<const TMyItem*>(nullptr)));
  EXPECT_FALSE(db->AddItem(tlSFolder, ListedItem(1, 0).get()));
  EXPECT_EQ(SentCount(), before);
}

// One row of a table, put there by SQL.
struct TDeleteCase {
  TTableList kind;
  std::string insert;  // the rows to start with
  std::function<void(TSQLiteDB&)> remove;
  int left;  // rows of the kind's table afterwards
};

TEST_F(RowOpsTest, DeleteByIdUsesTheKeyOfEachKind) {
  // For STask the id alone is not the key. Three rows are stored, of which a file and a non-file
  // share id 1 in folder 5. Deleting file 1 of folder 6 matches nothing and leaves 3; with folder
  // 5 it leaves 2. With folder 0 the folder is not compared, and kind false removes the non-file.
  // LocalItem, FolderPermission and CancelQueue rows here store no kind, and are found by id
  // whichever kind is passed.
  const std::vector<TDeleteCase> cases = {
      {tlSFolder, "INSERT INTO SFolder (SF_id) VALUES (1), (2)",
       [](TSQLiteDB& d) { d.DeleteItemById(tlSFolder, 2, true, 0); }, 1},
      {tlSTask,
       "INSERT INTO STask (ST_id, SF_id, ST_isFile) VALUES (1, 5, -1), (1, 5, 0), (2, 6, -1)",
       [](TSQLiteDB& d) { d.DeleteItemById(tlSTask, 1, true, 6); }, 3},  // not of folder 6
      {tlSTask,
       "INSERT INTO STask (ST_id, SF_id, ST_isFile) VALUES (1, 5, -1), (1, 5, 0), (2, 6, -1)",
       [](TSQLiteDB& d) { d.DeleteItemById(tlSTask, 1, true, 5); }, 2},
      {tlSTask,
       "INSERT INTO STask (ST_id, SF_id, ST_isFile) VALUES (1, 5, -1), (1, 5, 0), (2, 6, -1)",
       [](TSQLiteDB& d) { d.DeleteItemById(tlSTask, 1, false, 0); }, 2},
      {tlDTask, "INSERT INTO DTask (DT_id, IsFile) VALUES (3, -1), (4, 0)",
       [](TSQLiteDB& d) { d.DeleteItemById(tlDTask, 4, false, 0); }, 1},
      {tlLocalItem, "INSERT INTO LocalItem (LI_Id, LI_Name) VALUES (1, 'a'), (2, 'b')",
       [](TSQLiteDB& d) { d.DeleteItemById(tlLocalItem, 2, true, 0); }, 1},
      {tlFolderPermission, "INSERT INTO FolderPermission (FP_FolderID) VALUES (8), (9)",
       [](TSQLiteDB& d) { d.DeleteItemById(tlFolderPermission, 9, false, 0); }, 1},
      {tlCancelQueue, "INSERT INTO CancelQueue (CQ_FileID) VALUES (8), (9)",
       [](TSQLiteDB& d) { d.DeleteItemById(tlCancelQueue, 8, true, 0); }, 1},
      {tlRecycled, "INSERT INTO Recycled (ID, IsFile) VALUES (8, -1), (9, 0)",
       [](TSQLiteDB& d) { d.DeleteItemById(tlRecycled, 8, true, 0); }, 1},
      {tlFavourites, "INSERT INTO Favourites (ID, IsFile) VALUES (8, -1)",
       [](TSQLiteDB& d) { d.DeleteItemById(tlFavourites, 8, true, 0); }, 1},
      {tlSegmentOk, "INSERT INTO SegmentOk (DT_id) VALUES (8)",
       [](TSQLiteDB& d) { d.DeleteItemById(tlSegmentOk, 8, true, 0); }, 1},
      {tlSTask,
       "INSERT INTO STask (ST_id, SF_id, ST_isFile) VALUES (1, 5, -1), (2, 5, -1), (3, 5, 0)",
       [](TSQLiteDB& d) {
         // The kind applies to the whole list: 1 and 2 are files and go, 3 is listed but is not a
         // file and stays.
         const std::int64_t ids[] = {1, 2, 3};
         d.DeleteItemsByIds(tlSTask, ids, true);
       },
       1},
      {tlDTask, "INSERT INTO DTask (DT_id, IsFile) VALUES (3, -1), (4, -1)",
       [](TSQLiteDB& d) {
         // Id 5 does not exist and is passed over; 4 goes and 3, which is not listed, stays.
         const std::int64_t ids[] = {4, 5};
         d.DeleteItemsByIds(tlDTask, ids, true);
       },
       1},
      {tlLocalItem, "INSERT INTO LocalItem (LI_Id, LI_IsFile) VALUES (1, -1), (2, 0)",
       [](TSQLiteDB& d) {
         // The same rule with the kind turned round: only 2 is not a file, so 1 stays.
         const std::int64_t ids[] = {1, 2};
         d.DeleteItemsByIds(tlLocalItem, ids, false);
       },
       1},
      {tlSFolder, "INSERT INTO SFolder (SF_id) VALUES (1)",
       [](TSQLiteDB& d) {
         const std::int64_t ids[] = {1};
         d.DeleteItemsByIds(tlSFolder, ids, true);  // not a kind of this operation
       },
       1},
      {tlSTask,
       "INSERT INTO STask (ST_id, SF_id, ST_isFile) VALUES (5, 5, 0), (6, 5, -1), (7, 8, -1)",
       [](TSQLiteDB& d) { EXPECT_TRUE(d.DeleteItems(tlSTask, 5, false)); }, 2},  // root kept
      {tlSTask,
       "INSERT INTO STask (ST_id, SF_id, ST_isFile) VALUES (5, 5, 0), (6, 5, -1), (7, 8, -1)",
       [](TSQLiteDB& d) { EXPECT_TRUE(d.DeleteItems(tlSTask, 5, true)); }, 1},
      {tlSegmentOk, "INSERT INTO SegmentOk (DT_id) VALUES (8), (8), (9)",
       [](TSQLiteDB& d) { EXPECT_TRUE(d.DeleteItems(tlSegmentOk, 8, false)); }, 1},
      {tlLocalItem, "INSERT INTO LocalItem (LI_Name) VALUES ('a'), ('b')",
       [](TSQLiteDB& d) { EXPECT_TRUE(d.DeleteItems(tlLocalItem, 5, false)); }, 0},
      {tlSFolder, "INSERT INTO SFolder (SF_id) VALUES (1), (5)",
       [](TSQLiteDB& d) { EXPECT_TRUE(d.DeleteItems(tlSFolder, 5, false)); }, 0},
  };
  // The DeleteItems cases read their id by kind. For STask it is a folder: the rows are root 5,
  // its item 6 and item 7 of folder 8, so without the root 2 rows remain and with it 1. For
  // SegmentOk it is the transfer, which leaves only the row of 9. For LocalItem and SFolder the id
  // does not narrow anything and the table ends up empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.insert);
    const std::string table = TableName(c.kind);
    // Several cases use the same table, so rows left by the one before would spoil the count.
    ASSERT_TRUE(Sync()->ExecSQL("DELETE FROM " + table));
    ASSERT_TRUE(Sync()->ExecSQL(c.insert));
    c.remove(*db);
    EXPECT_EQ(Count("SELECT count(*) FROM " + table), c.left);
  }
}

// A delete the database file refuses (a trigger aborts it) answers false
// and leaves the row; the same delete once allowed answers true.
TEST_F(RowOpsTest, ADeleteTheFileRefusesAnswersFalseAndKeepsTheRow) {
  struct TRefusedCase {
    TTableList kind;
    std::string insert;
    std::function<bool(TSQLiteDB&)> remove;
  };
  // Each call is run twice, once refused and once allowed. DeleteMyItemFinal appears in two forms,
  // with the table named and without; the second is checked against Recycled.
  const std::vector<TRefusedCase> cases = {
      {tlSFolder, "INSERT INTO SFolder (SF_id) VALUES (2)",
       [](TSQLiteDB& d) { return d.DeleteItemById(tlSFolder, 2, false, 0); }},
      {tlSTask, "INSERT INTO STask (ST_id, SF_id, ST_isFile) VALUES (1, 5, -1)",
       [](TSQLiteDB& d) { return d.DeleteItemById(tlSTask, 1, true, 5); }},
      {tlSTask, "INSERT INTO STask (ST_id, SF_id, ST_isFile) VALUES (1, 5, -1)",
       [](TSQLiteDB& d) { return d.DeleteSTask(1, true, 5); }},
      {tlDTask, "INSERT INTO DTask (DT_id, IsFile) VALUES (4, 0)",
       [](TSQLiteDB& d) { return d.DeleteItemById(tlDTask, 4, false, 0); }},
      {tlLocalItem, "INSERT INTO LocalItem (LI_Id, LI_Name) VALUES (2, 'b')",
       [](TSQLiteDB& d) { return d.DeleteItemById(tlLocalItem, 2, true, 0); }},
      {tlFiles, "INSERT INTO Files (ID, IsFile) VALUES (8, -1)",
       [](TSQLiteDB& d) { return d.DeleteMyItemFinal(tlFiles, 8, true); }},
      {tlRecycled, "INSERT INTO Recycled (ID, IsFile) VALUES (8, -1)",
       [](TSQLiteDB& d) { return d.DeleteMyItemFinal(8, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.insert);
    const std::string table = TableName(c.kind);
    ASSERT_TRUE(Sync()->ExecSQL("DELETE FROM " + table));
    ASSERT_TRUE(Sync()->ExecSQL(c.insert));
    // Created only after the table has been emptied and filled, because it would refuse that
    // clearing as well. A BEFORE DELETE trigger fires per row, so it takes a matching row to make
    // the delete fail.
    ASSERT_TRUE(Sync()->ExecSQL("CREATE TRIGGER refuse BEFORE DELETE ON " + table +
                                " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_FALSE(c.remove(*db));
    EXPECT_EQ(Count("SELECT count(*) FROM " + table), 1);
    // The trigger has to go before the second attempt, and also before the next case, which
    // creates one under the same name.
    ASSERT_TRUE(Sync()->ExecSQL("DROP TRIGGER refuse"));
    // The same call on the same row, so the trigger alone explains the earlier false.
    EXPECT_TRUE(c.remove(*db));
    EXPECT_EQ(Count("SELECT count(*) FROM " + table), 0);
  }
  EXPECT_FALSE(db->DeleteItemById(tlSegmentOk, 8, true, 0)) << "no rows by id in that table";
}

TEST_F(RowOpsTest, QueueRowsOfSyncQueueDeletedByTheirId) {
  for (const char* sql : {"INSERT INTO SyncQueue (SQ_Id, SQ_isFile) VALUES (1, -1)",
                          "INSERT INTO SyncQueue (SQ_Id, SQ_isFile) VALUES (2, -1)",
                          "INSERT INTO SyncQueue (SQ_Id, SQ_isFile) VALUES (3, 0)"}) {
    ASSERT_TRUE(Queue()->ExecSQL(sql));
  }
  // Row 3 is stored as a non-file and is deleted although true is passed: the id alone is the key
  // in this table.
  db->DeleteItemById(tlSyncQueue, 3, true, 0);
  const std::int64_t ids[] = {1};
  db->DeleteItemsByIds(tlSyncQueue, ids, true);
  // Reads the id of the one row left. With the count of 1 below, it shows that 1 and 3 went and 2
  // stayed.
  EXPECT_EQ(Queue()->ExecInt("SELECT SQ_Id FROM SyncQueue"), 2);
  EXPECT_EQ(Queue()->ExecInt("SELECT count(*) FROM SyncQueue"), 1);
}

// A list of ids is one bound value: lists of any length are one statement
// text, prepared once, and a list longer than SQLite's limit of parameters
// deletes exactly its rows.
TEST_F(RowOpsTest, IdListsOfAnyLengthAreOneStatement) {
  // Fills the table with ids 1 to 40,000, all of them files, in one statement.
  ASSERT_TRUE(Sync()->ExecSQL(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 40000) "
      "INSERT INTO LocalItem (LI_Id, LI_IsFile) SELECT x, -1 FROM n"));
  // A run of consecutive ids: from 10 with count 50 gives 10 to 59.
  const auto ids = [](std::int64_t from, std::int64_t count) {
    std::vector<std::int64_t> list(static_cast<size_t>(count));
    std::iota(list.begin(), list.end(), from);
    return list;
  };
  auto& connection = *db->GetConnection(tlLocalItem);
  db->DeleteItemsByIds(tlLocalItem, ids(1, 1), true);
  // Taken after the first delete, so the one preparation that is expected is already counted and
  // any further one would show.
  const std::uint64_t prepared = connection.PreparedCount();
  db->DeleteItemsByIds(tlLocalItem, ids(2, 2), true);
  db->DeleteItemsByIds(tlLocalItem, ids(10, 50), true);
  db->DeleteItemsByIds(tlLocalItem, ids(100, 35'000), true);  // more than 32,766 parameters
  // Ids 39,990 to 40,009, some of them beyond the table. The rows that do exist are files, so kind
  // false matches none of them. The prepared count also shows that the kind does not change the
  // statement's text.
  db->DeleteItemsByIds(tlLocalItem, ids(39'990, 20), false);  // another kind: nothing
  // Compared before the Count calls below, since those run statements of their own.
  EXPECT_EQ(connection.PreparedCount(), prepared);
  // Leaves 4,947 rows. The checks after it show which ones: 1 to 3 are gone, so the lowest is 4,
  // and 40,000 is still there because the list of the wrong kind deleted nothing.
  EXPECT_EQ(Count("SELECT count(*) FROM LocalItem"), 40'000 - 1 - 2 - 50 - 35'000);
  EXPECT_EQ(Count("SELECT count(*) FROM LocalItem WHERE LI_Id BETWEEN 100 AND 35099"), 0);
  EXPECT_EQ(Count("SELECT min(LI_Id) FROM LocalItem"), 4);
  EXPECT_EQ(Count("SELECT max(LI_Id) FROM LocalItem"), 40'000);
}

TEST_F(RowOpsTest, SyncedItemsAndFoldersThroughTheGenericOperations) {
  TSyncFolder folder;
  folder.ID = 5;
  ASSERT_TRUE(db->AddItem(tlSFolder, &folder));
  // Items 5 and 6 belong to folder 5 and item 7 to folder 8. Item 5 has the same id as its folder,
  // which makes it the folder's root item.
  for (const std::int64_t id : {5, 6, 7}) {
    TOwnedRef<TSyncTask> task(new TSyncTask);
    task->id = id;
    task->SFolder_id = id == 7 ? 8 : 5;
    task->name = "n" + std::to_string(id);
    ASSERT_TRUE(db->AddItem(tlSTask, task.get()));
    // A synced item is refused for the table of transfers, although both are tasks; the next test
    // checks the reverse.
    EXPECT_FALSE(db->AddItem(tlDTask, task.get()));
  }
  // The number is the folder to list, and 0 on the next line lists the items of all folders.
  EXPECT_EQ(db->GetItems<TSyncTask>(tlSTask, 5)->Count(), 2);
  EXPECT_EQ(db->GetItems<TSyncTask>(tlSTask, 0)->Count(), 3);
  EXPECT_EQ(db->GetItems<TSyncTask>(tlDTask, 0), nullptr);
  ASSERT_NE(db->GetItems<TSyncFolder>(tlSFolder), nullptr);
  EXPECT_EQ(db->GetItems<TSyncFolder>(tlSFolder)->Count(), 1);
  ASSERT_NE(db->GetItemById<TSyncFolder>(tlSFolder, 0, 5, false), nullptr);
  EXPECT_EQ(db->GetItemById<TSyncFolder>(tlSFolder, 0, 6, false), nullptr);
  // The folder comes before the id here. Item 7 is found in folder 8 but not in folder 5, so a
  // wrong folder gives null and not the item.
  ASSERT_NE(db->GetItemById<TSyncTask>(tlSTask, 8, 7, true), nullptr);
  EXPECT_EQ(db->GetItemById<TSyncTask>(tlSTask, 8, 7, true)->name, "n7");
  EXPECT_EQ(db->GetItemById<TSyncTask>(tlSTask, 5, 7, true), nullptr);
  EXPECT_EQ(db->GetItemById<TSyncTask>(tlDTask, 8, 7, true), nullptr);

  // A fresh object is enough for an update, as the row is found by the keys it carries and not by
  // where the object came from.
  TOwnedRef<TSyncTask> renamed(new TSyncTask);
  renamed->id = 6;
  renamed->SFolder_id = 5;
  renamed->name = "renamed";
  ASSERT_TRUE(db->UpdateItem(tlSTask, renamed.get(), 0));
  EXPECT_EQ(Count("SELECT count(*) FROM STask WHERE ST_Name = 'renamed'"), 1);
  EXPECT_FALSE(db->UpdateItem(tlSTask, static_cast<const TSyncTask*>(nullptr), 0));

  EXPECT_TRUE(db->DeleteItems(tlSTask, 5, false));  // the folder's root item stays
  // Item 6 is gone; root item 5 and item 7 of the other folder are left.
  EXPECT_EQ(Count("SELECT count(*) FROM STask"), 2);
  const std::int64_t ids[] = {5, 7};
  // Both rows go in a call for files, so item 5 was stored as a file too. The root was therefore
  // spared above because its id equals the folder's, not because of its kind.
  db->DeleteItemsByIds(tlSTask, ids, true);
  EXPECT_EQ(Count("SELECT count(*) FROM STask"), 0);
  db->DeleteItemById(tlSFolder, 5, false, 0);
  EXPECT_EQ(Count("SELECT count(*) FROM SFolder"), 0);
}

TEST_F(RowOpsTest, TransfersSegmentsAndQueueEventsThroughTheGenericOperations) {
  // A synced item of folder 5 that refers to transfer 3. Nothing refers to transfer 4, so the
  // listing by folder below has to return one task and not two.
  ASSERT_TRUE(
      Sync()->ExecSQL("INSERT INTO STask (ST_id, SF_id, DT_id, ST_isFile) VALUES (3, 5, 3, -1)"));
  for (const std::int64_t id : {3, 4}) {
    TOwnedRef<TDownloadTask> task(new TDownloadTask);
    task->id = id;
    task->name = "t" + std::to_string(id);
    ASSERT_TRUE(db->AddItem(tlDTask, task.get()));
    EXPECT_FALSE(db->AddItem(tlSTask, task.get()));
  }
  EXPECT_EQ(db->GetItems<TDownloadTask>(tlDTask, 5)->Count(), 1);  // referred to by folder 5
  ASSERT_NE(db->GetItemById<TDownloadTask>(tlDTask, 0, 4, true), nullptr);
  EXPECT_EQ(db->GetItemById<TDownloadTask>(tlDTask, 0, 4, true)->name, "t4");
  // The kind is part of the key: transfer 4 was stored as a file and is not found as anything
  // else.
  EXPECT_EQ(db->GetItemById<TDownloadTask>(tlDTask, 0, 4, false), nullptr);

  TSegment segment;
  segment.DTask_Id = 4;
  segment.Start = 0;
  // Larger than 32 bits can hold, so a segment end that is cut short on its way through the table
  // would show.
  segment.Finish = 5'000'000'000;
  ASSERT_TRUE(db->AddItem(tlSegmentOk, &segment));
  // For segments the number is the id of the transfer they belong to, not a folder.
  ASSERT_NE(db->GetItems<TSegment>(tlSegmentOk, 4), nullptr);
  ASSERT_EQ(db->GetItems<TSegment>(tlSegmentOk, 4)->Count(), 1);
  EXPECT_EQ(db->GetItems<TSegment>(tlSegmentOk, 4)->GetItems(0)->Finish, 5'000'000'000);
  EXPECT_EQ(db->GetItemsCount(tlSegmentOk, 4), 1);

  TSyncQueueTask event;
  event.Name = "a.txt";
  ASSERT_TRUE(db->AddItem(tlSyncQueue, &event));
  // The table assigns the id of the event, so it is read back from the row and passed on as the
  // key of the update.
  const std::int64_t id = Queue()->ExecInt64("SELECT SQ_Id FROM SyncQueue");
  event.Name = "b.txt";
  ASSERT_TRUE(db->UpdateItem(tlSyncQueue, &event, id));
  EXPECT_EQ(Queue()->ExecInt("SELECT count(*) FROM SyncQueue WHERE SQ_Name = 'b.txt'"), 1);
  EXPECT_FALSE(db->AddItem(tlSiteTask, &event));
}

TEST_F(RowOpsTest, CountsOfEachKind) {
  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO SegmentOk (DT_id) VALUES (8), (8), (9)"));
  // Folder 5 refers to transfers 3 and 4, and folder 6 to transfer 1. All three exist, so the
  // counts below differ only by how the id is used.
  ASSERT_TRUE(Sync()->ExecSQL(
      "INSERT INTO STask (ST_id, SF_id, ST_isFile, DT_id) VALUES (1, 5, -1, 3), (2, 5, -1, 4), "
      "(3, 6, -1, 1)"));
  ASSERT_TRUE(
      Sync()->ExecSQL("INSERT INTO DTask (DT_id, IsFile) VALUES (1, -1), (3, -1), (4, -1)"));
  // What the id means depends on the kind. Here it is the transfer, which has two segments, and 0
  // counts the whole table.
  EXPECT_EQ(db->GetItemsCount(tlSegmentOk, 8), 2);
  EXPECT_EQ(db->GetItemsCount(tlSegmentOk, 0), 3);
  EXPECT_EQ(db->GetItemsCount(tlDTask, 5), 2);  // the tasks its items refer to
  EXPECT_EQ(db->GetItemsCount(tlDTask, 0), 3);
  // Only one item belongs to folder 6, so a count that used the id would give 1 instead of 3.
  EXPECT_EQ(db->GetItemsCount(tlSTask, 6), 3);  // the id is ignored
  EXPECT_EQ(db->GetItemsCount(tlLocalItem, 6), 0);
  EXPECT_EQ(db->GetItemsCount(tlLocalItem, 0), 0);
}

}  // namespace
}  // namespace vexil::test
