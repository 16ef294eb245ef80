/*
 * Follows the service's replies from raw SOAP values to typed structures, from those to the
 * program's objects, and on into the local database. The converters treat bad entries differently:
 * item and resume lists are refused as a whole, whereas history and stored items skip what they
 * cannot use. The first tests work on values alone; those on StoringConvertersTest write to a
 * database created anew by the fixture and read the rows back. A history page is also checked for
 * its transaction, by counting commits.
 */
#include "serverapi/ResponseConverters.h"

#include <limits>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "database/tests/DBTestSupport.h"
#include "foundation/FileTypes.h"
#include "serverapi/SoapErrors.h"

namespace vexil {
namespace {

// Parent and size get fixed values other than zero, so that a test can tell copied members from
// defaults.
accountItem Item(std::int64_t id, const std::string& name, bool directory = false) {
  accountItem item;
  item.id = id;
  item.name = name;
  item.directory = directory;
  item.parentId = 7;
  item.size = 42;
  return item;
}

TEST(ConvertToMyItemTest, MapsTheServersView) {
  TFileTypesList types;
  // The converter finds file types through this global pointer. It points to a local here and has
  // to be cleared before the local goes away.
  FileTypesList = &types;
  accountItem file = Item(5, "Photo.JPG");
  file.md5 = "ABCDEF0123";
  file.date = TXSDateTime(std::chrono::milliseconds(86400000));  // 1970-01-02 UTC
  file.downloadLink = "http://h/download/5";
  file.smallImageLink = "http://h/preview/5";
  file.shared = true;
  file.downloadCount = 3;
  file.removed = true;
  const TOwnedRef<TMyItem> item = ConvertToMyItem(&file);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->isFile);
  // The hash is stored in lower case, whatever the server sent.
  EXPECT_EQ(item->md5, "abcdef0123");
  // Dates become day numbers in which 1970-01-01 is 25569. The 86400000 ms above are one day,
  // which gives 25570.
  EXPECT_DOUBLE_EQ(item->date, 25570.0);
  EXPECT_EQ(item->previewLink, "http://h/preview/5");
  EXPECT_EQ(item->downloadLink, "http://h/download/5");
  EXPECT_EQ(item->parentId, 7);
  EXPECT_EQ(item->size, 42);
  EXPECT_EQ(item->downloadCount, 3);
  EXPECT_TRUE(item->shared);
  EXPECT_TRUE(item->Removed());
  // The extension is matched without regard to case, so "Photo.JPG" gets the type of ".jpg".
  EXPECT_EQ(item->fileType, types.GetTypeByExt(".jpg"));

  // A folder gets no file type, even when its name ends like a file's.
  const accountItem folder = Item(6, "Docs.pdf", true);
  const TOwnedRef<TMyItem> dir = ConvertToMyItem(&folder);
  ASSERT_TRUE(dir);
  EXPECT_FALSE(dir->isFile);
  EXPECT_EQ(dir->fileType, nullptr);
  FileTypesList = nullptr;

  // A negative id is refused, just like a null pointer.
  const accountItem negative = Item(-1, "x");
  EXPECT_FALSE(ConvertToMyItem(&negative));
  EXPECT_FALSE(ConvertToMyItem(nullptr));
}

// One unusable entry, with a negative id or nil, voids the whole list, so a caller never takes a
// partial folder for a complete one. A nil array is different: it stands for an empty folder.
TEST(ResponseToMyItemsTest, AllOrNothing) {
  const auto list = ResponseToMyItems(
      std::vector<std::optional<accountItem>>{Item(1, "a"), Item(2, "b", true), Item(3, "c")});
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->GetItems(1)->name, "b");
  EXPECT_FALSE(ResponseToMyItems(
      std::vector<std::optional<accountItem>>{Item(1, "a"), Item(-2, "temp"), Item(3, "c")}));
  EXPECT_FALSE(
      ResponseToMyItems(std::vector<std::optional<accountItem>>{Item(1, "a"), std::nullopt}));
  const auto none = ResponseToMyItems(std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Count(), 0);
}

