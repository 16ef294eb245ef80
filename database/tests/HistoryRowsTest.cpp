/*
 * Checks how three kinds of history rows are stored, walked, counted and deleted: site events,
 * cached item descriptions and sync history entries. Each test writes rows through the database
 * object and reads them back through it, with direct SQL counts where a column has to be seen as
 * stored. Site events are read either as a walk, one unchecked event after another by event id, or
 * as a list for one file. Sync entries carry no folder of their own, so their tests also write the
 * synced item that ties an entry to its folder.
 */
#include <algorithm>

#include "database/tests/RowsTestSupport.h"
#include "model/SearchResultItem.h"

namespace vexil::test {
namespace {

using enum TTableList;
using enum TSiteHistoryTaskOperation;

// Helpers for site events. An event has its own id and the id of the file or folder it concerns;
// several events may share the latter, and most calls under test select by it.
class SiteTaskTest : public RowsTest {
 protected:
  // One event of file `file` with event id `id`.
  void AddEvent(std::int64_t id, std::int64_t file, TSiteHistoryTaskOperation op,
                const std::string& computer = "", bool isFile = true) {
    TSiteHistoryTask task;
    task.ID = id;
    task.fileID = file;
    task.Operation = op;
    task.computerName = computer;
    task.IsFile = isFile;
    // A fatal assertion in a helper leaves the helper, not the test: the failure is recorded and
    // the test goes on without the row.
    ASSERT_TRUE(db->AddItem(tlSiteTask, &task));
  }
  static std::vector<std::int64_t> Ids(
      const std::unique_ptr<TMyOwnedList<TSiteHistoryTask>>& list) {
    // Sorted, so that comparisons depend on which events came back and not on their order; a null
    // list, the answer when nothing matches, gives an empty vector.
    std::vector<std::int64_t> ids;
    if (list) {
      for (const auto* task : list->List()) ids.push_back(task->ID);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Walks with no computer name and no excluded operations, so nothing but the checked mark keeps
  // an event out. The ids are left in walk order, which lets tests check the order as well.
  std::vector<std::int64_t> Pending() {
    std::vector<std::int64_t> ids;
    // The next event is looked up from the current event's id before the assignment replaces the
    // current one.
    for (auto task = db->GetSHTFirst("", {}); task; task = db->GetSHTNextOfID(task->ID, "", {})) {
      ids.push_back(task->ID);
    }
    return ids;
  }
};

TEST_F(SiteTaskTest, EventRowKeepsEveryField) {
  TSiteHistoryTask task;
  task.Date = EncodeDateTime(2024, 2, 29, 23, 59, 58);
  // The ids from here on exceed 32 bits, so a narrowing anywhere on the way would show, and each
  // one differs, so two swapped columns would show too.
  task.fileID = 9'000'000'000;
  task.IsFile = false;
  task.sourceFileId = 9'000'000'001;
  task.sourceDirId = 9'000'000'002;
  task.parentDirId = 9'000'000'003;
  task.ID = 9'000'000'004;
  task.Operation = shtoRepeatUpload;
  // The quotes and the non-ASCII letter must come back unchanged.
  task.computerName = "Büro-PC 'main'";
  ASSERT_TRUE(db->AddItem(tlSiteTask, &task));
  // A new event starts unchecked, which is what puts it into the walk.
  EXPECT_EQ(Count("SELECT count(*) FROM SiteTask WHERE SiteTask_Checked = 0"), 1);

  const auto read = db->GetSHTLast();
  ASSERT_NE(read, nullptr);
  EXPECT_DOUBLE_EQ(read->Date, task.Date);
  EXPECT_EQ(read->fileID, task.fileID);
  EXPECT_FALSE(read->IsFile);
  EXPECT_EQ(read->sourceFileId, task.sourceFileId);
  EXPECT_EQ(read->sourceDirId, task.sourceDirId);
  EXPECT_EQ(read->parentDirId, task.parentDirId);
  EXPECT_EQ(read->ID, task.ID);
  EXPECT_EQ(read->Operation, shtoRepeatUpload);
  EXPECT_EQ(read->computerName, task.computerName);
}

// The newest event is the one with the highest id, not the last one inserted: 30 is added before
// 12. Checking the events of file 1 covers 30 as well, and it is still returned. An empty table
// gives null.
TEST_F(SiteTaskTest, LastIsTheNewestEventCheckedOrNot) {
  EXPECT_EQ(db->GetSHTLast(), nullptr);
  AddEvent(7, 1, shtoNew);
  AddEvent(30, 1, shtoUpdate);
  AddEvent(12, 2, shtoNew);
  ASSERT_TRUE(db->SetSHTCheckedById(1, true, 0));
  ASSERT_NE(db->GetSHTLast(), nullptr);
  EXPECT_EQ(db->GetSHTLast()->ID, 30);
}

// Of the six events, 1 and 3 come from "abc" in another case and 2 and 4 are invitations, which
// leaves 5 and 6. Event 6 shows that the whole name is compared: "abcd" is another computer.
TEST_F(SiteTaskTest, WalkSkipsThisComputerInAnyCaseAndTheExcludedOperations) {
  AddEvent(1, 10, shtoNew, "ABC");
  AddEvent(2, 10, shtoInvite, "web");
  AddEvent(3, 11, shtoNew, "Abc");
  AddEvent(4, 12, shtoUnInvite, "");
  AddEvent(5, 13, shtoRename, "other");
  AddEvent(6, 14, shtoNew, "abcd");
  const TSiteHistoryTaskOperationSet invites{shtoInvite, shtoUnInvite};

  std::vector<std::int64_t> walked;
  for (auto task = db->GetSHTFirst("abc", invites); task;
       task = db->GetSHTNextOfID(task->ID, "abc", invites)) {
    walked.push_back(task->ID);
  }
  EXPECT_EQ(walked, (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(Pending(), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));

  EXPECT_EQ(db->SHTCount(""), 6);
  // Six events less 1 and 3, whose names equal "abc" when case is ignored. The count takes no set
  // of operations, so the invitations 2 and 4 are in it.
  EXPECT_EQ(db->SHTCount("aBc"), 4);  // the web's events (no name) count too

  // This computer's events of the operations given pass all the same.
  AddEvent(7, 15, shtoRestore, "aBC");
  AddEvent(8, 16, shtoDelete, "abc");
  AddEvent(9, 17, shtoInvite, "abc");
  // The last set lets this computer's own events through by operation. Event 7 is a restore and
  // passes, 8 is a delete and stays out, and 9 is an invite, which is in both sets: the exclusion
  // wins.
  const TSiteHistoryTaskOperationSet restores{shtoRestore, shtoInvite};
  walked.clear();
  for (auto task = db->GetSHTFirst("abc", invites, restores); task;
       task = db->GetSHTNextOfID(task->ID, "abc", invites, restores)) {
    walked.push_back(task->ID);
  }
  EXPECT_EQ(walked, (std::vector<std::int64_t>{5, 6, 7})) << "an excluded operation stays out";
}

// The walk over the service's events and the per-file reads and writes take
// the event ids and the computer's name as values: a name that could end a
// quoted text is only a name, and however many events pass, nothing is
// prepared again after the first.
TEST_F(SiteTaskTest, TheWalkAndTheEventStatementsArePreparedOnceWhateverTheValues) {
  const std::string me = "o'brien'; DELETE FROM SiteTask; --";
  // Every fourth event is this computer's own, so 10 of the 40 are skipped and 30 are walked. File
  // ids are the event ids plus 100, which keeps the two kinds of id apart in the calls below.
  for (std::int64_t id = 1; id <= 40; ++id) AddEvent(id, 100 + id, shtoNew, id % 4 ? "web" : me);
  auto& connection = *db->GetConnection(tlSiteTask);
  std::uint64_t prepared = 0;
  std::vector<std::int64_t> walked;
  for (auto task = db->GetSHTFirst(me, {shtoInvite}); task;
       task = db->GetSHTNextOfID(task->ID, me, {shtoInvite})) {
    walked.push_back(task->ID);
    // Checking the event the walk stands on does not disturb it, because the next step starts from
    // the event's id. The list by file still returns the event once it is checked.
    ASSERT_TRUE(db->SetSHTCheckedById(task->fileID, true, task->ID));
    EXPECT_EQ(Ids(db->GetSHTById(task->fileID, true, {}, 0, 0)),
              std::vector<std::int64_t>{task->ID});
    // By the second event the first step, a next step, the check and the list by file have each
    // run, so the remaining 28 rounds must add nothing to the count.
    if (walked.size() == 2) prepared = connection.PreparedCount();  // first and next step seen
  }
  EXPECT_EQ(walked.size(), 30u);
  EXPECT_EQ(connection.PreparedCount(), prepared);
  EXPECT_EQ(db->SHTCount(""), 40);
  // The 30 events of the other computer were checked during the walk and are counted all the same:
  // the count, unlike the walk, ignores the mark.
  EXPECT_EQ(db->SHTCount(me), 30);
  // File ids, not event ids: they belong to events 4, 8 and 12. The total falls from 40 to 37,
  // while the count without this computer's events stays at 30.
  const std::vector<std::int64_t> ids = {104, 108, 112};
  db->DeleteItemsByIds(tlSiteTask, ids, true);  // three of this computer's events
  EXPECT_EQ(db->SHTCount(""), 37);
  EXPECT_EQ(db->SHTCount(me), 30);
}

TEST_F(SiteTaskTest, CheckedEventsLeaveTheWalkUntilAllAreUncheckedAgain) {
  AddEvent(1, 10, shtoNew);
  AddEvent(2, 10, shtoUpdate);
  AddEvent(3, 11, shtoNew);
  // The last argument picks a single event of the file; 0 stands for all its events, as in the
  // call for file 10 below.
  ASSERT_TRUE(db->SetSHTCheckedById(11, true, 3));
  EXPECT_EQ(Pending(), (std::vector<std::int64_t>{1, 2}));
  ASSERT_TRUE(db->SetSHTCheckedById(10, true, 0));  // every event of file 10
  EXPECT_EQ(Pending(), std::vector<std::int64_t>{});
  ASSERT_TRUE(db->SetSHTNONCheckedAll());
  EXPECT_EQ(Pending(), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(SiteTaskTest, EventsOfOneFileByRangeAndOperation) {
  // 21 events of file 7, with updates on the odd ids and renames on the even ones.
  for (std::int64_t id = 5; id <= 25; ++id) {
    AddEvent(id, 7, id % 2 ? shtoUpdate : shtoRename);
  }
  // The same event id under another file is accepted, and it must not turn up in the lists of file
  // 7.
  AddEvent(15, 8, shtoUpdate);
  std::vector<std::int64_t> inner;
  for (std::int64_t id = 11; id <= 19; ++id) inner.push_back(id);
  // Both bounds are exclusive, so 10 and 20 give 11 to 19. A bound of 0 leaves its side open: 0
  // and 7 give 5 and 6, while 23 and 0 give 24 and 25.
  EXPECT_EQ(Ids(db->GetSHTById(7, true, {}, 10, 20)), inner);
  EXPECT_EQ(Ids(db->GetSHTById(7, true, {}, 0, 0)).size(), 21u);
  EXPECT_EQ(Ids(db->GetSHTById(7, true, {}, 0, 7)), (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(Ids(db->GetSHTById(7, true, {}, 23, 0)), (std::vector<std::int64_t>{24, 25}));
  // Between 10 and 16 the renames are 12 and 14. Naming an operation without events, here the
  // delete, adds nothing and is no error.
  EXPECT_EQ(Ids(db->GetSHTById(7, true, {shtoRename, shtoDelete}, 10, 16)),
            (std::vector<std::int64_t>{12, 14}));
  // No match gives a null list, not an empty one.
  EXPECT_EQ(db->GetSHTById(99, true, {}, 0, 0), nullptr);
  EXPECT_EQ(Ids(db->GetSHTById(8)), (std::vector<std::int64_t>{15}));
}

TEST_F(SiteTaskTest, RangeDeletionKeepsCheckedEventsAndOtherFiles) {
  for (std::int64_t id = 1; id <= 20; ++id) AddEvent(id, 7, shtoUpdate);
  AddEvent(21, 8, shtoUpdate);
  for (const std::int64_t checked : {12, 15}) ASSERT_TRUE(db->SetSHTCheckedById(7, true, checked));

  // Deletes above 10 with no upper bound. The last argument spares checked events, so 11, 13, 14
  // and 16 to 20 go, while 12 and 15 stay.
  ASSERT_TRUE(db->DeleteSHTDiapOfID(7, true, 10, 0, {}, true));
  std::vector<std::int64_t> left;
  for (std::int64_t id = 1; id <= 10; ++id) left.push_back(id);
  left.insert(left.end(), {12, 15});
  EXPECT_EQ(Ids(db->GetSHTById(7)), left);
  EXPECT_EQ(Ids(db->GetSHTById(8)), (std::vector<std::int64_t>{21}));

  // Both bounds exclusive, checked ones too when asked, only the operations named.
  ASSERT_TRUE(db->DeleteSHTDiapOfID(7, true, 2, 12, {shtoUpdate}, false));
  EXPECT_EQ(Ids(db->GetSHTById(7)), (std::vector<std::int64_t>{1, 2, 12, 15}));
  // Open on both sides, but no event of the file is a delete: the call removes nothing and still
  // answers true.
  ASSERT_TRUE(db->DeleteSHTDiapOfID(7, true, 0, 0, {shtoDelete}, false));
  EXPECT_EQ(Ids(db->GetSHTById(7)).size(), 4u);
}

// Id 7 is used by a folder with events 1 and 3 and by a file with event 2. Listing, checking and
// deleting must each act on the kind they are given, or work on one item would lose events of the
// other.
TEST_F(SiteTaskTest, AFileAndAFolderOfTheSameIdAreTwoItems) {
  AddEvent(1, 7, shtoRename, "", false);
  AddEvent(2, 7, shtoDelete);
  AddEvent(3, 7, shtoRename, "", false);
  EXPECT_EQ(Ids(db->GetSHTById(7, false, {}, 0, 0)), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(Ids(db->GetSHTById(7, true, {}, 0, 0)), (std::vector<std::int64_t>{2}));

  ASSERT_TRUE(db->SetSHTCheckedById(7, true, 0));
  EXPECT_EQ(Pending(), (std::vector<std::int64_t>{1, 3}));
  // The range below 3 covers events 1 and 2, but 1 belongs to the folder, so just event 2 is
  // deleted. The list asked for by id alone then returns the folder's events, as it does not
  // filter by kind.
  ASSERT_TRUE(db->DeleteSHTDiapOfID(7, true, 0, 3, {}, false));
  EXPECT_EQ(Ids(db->GetSHTById(7)), (std::vector<std::int64_t>{1, 3}));
}

TEST_F(SiteTaskTest, TheWalkFollowsEventIdsWhateverTheStoredOrder) {
  for (const std::int64_t id : {30, 10, 20}) AddEvent(id, id, shtoNew);
  EXPECT_EQ(Pending(), (std::vector<std::int64_t>{10, 20, 30}));
}

// Each setter changes both the object passed in and its row, so the test looks at the object first
// and then at a fresh read. A null event is answered with false.
TEST_F(SiteTaskTest, EventColumnsChangedInRowAndObject) {
  AddEvent(4, 7, shtoMoveIn);
  auto task = db->GetSHTLast();
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(db->SetSHTNewOperation(task.get(), shtoNew));
  EXPECT_TRUE(db->SetSHTNewParentDirID(task.get(), 5'000'000'000));
  EXPECT_TRUE(db->SetSHTNewSourceDirID(task.get(), 6));
  EXPECT_EQ(task->Operation, shtoNew);
  EXPECT_EQ(task->parentDirId, 5'000'000'000);
  const auto read = db->GetSHTLast();
  EXPECT_EQ(read->Operation, shtoNew);
  EXPECT_EQ(read->parentDirId, 5'000'000'000);
  EXPECT_EQ(read->sourceDirId, 6);
  EXPECT_FALSE(db->SetSHTNewOperation(nullptr, shtoNew));
}

TEST_F(SiteTaskTest, GenericOperationsOnEvents) {
  AddEvent(1, 7, shtoNew);
  AddEvent(2, 7, shtoUpdate);
  AddEvent(3, 8, shtoNew);
  AddEvent(4, 9, shtoNew);
  EXPECT_EQ(db->GetItemsCount(tlSiteTask, 0), 4);
  // For events the generic calls take the id of the file or folder, not the event's own: 7 removes
  // events 1 and 2 together.
  db->DeleteItemById(tlSiteTask, 7, true, 0);  // every event of the file
  EXPECT_EQ(db->GetItemsCount(tlSiteTask, 0), 2);
  const std::int64_t ids[] = {8, 9};
  db->DeleteItemsByIds(tlSiteTask, ids, false);  // events of folders only: none
  EXPECT_EQ(db->GetItemsCount(tlSiteTask, 0), 2);
  db->DeleteItemsByIds(tlSiteTask, ids, true);
  EXPECT_EQ(db->GetItemsCount(tlSiteTask, 0), 0);
  AddEvent(5, 9, shtoNew);
  EXPECT_TRUE(db->DeleteItems(tlSiteTask, 9, false));  // the id is ignored: every row
  EXPECT_EQ(db->GetItemsCount(tlSiteTask, 0), 0);
}

// A cached item with every field set.
TOwnedRef<TMyItem> SampleItem(TMyItem* item) {
  // Callers pass a newly created object and get it back wrapped. Size and ids exceed 32 bits, and
  // the link and the name contain quotes, so that both narrowing and bad quoting would show.
  item->id = 8'000'000'001;
  item->parentId = 8'000'000'002;
  item->size = 5'000'000'000;
  item->downloadCount = 42;
  item->md5 = "0123456789abcdef0123456789abcdef";
  item->previewLink = "https://h/p?x=1";
  item->directLink = "https://h/d/'q'";
  item->downloadLink = "https://h/l";
  item->name = "Ärger's file.txt";
  item->date = EncodeDateTime(2023, 7, 1, 8, 9, 10);
  item->isFile = true;
  item->Highlighted = true;
  item->NeedUpdate = true;
  item->shared = true;
  item->hasMembers = true;
  item->access = "write";
  return TOwnedRef<TMyItem>(item);
}

// Compares the fields expected to survive caching unchanged. Highlighting and status do not, so
// the calling test checks them itself, along with the members flag and the access.
void ExpectSameItem(const TMyItem& read, const TMyItem& item) {
  EXPECT_EQ(read.id, item.id);
  EXPECT_EQ(read.parentId, item.parentId);
  EXPECT_EQ(read.size, item.size);
  EXPECT_EQ(read.downloadCount, item.downloadCount);
  EXPECT_EQ(read.md5, item.md5);
  EXPECT_EQ(read.previewLink, item.previewLink);
  EXPECT_EQ(read.directLink, item.directLink);
  EXPECT_EQ(read.downloadLink, item.downloadLink);
  EXPECT_EQ(read.name, item.name);
  EXPECT_DOUBLE_EQ(read.date, item.date);
  EXPECT_EQ(read.isFile, item.isFile);
  EXPECT_EQ(read.NeedUpdate, item.NeedUpdate);
  EXPECT_EQ(read.shared, item.shared);
}

using HistoryItemTest = RowsTest;

TEST_F(HistoryItemTest, CachedItemKeepsMembersAndAccessButNotHighlight) {
  const auto item = SampleItem(new TMyItem());
  item->SetStatus(TMyItemStatus::sDeleted);
  ASSERT_TRUE(db->AddItem(tlHistoryItem, item.get()));
  bool isError = false;
  const auto read = db->GetHIInfo(item->id, true, isError);
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(isError);
  ExpectSameItem(*read, *item);
  EXPECT_TRUE(read->hasMembers);
  EXPECT_EQ(read->access, "write");
  EXPECT_FALSE(read->Highlighted);
  // The exact status is not kept: an item stored as sDeleted is read back as sTrashed.
  EXPECT_EQ(read->Status(), TMyItemStatus::sTrashed);

  // The lookup needs both id and kind to match. A miss gives null and also sets the error flag.
  EXPECT_EQ(db->GetHIInfo(item->id, false, isError), nullptr);  // not cached as a folder
  EXPECT_TRUE(isError);
  EXPECT_EQ(db->GetHIInfo(12345, true, isError), nullptr);
  EXPECT_TRUE(isError);
}

TEST_F(HistoryItemTest, ItemsThatNeedTheirDescriptionAgain) {
  TOwnedRef<TMyItem> file(new TMyItem());
  file->id = 1;
  file->NeedUpdate = true;
  TOwnedRef<TMyItem> folder(new TMyItem());
  folder->id = 2;
  folder->isFile = false;
  ASSERT_TRUE(db->AddItem(tlHistoryItem, file.get()));
  ASSERT_TRUE(db->AddItem(tlHistoryItem, folder.get()));
  // The argument is the kind wanted. The folder is stored but does not need an update, so there is
  // nothing to return for folders, while the file is found.
  EXPECT_EQ(db->GetHistoryItem(false), nullptr);
  ASSERT_NE(db->GetHistoryItem(true), nullptr);
  EXPECT_EQ(db->GetHistoryItem(true)->id, 1);

  // Only the flag is rewritten, by id and kind.
  file->NeedUpdate = false;
  file->name = "not written";
  ASSERT_TRUE(db->UpdateItem(tlHistoryItem, file.get(), 0));
  EXPECT_EQ(db->GetHistoryItem(true), nullptr);
  folder->NeedUpdate = true;
  ASSERT_TRUE(db->UpdateItem(tlHistoryItem, folder.get(), 0));
  ASSERT_NE(db->GetHistoryItem(false), nullptr);
  // Both items were stored without a name. The file's name was changed in the object before the
  // update, so two empty names prove that the update left that column alone.
  EXPECT_EQ(Count("SELECT count(*) FROM HistoryItem WHERE HI_Name = ''"), 2);
}

TEST_F(HistoryItemTest, DuplicateKeyReachesTheCaller) {
  const auto item = SampleItem(new TMyItem());
  ASSERT_TRUE(db->AddItem(tlHistoryItem, item.get()));
  // A second row with the same key raises an exception instead of answering false, so callers of
  // AddItem must be ready for both. The first row stays.
  EXPECT_THROW(db->AddItem(tlHistoryItem, item.get()), TDBException);
  EXPECT_EQ(db->GetItemsCount(tlHistoryItem, 0), 1);
}

TEST_F(HistoryItemTest, DeletedByIdAndKind) {
  for (const std::int64_t id : {1, 2, 3}) {
    TOwnedRef<TMyItem> item(new TMyItem());
    item->id = id;
    item->isFile = id != 3;
    ASSERT_TRUE(db->AddItem(tlHistoryItem, item.get()));
  }
  // The kind does not match, so nothing is deleted and the count stays at 3.
  db->DeleteItemById(tlHistoryItem, 3, true, 0);  // 3 is a folder
  EXPECT_EQ(db->GetItemsCount(tlHistoryItem, 0), 3);
  db->DeleteItemById(tlHistoryItem, 3, false, 0);
  EXPECT_EQ(db->GetItemsCount(tlHistoryItem, 0), 2);
  const std::int64_t ids[] = {1, 2};
  db->DeleteItemsByIds(tlHistoryItem, ids, true);
  EXPECT_EQ(db->GetItemsCount(tlHistoryItem, 0), 0);
}

// Builds synced items with history. An entry refers to its item by id, and the folder is known
// through the item's STask row alone, so counts and deletions by folder depend on that row.
class SyncHistoryTest : public RowsTest {
 protected:
  // A synced item of folder `folder` with `entries` history entries.
  void AddItemWithHistory(std::int64_t item, std::int64_t folder, int entries) {
    ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO STask (ST_id, SF_id, ST_isFile) VALUES (" +
                                std::to_string(item) + ", " + std::to_string(folder) + ", -1)"));
    for (int i = 0; i < entries; ++i) {
      TOwnedRef<TSyncHistoryTask> entry(new TSyncHistoryTask());
      entry->id = item;
      // Name and size both encode item and position: the second entry of item 2 is "n201" with
      // size 201. Sizes can therefore stand for entries in comparisons while an item has no more
      // than 100 of them.
      entry->name = "n" + std::to_string(item * 100 + i);
      entry->size = item * 100 + i;
      ASSERT_TRUE(db->AddItem(tlSHistory, entry.get()));
    }
  }
  static std::vector<std::int64_t> Sizes(
      const std::unique_ptr<TMyOwnedList<TSyncHistoryTask>>& list) {
    // Keeps the order of the list, which the paging test relies on. The list must not be null.
    std::vector<std::int64_t> sizes;
    for (const auto* entry : list->List()) sizes.push_back(entry->size);
    return sizes;
  }
};

TEST_F(SyncHistoryTest, EntryKeepsEveryStoredField) {
  TOwnedRef<TSyncHistoryTask> entry(new TSyncHistoryTask());
  entry->id = 7'000'000'000;
  entry->size = 6'000'000'000;
  entry->name = "it's.txt";
  entry->url = "https://h/l";
  entry->directory = "/home/u/Vexil/ä";
  entry->optionalStr = "old name";
  entry->computerName = "PC";
  entry->isFile = false;
  entry->Action = TSyncHistoryTaskAction::shtaRenamedNew;
  entry->Elapsed = 1234;
  entry->TimeFinish = EncodeDateTime(2025, 1, 2, 3, 4, 5);
  ASSERT_TRUE(db->AddItem(tlSHistory, entry.get()));
  // The url has a column of its own; the direct link was not set and is stored as empty text.
  EXPECT_EQ(Count("SELECT count(*) FROM SHistoryTask WHERE HT_DirectLink = ''"), 1);

  // Here the id is that of the item itself: it has no STask row, so it could not be found by way
  // of a folder.
  const auto list = db->GetItems<TSyncHistoryTask>(tlSHistory, entry->id);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 1);
  const TSyncHistoryTask& read = *list->GetItems(0);
  EXPECT_EQ(read.id, entry->id);
  EXPECT_EQ(read.size, entry->size);
  EXPECT_EQ(read.name, entry->name);
  EXPECT_EQ(read.url, entry->url);
  EXPECT_EQ(read.directory, entry->directory);
  EXPECT_EQ(read.optionalStr, entry->optionalStr);
  EXPECT_EQ(read.computerName, entry->computerName);
  EXPECT_FALSE(read.isFile);
  EXPECT_EQ(read.Action, entry->Action);
  EXPECT_EQ(read.Elapsed, 1234);
  EXPECT_DOUBLE_EQ(read.TimeFinish, entry->TimeFinish);
}

TEST_F(SyncHistoryTest, PagesInTheOrderOfAColumn) {
  AddItemWithHistory(1, 50, 35);
  const std::string size = db->GetSHistoryColumn().Size;
  // The two numbers are a start and an exclusive end in the sorted order, not a start and a
  // length. Sizes run from 100 to 134; descending, position 20 is 114 and position 29 is 105,
  // which makes ten rows.
  const auto page = db->GetItems<TSyncHistoryTask>(tlSHistory, 0, 20, 30, size, true);
  ASSERT_NE(page, nullptr);
  std::vector<std::int64_t> expected;
  for (int i = 14; i >= 5; --i) expected.push_back(100 + i);
  EXPECT_EQ(Sizes(page), expected);
  EXPECT_EQ(Sizes(db->GetItems<TSyncHistoryTask>(tlSHistory, 0, 0, 3, size, false)),
            (std::vector<std::int64_t>{100, 101, 102}));
  // With start and end both 0 there is no paging and the whole history comes back.
  EXPECT_EQ(db->GetItems<TSyncHistoryTask>(tlSHistory, 0, 0, 0, size, false)->Count(), 35);
}

TEST_F(SyncHistoryTest, AnOrderThatIsNoColumnRunsNothing) {
  AddItemWithHistory(1, 50, 2);
  // The statement count is compared to show that the bad order is refused before any SQL is sent,
  // not merely that it fails to run.
  const size_t before = SentCount();
  EXPECT_EQ(db->GetSHistory(0, 0, false, "HT_Size; DELETE FROM STask", 0), nullptr);
  EXPECT_EQ(SentCount(), before);
  EXPECT_EQ(Count("SELECT count(*) FROM STask"), 1);
}

TEST_F(SyncHistoryTest, CountsAndDeletionsByFolder) {
  AddItemWithHistory(1, 50, 3);
  AddItemWithHistory(2, 50, 2);
  AddItemWithHistory(3, 60, 4);
  EXPECT_EQ(db->GetItemsCount(tlSHistory, 0), 9);
  // Folder 50 holds items 1 and 2 with 3 and 2 entries, hence 5. Folder 0 stands for all folders,
  // both in counting and in deleting.
  EXPECT_EQ(db->GetItemsCount(tlSHistory, 50), 5);
  EXPECT_EQ(db->GetItemsCount(tlSHistory, 60), 4);
  EXPECT_EQ(db->GetItemsCount(tlSHistory, 70), 0);
  EXPECT_TRUE(db->DeleteItems(tlSHistory, 50, false));
  EXPECT_EQ(db->GetItemsCount(tlSHistory, 0), 4);
  EXPECT_TRUE(db->DeleteItems(tlSHistory, 0, false));
  EXPECT_EQ(db->GetItemsCount(tlSHistory, 0), 0);
  // Entries are neither updated nor deleted one by one.
  TOwnedRef<TMyItem> item(new TMyItem());
  EXPECT_FALSE(db->UpdateItem(tlSHistory, item.get(), 0));
}

}  // namespace
}  // namespace vexil::test
