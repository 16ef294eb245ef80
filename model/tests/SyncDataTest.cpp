// The data objects of synced items, transfer tasks and their byte ranges.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/MyProcCredentials.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/tests/LogTestSupport.h"
#include "model/Segment.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"

namespace vexil {
namespace {

using ::testing::ElementsAre;

// Answers every text as "group.key", so a test sees which text was chosen.
class KeyTexts : public ITextTable {
 public:
  // Installs itself as the global text table, and the destructor takes it out again, so only one
  // such object should live at a time.
  KeyTexts() { SetTextTable(this); }
  ~KeyTexts() override { SetTextTable(nullptr); }
  std::string Text(std::string_view group, std::string_view key) const override {
    return std::string(group) + "." + std::string(key);
  }
};

// Records what a save asked of the database.
class RecordingStore : public ISyncTaskStore {
 public:
  RecordingStore() {
    // Not owned: the aliasing pointer only lends this store to each save.
    SetSyncTaskStoreGetter(
        [this] { return std::shared_ptr<ISyncTaskStore>(std::shared_ptr<void>(), this); });
  }
  // The getter's lambda holds a bare pointer to this store, so it must be removed before the store
  // is gone.
  ~RecordingStore() override { SetSyncTaskStoreGetter(nullptr); }

  bool AddSTask(const TSyncTask& t) override { return Note("add " + std::to_string(t.id)); }
  bool UpdateSTask(const TSyncTask& t, std::int64_t OldId) override {
    return Note("update " + std::to_string(t.id) + " key " + std::to_string(OldId));
  }
  // The columns are recorded as the bit value of their set, which lets a test compare them with a
  // set it builds itself.
  bool UpdateSTaskEx(const TSyncTask& t, TSTPSet params, std::int64_t OldId) override {
    return Note("columns " + std::to_string(params.Bits()) + " of " + std::to_string(t.id) +
                " key " + std::to_string(OldId));
  }
  bool DeleteSTask(std::int64_t Id, bool IsFile) override {
    return Note("delete " + std::to_string(Id) + (IsFile ? " file" : " folder"));
  }
  // Stands behind all four store calls. A requested failure is thrown before the call is recorded,
  // so a failed save leaves no trace in calls: failWith 1 raises a database error, 2 an error of
  // another kind.
  bool Note(const std::string& call) {
    if (failWith == 1) throw TDBException("constraint failed");
    if (failWith == 2) throw TMyException("disk gone");
    calls.push_back(call);
    return true;
  }

  std::vector<std::string> calls;
  int failWith = 0;
};

class SyncDataTest : public test::LogTest {
 protected:
  // Saving needs a signed-in user; without this, Save would write nothing and the recorded calls
  // would stay empty.
  SyncDataTest() { desktop->FLoggedIn = true; }

  TOwnedRef<TSyncTask> Item(std::int64_t id) {
    TOwnedRef<TSyncTask> task(new TSyncTask);
    task->id = id;
    return task;
  }