// Builds a history entry that differs by its id and its file or folder id; the remaining values
// are fixed, with the date and source folder left nil.
dirHistoryDTO Event(std::int64_t id, std::optional<std::int64_t> fileId,
                    std::optional<std::int64_t> dirId) {
  return {.compId = "desk",
          .date = std::nullopt,
          .dirId = dirId,
          .fileId = fileId,
          .id = id,
          .operation = 3,
          .parentDirId = 9,
          .sourceDirId = std::nullopt,
          .sourceFileId = 11};
}

// An id of 0 counts as absent, the same as nil. Of the five entries, events 2 and 3 name a file or
// a folder and remain; the others are skipped without spoiling the list.
TEST(ResponseToMyHistoryTest, FileOrFolderEntriesOnly) {
  const auto list = ResponseToMyHistory(std::vector<std::optional<dirHistoryDTO>>{
      Event(1, 0, 0), Event(2, 5, 6), Event(3, std::nullopt, 8), std::nullopt,
      Event(4, std::nullopt, std::nullopt)});
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Count(), 2);
  const TSiteHistoryTask* both = list->GetItems(0);
  EXPECT_EQ(both->ID, 2);
  EXPECT_TRUE(both->IsFile);  // a file id wins over a folder id
  EXPECT_EQ(both->fileID, 5);
  EXPECT_EQ(both->Operation, TSiteHistoryTaskOperation::shtoNew);
  EXPECT_EQ(both->parentDirId, 9);
  EXPECT_EQ(both->sourceFileId, 11);
  // The nil source folder arrives as 0.
  EXPECT_EQ(both->sourceDirId, 0);
  EXPECT_EQ(both->computerName, "desk");
  const TSiteHistoryTask* folder = list->GetItems(1);
  EXPECT_FALSE(folder->IsFile);
  EXPECT_EQ(folder->fileID, 8);
  // A nil history gives no list at all, unlike a nil item list, which gives an empty one.
  EXPECT_FALSE(ResponseToMyHistory(std::nullopt));
}

// Finish is start + length - 1: 1048576 bytes from 0 end at 1048575, and 10 bytes from 2097152 end
// at 2097161. The number passed as second argument is put on the ranges as their task id.
TEST(ConvertResumeToMyListTest, LastByteInclusive) {
  const auto list = ConvertResumeToMyList(
      std::vector<std::optional<resumableEntity>>{resumableEntity{1048576, 0},
                                                  resumableEntity{10, 2097152}},
      77);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetItems(0)->Start, 0);
  EXPECT_EQ(list->GetItems(0)->Finish, 1048575);
  EXPECT_EQ(list->GetItems(1)->Finish, 2097161);
  EXPECT_EQ(list->GetItems(1)->DTask_Id, 77);
}

// A range needs a start of at least 0, a length of at least 1 and its last byte inside the file.
// For 100 bytes, 99+1 still fits and 100+1 does not. An unknown size lifts the upper limit, but a
// sum beyond 64 bits is refused in either case.
TEST(ConvertResumeToMyListTest, ARangeOutsideTheFileMakesTheReplyInvalid) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t start, length, fileSize;
    bool valid;
  } cases[] = {
      {0, 100, 100, true},
      {99, 1, 100, true},
      {0, 1, kUnknownFileSize, true},
      {0, 101, 100, false},
      {100, 1, 100, false},
      {-1, 10, 100, false},
      {10, -5, 100, false},
      {10, 0, 100, false},
      {kMax, 2, kUnknownFileSize, false},
      {2, kMax, kUnknownFileSize, false},
      {kMax - 1, kMax, kMax, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.length));
    // resumableEntity is {length, start}; the good range first shows that
    // one bad range spoils the whole reply.
    const auto list = ConvertResumeToMyList(
        std::vector<std::optional<resumableEntity>>{resumableEntity{1, 0},
                                                    resumableEntity{c.length, c.start}},
        5, c.fileSize);
    EXPECT_EQ(list != nullptr, c.valid);
    if (list) {
      // Computed for accepted ranges alone, so the sum cannot overflow here.
      EXPECT_EQ(list->GetItems(1)->Finish, c.start + c.length - 1);
    }
  }
}

