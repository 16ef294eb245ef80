/*
 * Checks the stored listings of the account: reading them by folder, and the changes and deletions
 * that have to reach several tables at once. Tests fill a table through the Add helper, call the
 * database object, then compare the ids of the returned list or count rows by SQL. The same item
 * can lie in several listing tables, and a file and a folder may share an id, so many checks are
 * about which tables and which kind a call touches. Several calls differ in how they report that
 * there is nothing to return, and the tests fix those answers.
 */
#include "database/tests/RowsTestSupport.h"
#include "model/SearchResultItem.h"

namespace vexil {
namespace {
using enum TTableList;

class ListingsTest : public test::RowsTest {
 protected:
  // An item of the account: a file unless said otherwise.
  static TMyItem* Item(std::int64_t id, std::int64_t parent, const std::string& name,
                       bool isFile = true, bool removed = false, bool highlighted = false) {
    // Returned as a bare pointer that the caller must hand to an owner at once, either a
    // TMyOwnedList or a TOwnedRef.
    auto* item = new TMyItem();
    item->id = id;
    item->parentId = parent;
    item->name = name;
    item->isFile = isFile;
    item->Highlighted = highlighted;
    item->previewLink = "https://h/p/" + std::to_string(id);
    if (removed) item->SetRemoved(true);
    return item;
  }
  void Add(TTableList kind, std::initializer_list<TMyItem*> items) {
    TMyOwnedList<TMyItem> list;
    for (TMyItem* item : items) list.Add(item);
    ASSERT_TRUE(db->AddMyItems(kind, &list));
  }
  static std::vector<std::int64_t> Ids(const std::unique_ptr<TSQLiteDB::TMyItemList>& items) {
    std::vector<std::int64_t> ids;
    // A null list reads as no ids, so a test that must tell null from empty checks the pointer
    // itself.
    for (int i = 0; items && i < items->Count(); ++i) ids.push_back(items->GetItems(i)->id);
    return ids;
  }
  using Ids_t = std::vector<std::int64_t>;
};

TEST_F(ListingsTest, FolderListingsByTableAndTheirPseudoFolders) {
  // Item 2 is removed and item 4 lies in another folder, so folder 10 lists just 1 and 3. With the
  // last argument true the files are left out as well, which leaves the folder 1.
  Add(tlFiles, {Item(3, 10, "b.txt"), Item(1, 10, "Sub", false), Item(2, 10, "gone", true, true),
                Item(4, 11, "other.txt")});
  Add(tlFavourites, {Item(7, 50, "fav"), Item(6, 99, "fav2"), Item(8, 50, "unfav", true, true)});
  Add(tlRecycled, {Item(20, 10, "old", true, true), Item(21, 10, "kept")});
  std::unique_ptr<TSQLiteDB::TMyItemList> items;

  ASSERT_TRUE(db->GetMyItems(tlFiles, 10, items, false));
  EXPECT_EQ(Ids(items), (Ids_t{1, 3}));
  ASSERT_TRUE(db->GetMyItems(tlFiles, 10, items, true));
  EXPECT_EQ(Ids(items), (Ids_t{1}));
  ASSERT_TRUE(db->GetMyItems(tlFavourites, 12345, items, false));  // the folder is not asked
  EXPECT_EQ(Ids(items), (Ids_t{6, 7}));
  // The removed mark works the other way round here: the recycled listing shows the removed item
  // 20 and leaves out 21, while files and favourites hide removed items.
  ASSERT_TRUE(db->GetMyItems(tlRecycled, 0, items, false));
  EXPECT_EQ(Ids(items), (Ids_t{20}));
  ASSERT_TRUE(db->GetMyItems(tlFiles, 77, items, false));  // no rows: an empty list
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->Count(), 0);
  EXPECT_FALSE(db->GetMyItems(tlSearched, 10, items, false));
  EXPECT_NE(items, nullptr);  // left as it was