  // These two members install the global text table and store getter when built and remove them
  // when destroyed, so each test begins with an empty call list.
  KeyTexts texts;
  RecordingStore store;
};

TEST_F(SyncDataTest, NewObjectsCarryTheirDefaults) {
  TOwnedRef<TSyncTask> item(new TSyncTask);
  EXPECT_EQ(item->Status, TSyncTaskStatus::stsNew);
  EXPECT_EQ(item->Action, TSyncTaskAction::staNone);
  EXPECT_EQ(item->stopType, TSyncStopType::sstNone);
  EXPECT_EQ(item->ErrorType(), TSyncErrorType::setNone);
  EXPECT_EQ(item->DTask_id, 0);
  EXPECT_EQ(item->size, -1);  // an online item's size is unknown until given
  EXPECT_TRUE(item->isFile);

  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  EXPECT_EQ(task->Status, TDownloadTaskStatus::dtsStoped);
  EXPECT_EQ(task->subLevel, -1);
  EXPECT_EQ(task->UrlType, TUrlType::utNone);
  EXPECT_TRUE(task->fromCorvane);
  EXPECT_TRUE(task->isFile);
  // SegmentsOK is a pointer that starts out null, while SegmentsNO is a list that exists from the
  // start, so only the first needs a null check.
  EXPECT_EQ(task->SegmentsOK, nullptr);
  EXPECT_EQ(task->SegmentsNO.Count(), 0);
}

TEST_F(SyncDataTest, ErrorTextComesFromStopTypeThenErrorType) {
  struct Case {
    TSyncStopType stop;
    TSyncErrorType error;
    std::string text;
  };
  // The stop type is looked at first, and sstNone and sstError pass the choice on to the error
  // type. In the first row the manual stop therefore hides the file size limit, while the sstError
  // row shows the text of its error type.
  const std::vector<Case> cases = {
      {TSyncStopType::sstManually, TSyncErrorType::setFileSizeLimit, "Infos.manuallyByUser"},
      {TSyncStopType::sstParent, TSyncErrorType::setNone, "Infos.syncParentFolderNotSync"},
      {TSyncStopType::sstPermission, TSyncErrorType::setNone, "Errors.hasntFolderPermission"},
      {TSyncStopType::sstEmptyFile, TSyncErrorType::setNone, "Errors.fileEmpty"},
      {TSyncStopType::sstError, TSyncErrorType::setAccountFreeSpace, "Errors.spaceNotEnoughOnSite"},
      {TSyncStopType::sstNone, TSyncErrorType::setLocalFreeSpace, "Errors.spaceNotEnough"},
      {TSyncStopType::sstNone, TSyncErrorType::setFileSizeLimit, "Errors.uploadFileLarge"},
      {TSyncStopType::sstNone, TSyncErrorType::setFilesCountLimit, "Errors.limitExceeded"},
      {TSyncStopType::sstNone, TSyncErrorType::setFoldersCountLimit, "Errors.foldersLimitExceeded"},
      {TSyncStopType::sstNone, TSyncErrorType::setParentNotFound,
       "Errors.parentFolderNotFoundInList"},
      {TSyncStopType::sstNone, TSyncErrorType::setOther, ""},
      {TSyncStopType::sstShortcut, TSyncErrorType::setNone, ""},
  };
  for (const Case& c : cases) {
    // A new item for each row keeps the error type and text of one case from reaching the next.
    auto item = Item(7);
    item->stopType = c.stop;
    item->SetErrorType(c.error);
    EXPECT_EQ(item->GetErrorText(), c.text) << static_cast<int>(c.stop);
  }
}

// Reading the text keeps nothing: a later stop reason shows its own text.
TEST_F(SyncDataTest, ReadingTheErrorTextChangesNothing) {
  auto item = Item(7);
  item->stopType = TSyncStopType::sstEmptyFile;
  EXPECT_EQ(item->GetErrorText(), "Errors.fileEmpty");
  // Had the first read stored its text in the item, the next one would still answer
  // Errors.fileEmpty.
  item->stopType = TSyncStopType::sstPermission;
  EXPECT_EQ(item->GetErrorText(), "Errors.hasntFolderPermission");
  item->stopType = TSyncStopType::sstNone;
  EXPECT_EQ(item->GetErrorText(), "");
}

TEST_F(SyncDataTest, DownloadLimitTextNamesTheOwnedSizeLimit) {
  // The limit comes from a global reader, fixed here at 2048 bytes. The text is fetched into a
  // local before the reader is removed, because the limit is looked up while the text is built.
  SetOwnedSizeLimitReader([] { return std::int64_t{2048}; });
  auto item = Item(7);
  item->SetErrorType(TSyncErrorType::setDownloadFileSizeLimit);
  const std::string text = item->GetErrorText();
  SetOwnedSizeLimitReader(nullptr);
  // Searching backwards from position 0 can only match at the start, so this checks the beginning
  // of the text. The limit and the closing part are looked for separately, which leaves the
  // wording between them free.
  EXPECT_EQ(text.rfind("Errors.downloadOwnBigFiles1 ", 0), 0u) << text;
  EXPECT_NE(text.find(" Errors.downloadBigFiles2"), std::string::npos) << text;
  EXPECT_NE(text.find(TMyProc::BytesToText(2048)), std::string::npos) << text;
}

TEST_F(SyncDataTest, ErrorTypeChangeClearsTextAndSavesOnlyTheType) {
  auto item = Item(7);
  item->SetErrorText("boom");
  // Although the type changes from setNone, setOther neither clears the text nor writes to the
  // store.
  item->SetErrorType(TSyncErrorType::setOther);  // a generic error keeps its text
  EXPECT_EQ(item->GetErrorText(), "boom");
  EXPECT_TRUE(store.calls.empty());

  // A specific error drops the stored "boom", so the text is again derived from the type. The
  // change is written at once, and only its own column.
  item->SetErrorType(TSyncErrorType::setParentNotFound);
  const TSTPSet typeOnly{TSyncTaskParam::stpErrorType};
  // In the recorded call, 7 is the item's id and the key 0 is the old id passed on when the caller
  // gives none.
  EXPECT_THAT(store.calls,
              ElementsAre("columns " + std::to_string(typeOnly.Bits()) + " of 7 key 0"));
  EXPECT_EQ(item->GetErrorText(), "Errors.parentFolderNotFoundInList");

  item->SetErrorType(TSyncErrorType::setParentNotFound);  // unchanged: no second save
  EXPECT_EQ(store.calls.size(), 1u);
}

TEST_F(SyncDataTest, SaveChoosesTheRowOperation) {
  auto noId = Item(0);
  // An item with id 0 has no row to write: Save answers true without asking the store, which is
  // why the first recorded call below is the one for -5.
  EXPECT_TRUE(noId->Save({}, true));

  auto item = Item(-5);
  item->isFile = false;
  // The flag true adds a row. With false, a set of columns updates just those, and an empty set
  // updates the whole row; the third argument reaches the store as the old id.
  EXPECT_TRUE(item->Save({}, true));
  EXPECT_TRUE(item->Save({TSyncTaskParam::stpName}, false, 9));
  EXPECT_TRUE(item->Save({}, false, 9));
  // The deleted status overrides both other arguments: the row is deleted even though columns are
  // named and the flag asks for an add.
  item->Status = TSyncTaskStatus::stsDeleted;
  EXPECT_TRUE(item->Save({TSyncTaskParam::stpName}, true));
  const TSTPSet name{TSyncTaskParam::stpName};
  EXPECT_THAT(store.calls,
              ElementsAre("add -5", "columns " + std::to_string(name.Bits()) + " of -5 key 9",
                          "update -5 key 9", "delete -5 folder"));
}

TEST_F(SyncDataTest, SaveRaisesDatabaseErrorsAndAnswersFalseOnOthers) {
  auto item = Item(3);
  store.failWith = 1;
  // Database errors pass through to the caller, while other errors become a false answer, so code
  // that calls Save has to handle both.
  EXPECT_THROW(item->Save({}, true), TDBException);
  store.failWith = 2;
  EXPECT_FALSE(item->Save({}, true));
  // The store works again here, so the false answer can only come from the missing login, and the
  // empty call list shows that the store was not asked.
  store.failWith = 0;
  desktop->FLoggedIn = false;  // nobody signed in: nothing is written
  EXPECT_FALSE(item->Save({}, true));
  EXPECT_TRUE(store.calls.empty());
}

TEST_F(SyncDataTest, CopiesTakeWhatTheirRulesName) {
  auto item = Item(11);
  item->name = "a'b.txt";
  item->directory = "/s/d";
  item->SFolder_id = 4;
  item->DTask_id = -3;
  // Set to a value other than its default so that the copy's 0 below proves the count is left out
  // of a clone.
  item->ReanalyzeCount = 1;
  item->SetErrorText("x");
  item->SetStatus(TMyItemStatus::sDeleted);
  // Clone hands over a new object that the caller owns.
  TOwnedRef<TSyncTask> copy(item->Clone());
  EXPECT_EQ(copy->name, "a'b.txt");
  EXPECT_EQ(copy->directory, "/s/d");
  EXPECT_EQ(copy->SFolder_id, 4);
  EXPECT_EQ(copy->DTask_id, -3);
  EXPECT_EQ(copy->GetErrorText(), "x");
  EXPECT_EQ(copy->ReanalyzeCount, 0);
  // The qualified name is needed because TSyncTask has a field called Status, which hides the base
  // class method. The field holds the sync state, the method the online status.
  EXPECT_EQ(copy->TMyItem::Status(), TMyItemStatus::sTrashed);  // deleted is kept as trashed
}

TEST_F(SyncDataTest, TransferTaskTakesAnOnlineItem) {
  TOwnedRef<TSyncTask> online(new TSyncTask);
  // Cut to 32 bits, this id would become 1 and the parent id below 2, so a narrowing anywhere in
  // the copy shows up. The size of 5,000,000,000 also lies above the 32-bit limit of
  // 4,294,967,295.
  online->id = 0x100000001LL;  // beyond 32 bits
  online->parentId = 0x200000002LL;
  online->name = "ü.bin";
  online->directLink = "http://h/d";
  online->size = 5'000'000'000LL;
  online->isFile = false;
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  // The transfer task stores some facts under other names: parentId becomes parentID, size becomes
  // FileSize and directLink becomes URL.
  task->GetFromMyItem(*online);
  EXPECT_EQ(task->id, 0x100000001LL);
  EXPECT_EQ(task->parentID, 0x200000002LL);
  EXPECT_EQ(task->FileSize, 5'000'000'000LL);
  EXPECT_EQ(task->URL, "http://h/d");
  EXPECT_FALSE(task->isFile);
  EXPECT_TRUE(task->CheckDuplicated(TProcessType::ptSync));
}

TEST_F(SyncDataTest, ShortcutIsANameEndingInLnkInAnyCase) {
  // The dot belongs to the ending, so a bare "lnk" is no shortcut, and the ending must come last,
  // which rules out "a.lnk.txt".
  for (const auto& [name, shortcut] : std::vector<std::pair<std::string, bool>>{
           {"a.lnk", true}, {"B.LNK", true}, {"a.lnk.txt", false}, {"lnk", false}, {"", false}}) {
    auto item = Item(1);
    item->name = name;
    EXPECT_EQ(item->IsShortcut(), shortcut) << name;
  }
}

TEST(SegmentTest, PartFileNameIsTaskIdAndDigestOfTheRange) {
  TSegment segment;
  segment.DTask_Id = 123;
  segment.Finish = 999;
  // The name is the task id followed by the MD5 text of "id_start-finish", here "123_0-999".
  EXPECT_EQ(segment.GetFileName(false), "123" + TMyProc::GetStringMD5("123_0-999"));
  // With false the start counts as 0 even after Start has moved, so the name stays the same. With
  // true the current Start goes into the digest, which gives another name; a start beyond the
  // finish is used as it is.
  segment.Start = 1000;
  EXPECT_EQ(segment.GetFileName(false), "123" + TMyProc::GetStringMD5("123_0-999"));
  EXPECT_EQ(segment.GetFileName(true), "123" + TMyProc::GetStringMD5("123_1000-999"));
}

TEST(EnumSetTest, MembersAreBitsByOrdinal) {
  TDTSSet statuses{TDownloadTaskStatus::dtsError, TDownloadTaskStatus::dtsStoped};
  // The two members have the ordinals 1 and 4, so the value is 2 + 16 = 18. Reordering the enum
  // would change such values.
  EXPECT_EQ(statuses.Bits(), (1u << 1) | (1u << 4));
  EXPECT_TRUE(statuses.Contains(TDownloadTaskStatus::dtsStoped));
  EXPECT_FALSE(statuses.Contains(TDownloadTaskStatus::dtsReady));
  // Exclude must return the set itself, not a copy, or the second call in the chain would leave
  // its member in statuses.
  statuses.Exclude(TDownloadTaskStatus::dtsError).Exclude(TDownloadTaskStatus::dtsStoped);
  EXPECT_TRUE(statuses.Empty());
  EXPECT_TRUE(TDTPSet{TDownloadTaskParam::dtpUploadId}.Contains(TDownloadTaskParam::dtpUploadId));
}

}  // namespace
}  // namespace vexil