TEST(ConvertToMyFileUploadInfoTest, NeedsAFileAndAnAddress) {
  fileUploadInfo reply;
  reply.fileId = 12;
  reply.freeSpace = 1000;
  reply.maxFileSize = 99;
  reply.message = "ok";
  reply.uploadUrl = "https://up.example/upload";
  const auto info = ConvertToMyFileUploadInfo(&reply);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fileId, 12);
  EXPECT_EQ(info->freeSpace, 1000);
  // The limit of 99 in the reply is not taken over; the result stays at 0.
  EXPECT_EQ(info->maxFileSize, 0);
  EXPECT_EQ(info->message_, "ok");
  EXPECT_EQ(info->uploadUrl, "https://up.example/upload");
  reply.uploadUrl = "";
  EXPECT_FALSE(ConvertToMyFileUploadInfo(&reply));
  // Restores an address, so that the refusal below is due to the file id of 0 alone.
  reply.uploadUrl = "u";
  reply.fileId = 0;
  EXPECT_FALSE(ConvertToMyFileUploadInfo(&reply));
}

TEST(ResponseToMyDescrTest, NilForNoTexts) {
  EXPECT_FALSE(ResponseToMyDescr(std::nullopt));
  EXPECT_FALSE(ResponseToMyDescr(stringArray{}));
  const auto texts = ResponseToMyDescr(stringArray{"delete", "rename"});
  ASSERT_TRUE(texts);
  EXPECT_EQ(*texts, (std::vector<std::string>{"delete", "rename"}));
}

// A nil object gives an empty result, but an object without a required member throws, and the
// message names the operation, the member and the type.
TEST(ReplyValuesTest, MissingMemberIsAnUnreadableReply) {
  TSoapValue complete = ToValue(Item(1, "a"));
  EXPECT_TRUE(ReplyObject<accountItem>(complete, "getRoot"));
  EXPECT_FALSE(ReplyObject<accountItem>(TSoapValue{}, "getRoot"));
  // The optional members may be left out; "id" may not.
  TSoapValue lacking = complete;
  // Members are addressed by position, so the index depends on the order in which ToValue writes
  // them. A nil value counts as a missing member.
  auto& members = std::get<TSoapObject>(lacking.data).members;
  members[5] = TSoapValue{};  // id
  try {
    ReplyObject<accountItem>(lacking, "getRoot");
    FAIL() << "no error";
  } catch (const TSoapParseError& e) {
    EXPECT_STREQ(e.what(), "The reply of getRoot lacks the member id of accountItem");
  }
  // The incomplete item comes last and still makes the whole array throw. Once it is removed, the
  // nil item remains as an empty entry in its place.
  TSoapValue array{TSoapArray{{complete, TSoapValue{}, lacking}}};
  EXPECT_THROW(ReplyItems<accountItem>(array, "getItems"), TSoapParseError);
  std::get<TSoapArray>(array.data).items.pop_back();
  const auto items = ReplyItems<accountItem>(array, "getItems");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_TRUE((*items)[0]);
  EXPECT_FALSE((*items)[1]);
}

class StoringConvertersTest : public test::DBTest {
 protected:
  StoringConvertersTest() { db->CreateDB(); }
};