  struct Case {
    std::int64_t dir;
    Ids_t ids;
  };
  // Negative ids stand for whole tables: -3 lists the favourites and -2 the recycled items, with
  // the same results as the direct calls above.
  for (const Case& c : {Case{10, {1, 3}}, Case{-3, {6, 7}}, Case{-2, {20}}}) {
    ASSERT_TRUE(db->GetDirItems(c.dir, false, items)) << c.dir;
    EXPECT_EQ(Ids(items), c.ids) << c.dir;
  }
  EXPECT_FALSE(db->GetDirItems(10, true, items));  // no synced folder of that id
  // A failed GetDirItems resets the list to null, whereas GetMyItems above left the previous list
  // in place when it refused the table.
  EXPECT_EQ(items, nullptr);
}

// Files and folders are numbered apart on the service.
TEST_F(ListingsTest, AFileAndAFolderOfOneIdAreBothStored) {
  for (const TTableList kind : {tlFiles, tlFavourites, tlRecycled, tlGetDirItems}) {
    SCOPED_TRACE(TableName(kind));
    Add(kind, {Item(9, 10, "nine.txt"), Item(9, 10, "Nine", false)});
    // Two rows with one id show that the kind is part of what makes a row unique. Were it the id
    // alone, adding the second item would fail.
    EXPECT_EQ(Count("SELECT count(*) FROM " + TableName(kind) + " WHERE ID = 9"), 2);
  }
  std::unique_ptr<TSQLiteDB::TMyItemList> items;
  ASSERT_TRUE(db->GetMyItems(tlFiles, 10, items, false));
  EXPECT_EQ(Ids(items), (Ids_t{9, 9}));
}

TEST_F(ListingsTest, SyncedFoldersListTheirLiveSyncedItems) {
  const auto synced = [&](std::int64_t id, std::int64_t parent, bool isFile,
                          TSyncTaskStatus status = TSyncTaskStatus::stsSynced) {
    TOwnedRef<TSyncTask> s(new TSyncTask);
    s->id = id;
    s->parentId = parent;
    s->name = "item" + std::to_string(id);
    s->isFile = isFile;
    s->SFolder_id = 1;
    s->Status = status;
    ASSERT_TRUE(stasks.AddSTask(*s));
  };
  // Folder 40 has three children, of which 44 is deleted, and 43 lies one level deeper, so the
  // listing holds 41 and 42.
  synced(40, 0, false);
  synced(41, 40, true);
  synced(42, 40, false);
  synced(43, 42, true);                               // below a child: not listed
  synced(44, 40, true, TSyncTaskStatus::stsDeleted);  // deleted: not listed
  synced(50, 0, false, TSyncTaskStatus::stsDeleted);
  std::unique_ptr<TSQLiteDB::TMyItemList> items;
  ASSERT_TRUE(db->GetDirItems(40, true, items));
  EXPECT_EQ(Ids(items), (Ids_t{41, 42}));
  // The list is typed as plain items, but its elements are sync tasks, so callers may cast them to
  // reach the sync fields.
  EXPECT_NE(dynamic_cast<const TSyncTask*>(items->GetItems(0)), nullptr);
  // A deleted synced folder is treated as absent: the call answers false and the list becomes
  // null.
  EXPECT_FALSE(db->GetDirItems(50, true, items));
  EXPECT_EQ(items, nullptr);
}

TEST_F(ListingsTest, ListingClearsTheStoredHighlightingButNotTheItems) {
  Add(tlFiles, {Item(1, 10, "new.txt", true, false, true), Item(2, 10, "seen.txt")});
  std::unique_ptr<TSQLiteDB::TMyItemList> items;
  // Drops the statements sent while filling the table, so that the comparison below sees those of
  // the listing.
  ForgetSent();
  ASSERT_TRUE(db->GetDirItems(10, false, items));
  // The caller still gets the mark as it was before the listing, while the row is already cleared:
  // an item shows as new in one listing and not in the next.
  EXPECT_TRUE(items->GetItems(0)->Highlighted);
  EXPECT_EQ(Count("SELECT count(*) FROM Files WHERE Highlighted <> 0"), 0);
  // One update for item 1 and none for item 2, which was not highlighted. The kind is in the
  // condition because a folder may have the same id; true is stored as -1.
  EXPECT_EQ(
      Sent("UPDATE"),
      (std::vector<std::string>{"UPDATE Files SET Highlighted=0 WHERE ID=1 AND IsFile = -1"}));
  EXPECT_FALSE(db->ClearMyItemsHighlighting(tlFiles, nullptr));
}

TEST_F(ListingsTest, SearchPagesReadSearchResults) {
  for (int id : {5, 6, 7}) {
    TOwnedRef<TSearchResultItem> found(new TSearchResultItem());
    found->id = id;
    found->name = "song" + std::to_string(id) + ".mp3";
    // Items 5 and 6 go to page 1 and item 7 to page 2, so page 3 does not exist.
    found->Page = id == 7 ? 2 : 1;
    found->user = "ann";
    ASSERT_TRUE(db->AddItem(tlSearched, found.get()));
  }
  std::unique_ptr<TSQLiteDB::TMyItemList> items;
  ASSERT_TRUE(db->GetSearchItems(1, items));
  EXPECT_EQ(Ids(items), (Ids_t{5, 6}));
  const auto* result = dynamic_cast<const TSearchResultItem*>(items->GetItems(0));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->user, "ann");
  EXPECT_TRUE(db->SearchPageExists(2));
  EXPECT_FALSE(db->SearchPageExists(3));
  TMyOwnedList<TMyItem> none;
  // Search results are stored one at a time through AddItem; the bulk call refuses their table
  // even for an empty list. For a table it accepts, an empty list succeeds and a null one fails.
  EXPECT_FALSE(db->AddMyItems(tlSearched, &none));
  EXPECT_FALSE(db->AddMyItems(tlFiles, nullptr));
  EXPECT_TRUE(db->AddMyItems(tlFiles, &none));
}

TEST_F(ListingsTest, PictureDataIsValidOnlyWithItsStoredSize) {
  Add(tlFavourites, {Item(1, 10, "a.jpg")});
  Add(tlFiles, {Item(2, 10, "b.jpg")});
  TOwnedRef<TMyItem> a(Item(1, 10, "a.jpg")), b(Item(2, 10, "b.jpg"));
  std::string data;
  std::uint8_t type = 0;
  TTableList found = tlUnknown;
  EXPECT_FALSE(db->GetFileData(tlFavourites, a.get(), data, type));  // nothing stored yet
  EXPECT_FALSE(db->FileDataExists(a.get(), found));

  // The length is given because the data contains a zero byte, at which a plain C string would end
  // after four bytes.
  const std::string picture("\x89PNG\0\x01\x02", 7);
  ASSERT_TRUE(db->SetFileData(tlFavourites, a.get(), &picture, 3));
  ASSERT_TRUE(db->GetFileData(tlFavourites, a.get(), data, type));
  EXPECT_EQ(data, picture);
  EXPECT_EQ(type, 3);
  ASSERT_TRUE(db->FileDataExists(a.get(), found));
  EXPECT_EQ(found, tlFavourites);

  ASSERT_TRUE(db->SetFileData(tlFiles, b.get(), &picture, 1));
  // The data has 7 bytes. With a stored size of 6 the two disagree, and the read must fail rather
  // than return data that may be incomplete.
  RawExec(SyncDb(), "UPDATE Files SET FileDataSize = 6 WHERE ID = 2");
  EXPECT_FALSE(db->GetFileData(tlFiles, b.get(), data, type));
  EXPECT_FALSE(db->SetFileData(tlFiles, b.get(), nullptr, 1));
  // Picture data is neither written to nor read from this listing table.
  EXPECT_FALSE(db->SetFileData(tlGetDirItems, b.get(), &picture, 1));
  EXPECT_FALSE(db->GetFileData(tlGetDirItems, b.get(), data, type));

  TOwnedRef<TSearchResultItem> song(new TSearchResultItem());
  song->id = 9;
  song->previewLink = "https://h/p/9";
  ASSERT_TRUE(db->AddItem(tlSearched, song.get()));
  ASSERT_TRUE(db->SetFileData(tlSearched, song.get(), &picture, 2));
  ASSERT_TRUE(db->GetFileData(tlSearched, song.get(), data, type));
  EXPECT_EQ(type, 2);
}