// The last argument says whether the items are files or folders. Rows are replaced one by one by
// id: item 1 gets its new name, and item 2 stays although the second reply does not mention it.
TEST_F(StoringConvertersTest, ResponseToBaseReplacesTheKindsRowsAndSkipsUnusable) {
  ResponseToBase(*db, std::vector<std::optional<accountItem>>{Item(1, "old"), Item(2, "two")},
                 true);
  ResponseToBase(*db, std::vector<std::optional<accountItem>>{Item(100, "dir", true)}, false);
  ResponseToBase(
      *db, std::vector<std::optional<accountItem>>{Item(1, "new"), Item(-5, "temp"), std::nullopt},
      true);
  bool isError = false;
  EXPECT_EQ(db->GetHIInfo(1, true, isError)->name, "new");
  EXPECT_EQ(db->GetHIInfo(2, true, isError)->name, "two");
  EXPECT_EQ(db->GetHIInfo(100, false, isError)->name, "dir");  // the other kind stays
  EXPECT_FALSE(db->GetHIInfo(-5, true, isError));
}

// The result counts stored events, not received ones: the event with both ids at 0 is skipped, so
// three give 2.
TEST_F(StoringConvertersTest, HistoryIsStoredAsSiteTasksAndCounted) {
  EXPECT_EQ(
      ResponseToMyHistory(
          *db, std::vector<std::optional<dirHistoryDTO>>{Event(1, 5, std::nullopt), Event(2, 0, 0),
                                                         Event(3, std::nullopt, 8)}),
      2);
  EXPECT_EQ(db->SHTCount(""), 2);
  // Looks up by the file's id, 5, and not by the event's own id, which is 1.
  const auto events = db->GetSHTById(5);
  ASSERT_TRUE(events);
  ASSERT_EQ(events->Count(), 1);
  EXPECT_EQ(events->GetItems(0)->ID, 1);
  EXPECT_EQ(events->GetItems(0)->computerName, "desk");
  EXPECT_EQ(ResponseToMyHistory(*db, std::nullopt), 0);
}

// A page of the service's history is stored with one commit of sync.db, not
// one per event; a refused event ends the page: the events before it stay,
// none after it is stored, and the answer is 0.
TEST_F(StoringConvertersTest, AHistoryPageCommitsOnceAndKeepsTheEventsBeforeARefusedOne) {
  sqlite3* handle = db->GetConnection(TTableList::tlSiteTask)->Handle();
  ASSERT_NE(handle, nullptr);
  int commits = 0;
  // SQLite calls the hook at each commit on this connection. The lambda captures nothing, as a C
  // function pointer is needed, and gets the counter through the void pointer. Returning 0 lets
  // the commit go ahead.
  sqlite3_commit_hook(
      handle,
      [](void* count) {
        ++*static_cast<int*>(count);
        return 0;
      },
      &commits);
  const auto page = [](int first, int last) {
    std::vector<std::optional<dirHistoryDTO>> events;
    // The file id is the event id plus 100, so event 23 can be looked up as file 123.
    for (int id = first; id <= last; ++id) events.push_back(Event(id, 100 + id, std::nullopt));
    return events;
  };
  const auto storedFor = [&](std::int64_t fileId) {
    const auto events = db->GetSHTById(fileId);
    // A null result counts as no rows.
    return events ? events->Count() : 0;
  };

  EXPECT_EQ(ResponseToMyHistory(*db, page(1, 20)), 20);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(db->SHTCount(""), 20);

  // Refuses event 23, the third of the page 21 to 25. ABORT undoes the failing insert but leaves
  // the transaction open, so events 21 and 22 can still be committed.
  RawExec(SyncDb(),
          "CREATE TRIGGER refuse BEFORE INSERT ON SiteTask WHEN NEW.SiteTask_ID = 23 "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // Starts again from zero, so that the page below is counted by itself.
  commits = 0;
  EXPECT_EQ(ResponseToMyHistory(*db, page(21, 25)), 0);
  EXPECT_EQ(commits, 1);
  // 20 rows from the first page and 2 from the second.
  EXPECT_EQ(db->SHTCount(""), 22);
  EXPECT_EQ(storedFor(122), 1);
  EXPECT_EQ(storedFor(123), 0);
  EXPECT_EQ(storedFor(124), 0);
  // The hook points to a local counter and the connection outlives this test body, so it is
  // removed here.
  sqlite3_commit_hook(handle, nullptr, nullptr);
}

}  // namespace
}  // namespace vexil