TEST_F(ListingsTest, ChangesReachEveryListingTableOfTheItem) {
  for (TTableList kind : {tlFiles, tlFavourites, tlRecycled, tlGetDirItems}) {
    Add(kind, {Item(1, 10, "Report.txt"), Item(2, 10, "Folder", false)});
  }
  // A separate object and not one from the lists: the changes have to find the rows in the four
  // tables from what this object holds.
  TOwnedRef<TMyItem> file(Item(1, 10, "Report.txt"));
  ASSERT_TRUE(db->AddMyItemDirectLink(file.get(), "https://h/it's"));
  ASSERT_TRUE(db->RenameMyItem(file.get(), "Bericht Ä.txt"));
  ASSERT_TRUE(db->SetFileShared(file.get(), true));
  for (TTableList kind : {tlFiles, tlFavourites, tlRecycled, tlGetDirItems}) {
    // The doubled quote is SQL for a single one, so the link must be stored exactly as given. The
    // condition on the kind and the count of 1 show that the folder's row was not changed.
    EXPECT_EQ(
        Count("SELECT count(*) FROM " + TableName(kind) +
              " WHERE DirectLink = 'https://h/it''s' AND Name = 'Bericht Ä.txt' AND IsFile <> 0"),
        1);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM Files WHERE Shared <> 0"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM Files WHERE Name = 'Folder'"), 1);
  EXPECT_FALSE(db->RenameMyItem(nullptr, "x"));
  EXPECT_FALSE(db->SetFileShared(nullptr, true));

  TOwnedRef<TMyItem> item;
  // Names match regardless of case, also for Ä, which SQLite's built-in case folding does not
  // cover. The last argument limits the search to one parent: 10 finds the item and 11 does not,
  // while 0 sets no limit.
  ASSERT_TRUE(db->GetMyItemByName(tlFavourites, "bericht ä.TXT", true, item, 10));
  EXPECT_EQ(item->id, 1);
  EXPECT_FALSE(db->GetMyItemByName(tlFavourites, "bericht ä.TXT", false, item, 0));
  EXPECT_FALSE(db->GetMyItemByName(tlFavourites, "bericht ä.TXT", true, item, 11));
  ASSERT_TRUE(db->GetMyItemByID(tlRecycled, 2, false, item, 0));
  EXPECT_EQ(item->name, "Folder");
  EXPECT_FALSE(db->GetMyItemByID(tlRecycled, 1, false, item, 0));
  EXPECT_FALSE(db->GetMyItemByID(tlRecycled, 2, false, item, 11));

  file->size = 4096;
  file->name = "Renamed on the server.txt";
  ASSERT_TRUE(db->UpdateMyItemInfo(file.get()));
  EXPECT_EQ(Count("SELECT count(*) FROM Files WHERE Size = 4096"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM Recycled WHERE Size = 4096"), 1);
  // The new size reaches Files and Recycled but not GetDirItems, unlike the rename and the link
  // above, which reach all four tables.
  EXPECT_EQ(Count("SELECT count(*) FROM GetDirItems WHERE Size = 4096"), 0);
}

TEST_F(ListingsTest, DeletesFinalAndToTheRecycledTable) {
  Add(tlFiles, {Item(1, 10, "a"), Item(2, 10, "b"), Item(3, 11, "c")});
  Add(tlRecycled, {Item(2, 10, "b", true, true)});
  TOwnedRef<TMyItem> a(Item(1, 10, "a"));
  ASSERT_TRUE(db->DeleteMyItemToRecycled(tlFiles, a.get()));
  // The move also marks the object passed in, so the caller's copy agrees with the new row in
  // Recycled.
  EXPECT_TRUE(a->Removed());
  EXPECT_EQ(Count("SELECT count(*) FROM Files WHERE ID = 1"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM Recycled WHERE ID = 1 AND Removed <> 0"), 1);
  EXPECT_FALSE(db->DeleteMyItemToRecycled(tlFavourites, a.get()));

  // Item 2 is in both tables, and one final deletion must clear both.
  ASSERT_TRUE(db->DeleteMyItemFinal(2, true));
  EXPECT_EQ(Count("SELECT count(*) FROM Files WHERE ID = 2"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM Recycled WHERE ID = 2"), 0);

  Add(tlFiles, {Item(4, 11, "d"), Item(5, 12, "e")});
  // Folder 11 holds items 3 and 4 by now, so item 5 in folder 12 is the one left.
  ASSERT_TRUE(db->DeleteMyItemsFinal(tlFiles, 11));
  EXPECT_EQ(Count("SELECT count(*) FROM Files"), 1);
  // Folder 0 empties the table. The explicit type selects the overload by id, since a plain 0
  // could also be taken for a null list.
  ASSERT_TRUE(db->DeleteMyItemsFinal(tlFiles, std::int64_t{0}));
  EXPECT_EQ(Count("SELECT count(*) FROM Files"), 0);

  TMyOwnedList<TMyItem> list;
  list.Add(Item(1, 10, "a"));
  EXPECT_FALSE(db->DeleteMyItemsFinal(tlRecycled, &list));  // done, answered false
  EXPECT_EQ(Count("SELECT count(*) FROM Recycled"), 0);
  Add(tlFiles, {Item(6, 10, "f")});
  TMyOwnedList<TMyItem> toRecycle;
  toRecycle.Add(Item(6, 10, "f"));
  // As with the final deletion of a list above, false is no sign of failure here: the item has
  // been moved, as the count shows.
  EXPECT_FALSE(db->DeleteMyItemsToRecycled(tlFiles, &toRecycle));
  EXPECT_EQ(Count("SELECT count(*) FROM Recycled WHERE ID = 6"), 1);
}

TEST_F(ListingsTest, SiteListingsAndTheHistoryCacheReset) {
  TMyOwnedList<TMyItem> list;
  list.Add(Item(1, 77, "a"));
  list.Add(Item(2, 77, "b"));
  ASSERT_TRUE(db->AddSiteDirItems(0, &list));
  std::unique_ptr<TSQLiteDB::TMyItemList> items;
  // The items are found under their own parent, 77, and not under the 0 passed when adding them.
  ASSERT_TRUE(db->GetSiteDirItems(77, items));
  EXPECT_EQ(items->Count(), 2);
  ASSERT_TRUE(db->ClearSiteDirItems());
  // Without rows this call answers false, whereas GetMyItems succeeds with an empty list.
  EXPECT_FALSE(db->GetSiteDirItems(77, items));

  TOwnedRef<TMyItem> info(Item(5, 1, "x"));
  ASSERT_TRUE(db->AddItem(tlHistoryItem, info.get()));
  ASSERT_TRUE(db->ResetHistoryNeedUpdate());
  EXPECT_EQ(Count("SELECT count(*) FROM HistoryItem WHERE HI_NeedUpdate = -1"), 1);
}

TEST_F(ListingsTest, FailedStatementsAreLoggedAndLeaveNoList) {
  Add(tlFiles, {Item(1, 10, "a")});
  TMyOwnedList<TMyItem> again;
  again.Add(Item(2, 10, "b"));
  again.Add(Item(1, 10, "a twice"));
  // Item 2 is inserted before the second item 1 fails on its key, so the table ends with two rows:
  // the list is not stored as a whole or not at all.
  EXPECT_FALSE(db->AddMyItems(tlFiles, &again));  // the rows before the failure stay
  EXPECT_EQ(Count("SELECT count(*) FROM Files"), 2);
  // Without the table the statements below must fail; the calls answer false and raise nothing to
  // the test.
  RawExec(SyncDb(), "DROP TABLE Files");
  std::unique_ptr<TSQLiteDB::TMyItemList> items(new TSQLiteDB::TMyItemList());
  EXPECT_FALSE(db->DeleteMyItemsFinal(tlFiles, std::int64_t{0}));
  TOwnedRef<TMyItem> item;
  EXPECT_FALSE(db->GetMyItemByID(tlFiles, 1, true, item, 0));
  EXPECT_EQ(item, nullptr);
  // The log is stopped before its file is read, so that the lines looked for are there.
  StopLog();
  const auto lines = ReadLines(logFile);
  EXPECT_TRUE(Contains(lines, "TSQLiteDB.AddMyItems"));
  EXPECT_TRUE(Contains(lines, "no such table: Files"));
}

}  // namespace
}  // namespace vexil
