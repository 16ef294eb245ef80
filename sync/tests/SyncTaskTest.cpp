// The synced item over a real sync.db: what a save writes, how an item takes
// its server id, its parent and links, and its transfer task.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "database/ItemTransaction.h"
#include "model/TransferRow.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/CaseNames.h"

namespace vexil::test {
namespace {

using P = TSyncTaskParam;
using S = TSyncTaskStatus;
namespace fs = std::filesystem;

// The tests store rows through the fixture's Folder and File, act on the in-memory item, then
// usually fetch the row again with Read, so an expectation on a fresh copy proves that the
// database changed and not just the object. Read needs the kind as well as the id: pass true for a
// file, nothing for a folder. Negative ids mark items or upload tasks that exist only locally. The
// SetId cases reuse this fixture with parameters.
class SyncTaskTest : public SyncedItemTest {};

TEST_F(SyncTaskTest, AnItemWithoutIdIsNeverWritten) {
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->name = "nothing.txt";
  // An empty prefix matches every recorded statement and Sent clears its record, so this drops
  // what the fixture's setup sent. Without it the final check would see those older statements.
  Sent("");
  EXPECT_TRUE(item->Save({}, true));
  EXPECT_TRUE(item->Save({P::stpName}));
  EXPECT_THAT(Sent(""), ::testing::IsEmpty());
}

TEST_F(SyncTaskTest, ADeletedItemLosesItsRowWhateverTheColumns) {
  auto file = File(5, kRootId, "a.txt");
  file->Status = S::stsDeleted;
  // The column list doesn't name the status; the item's Status alone turns the save into a delete.
  EXPECT_TRUE(file->Save({P::stpName, P::stpSize}));
  EXPECT_FALSE(Read(5, true));
  EXPECT_TRUE(Read(kRootId)) << "the other kind and other ids stay";
}

TEST_F(SyncTaskTest, TwoCopiesOfOneRowChangingOtherColumnsBothSurvive) {
  File(5, kRootId, "a.txt");
  auto first = Read(5, true);
  // Both copies are read before either saves, so this one still holds the old md5. If Save wrote
  // more than the columns it is given, saving retry would put that old md5 back.
  auto second = Read(5, true);
  first->md5 = "0cc175b9c0f1b6a831c399e269772661";
  second->retry = 2;
  ASSERT_TRUE(first->Save({P::stpMD5}));
  ASSERT_TRUE(second->Save({P::stpRetry}));
  auto row = Read(5, true);
  EXPECT_EQ(row->md5, "0cc175b9c0f1b6a831c399e269772661");
  EXPECT_EQ(row->retry, 2);
}

TEST_F(SyncTaskTest, ASaveWhileTheApplicationStopsAnswersFalseSilently) {
  auto file = File(5, kRootId, "a.txt");
  file->size = 77;
  desktop->stopProcess = true;
  EXPECT_FALSE(file->Save({P::stpSize}));
  desktop->stopProcess = false;
  // The object holds 77, but the row keeps the -1 it was first stored with.
  EXPECT_EQ(Read(5, true)->size, -1);
  EXPECT_FALSE(Contains(LogUpToNow(), "TSyncTask.Save"));
}

// A folder known only locally (temporary id) gets the id the server gave.
struct SetIdCase {
  const char* what;
  const char* existingName;  // a row of the new id already at this name, or nullptr
  bool oldRowGoes;           // the temporary row is deleted instead of renumbered
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SetIdCase; otherwise failures print the raw bytes of the parameter.
void PrintTo(const SetIdCase& c, std::ostream* os) {
  *os << c.what;
}

class SetIdTest : public SyncTaskTest, public ::testing::WithParamInterface<SetIdCase> {};

TEST_P(SetIdTest, ChildrenFollowAndAKnownRowAtThePlaceWins) {
  const SetIdCase& c = GetParam();
  auto folder = Folder(-7, kRootId, "Photos", S::stsNew);
  auto child = File(-8, -7, "a.jpg", S::stsNew);
  // GiveTask copies the child's parentId, so the task starts with parentID -7 and must be
  // renumbered to 70 along with the child's row.
  GiveTask(*child, -9);
  if (c.existingName != nullptr) Folder(70, kRootId, c.existingName);
  SetId(*folder, 70);
  EXPECT_EQ(folder->id, 70);
  EXPECT_EQ(Read(-8, true)->parentId, 70) << c.what;
  EXPECT_EQ(db->GetDTaskById(-9, true)->parentID, 70) << c.what;
  EXPECT_FALSE(Read(-7)) << c.what;
  ASSERT_TRUE(Read(70));
  // The status shows which row survived: the temporary one was stored as stsNew, the one already
  // at id 70 with the default stsSynced.
  EXPECT_EQ(Read(70)->Status, c.oldRowGoes ? S::stsSynced : S::stsNew) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SetIdTest,
                         ::testing::Values(SetIdCase{"no row of the new id", nullptr, false},
                                           SetIdCase{"the server's row at the same place", "Photos",
                                                     true}),
                         CaseNamed());

TEST_F(SyncTaskTest, ANewIdTakenByAnotherFolderRollsTheWholeChangeBack) {
  // "photos" is another folder than "Photos": its row keeps the new id, and
  // renumbering onto it breaks the table's key.
  auto folder = Folder(-7, kRootId, "Photos", S::stsNew);
  File(-8, -7, "a.jpg", S::stsNew);
  Folder(70, kRootId, "photos");
  auto other = File(6, kRootId, "b.txt");
  db->BeginTransaction("TTest.Outer", TTableList::tlConfig, TSQLBeginTransactionType::btImmediate);
  // An unrelated change made inside the outer transaction. It serves as the probe: if only SetId's
  // own work were undone, item 6 would not be back at stsSynced.
  SetUpdated(*other, false, false);
  EXPECT_THROW(SetId(*folder, 70), TDBException);
  db->CancelTransaction(TTableList::tlConfig);
  // The object must fall back too, or it would go on naming id 70, which belongs to the other
  // folder.
  EXPECT_EQ(folder->id, -7);
  EXPECT_TRUE(Read(-7));
  EXPECT_EQ(Read(-8, true)->parentId, -7);
  EXPECT_EQ(Read(70)->name, "photos");
  EXPECT_EQ(StatusOf(6, true), S::stsSynced) << "the enclosing transaction rolled back whole";
}

TEST_F(SyncTaskTest, AFileAlwaysGetsItsKeyRewritten) {
  Folder(70, kRootId, "a.txt");  // a folder of that id and name: another kind
  auto file = File(-8, kRootId, "a.txt", S::stsNew);
  SetId(*file, 70);
  // Id 70 with the same name exists, but as a folder, so it doesn't count as the file's known row.
  // The file moves from -8 to 70 and both kinds then share the number.
  EXPECT_FALSE(Read(-8, true));
  EXPECT_TRUE(Read(70, true));
  EXPECT_TRUE(Read(70, false));
}

TEST_F(SyncTaskTest, ParentByIdSharedWithMeOrNone) {
  auto file = File(5, kRootId, "a.txt");
  EXPECT_EQ(GetParent(*file)->id, kRootId);
  EXPECT_EQ(GetParent(*file, kRootId)->name, "Vexil");
  // Changed in memory only: GetParent follows the object's parentId, not the stored one.
  file->parentId = 0;
  EXPECT_FALSE(GetParent(*file));
  file->parentId = 4444;  // no such row: the chain simply ends
  EXPECT_FALSE(GetParent(*file));
  SetUpdated(*file, false, false);
  EXPECT_EQ(StatusOf(5, true), S::stsUpdated);

  // "Shared With Me" without its row or its folder is made where it belongs.
  file->parentId = kSharedWithMeId;
  auto shared = GetParent(*file);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->id, kSharedWithMeId);
  EXPECT_EQ(shared->name, "Shared With Me");
  EXPECT_TRUE(fs::is_directory(rootPath + "/Shared With Me"));
  ASSERT_TRUE(Read(kSharedWithMeId));
  EXPECT_EQ(Read(kSharedWithMeId)->parentId, kRootId);
}

TEST_F(SyncTaskTest, SubTasksDirectOrEveryDescendantButLinkedFolders) {
  // The tree is A(1) holding B(2), L.lnk(4) and d.txt(6), with c.txt(3) in B and inside.txt(5) in
  // L.lnk.
  Folder(1, kRootId, "A");
  Folder(2, 1, "B");
  File(3, 2, "c.txt");
  auto linked = Folder(4, 1, "L.lnk");
  linked->shortcutTarget = "/elsewhere/L";
  ASSERT_TRUE(linked->Save({P::stpShortcutTarget}));
  auto inside = File(5, 4, "inside.txt");
  inside->SFolder_id = 4;  // a linked folder is a sync folder of its own
  ASSERT_TRUE(inside->Save({P::stpSFolderId}));
  File(6, 1, "d.txt");
  const auto ids = [](const std::unique_ptr<TSyncTaskList>& list) {
    std::vector<std::int64_t> out;
    // A null list also comes out as empty, so these checks don't tell the two apart.
    for (int i = 0; list && i < list->Count(); ++i) out.push_back(list->GetItems(i)->id);
    return out;
  };
  auto a = Read(1);
  EXPECT_THAT(ids(GetSubTasks(*a, false)), ::testing::UnorderedElementsAre(2, 4, 6));
  EXPECT_THAT(ids(GetSubTasks(*a, true)), ::testing::UnorderedElementsAre(2, 3, 4, 6));
  EXPECT_THAT(ids(GetSubFolders(*a)), ::testing::UnorderedElementsAre(2, 4));
  // Asked directly, the linked folder does list its content; item 5 is left out only when the walk
  // starts above it.
  EXPECT_THAT(ids(GetSubTasks(*linked, true)), ::testing::ElementsAre(5));
  // Unlike the other folders, a root includes itself. Item 5 is absent because its SFolder_id is
  // 4, not kRootId.
  EXPECT_THAT(ids(GetSubTasks(*Read(kRootId), true)),
              ::testing::UnorderedElementsAre(kRootId, 1, 2, 3, 4, 6))
      << "a root: every item of its folder";
}

TEST_F(SyncTaskTest, LinksAreSavedInTheirColumns) {
  auto file = File(5, kRootId, "a.txt");
  // The setters store the link themselves; no Save follows before the row is read back.
  EXPECT_TRUE(file->SetDownloadLink("http://h/download/5/a.txt"));
  EXPECT_TRUE(file->SetDirectLink("http://h/direct/5"));
  auto row = Read(5, true);
  EXPECT_EQ(row->downloadLink, "http://h/download/5/a.txt");
  EXPECT_EQ(row->directLink, "http://h/direct/5");
}

TEST_F(SyncTaskTest, TheUploadIdIsReadWithoutTouchingTheTask) {
  auto upload = File(5, kRootId, "up.txt", S::stsNew);
  GiveTask(*upload, -20, 0);
  auto started = File(6, kRootId, "started.txt", S::stsNew);
  GiveTask(*started, -21, 9001);
  auto download = File(7, kRootId, "down.txt", S::stsNew);
  // GiveTask picks the direction from the sign of the task id, so 22 is a download. It carries
  // upload id 9002 on purpose, to show that the direction decides the answer.
  GiveTask(*download, 22, 9002);
  EXPECT_EQ(UploadId(*upload), 0);
  EXPECT_TRUE(TaskExists(-20)) << "a read leaves the task alone";
  EXPECT_EQ(Read(5, true)->DTask_id, -20);
  EXPECT_EQ(UploadId(*started), 9001);
  EXPECT_EQ(UploadId(*download), 0) << "not an upload's task";
  EXPECT_EQ(UploadId(*Read(kRootId)), 0);
}

TEST_F(SyncTaskTest, DeletingTheTransferTaskFreesTheItem) {
  auto file = File(5, kRootId, "a.txt");
  GiveTask(*file, 30);
  TSegment segment;
  segment.DTask_Id = 30;
  segment.Start = 0;
  segment.Finish = 9;
  // A finished segment of the task, which must go with it; a leftover would still be counted under
  // task id 30.
  ASSERT_TRUE(db->AddItem(TTableList::tlSegmentOk, &segment));
  EXPECT_TRUE(DeleteDTask(*file));
  EXPECT_FALSE(TaskExists(30));
  EXPECT_EQ(db->GetSegmentsOkCount(30), 0);
  EXPECT_EQ(Read(5, true)->DTask_id, 0);
  EXPECT_TRUE(DeleteDTask(*file)) << "none left: nothing to do";
}

TEST_F(SyncTaskTest, QueuedRequestsChangeNothingWithoutAQueue) {
  const std::string path = rootPath + "/a.txt";
  std::ofstream(path) << "x";
  const fs::perms before = fs::status(path).permissions();
  auto file = File(5, kRootId, "a.txt");
  // True here doesn't mean the permissions changed: the file exists and the call succeeds, while a
  // missing path answers false.
  EXPECT_TRUE(MarkReadOnly(*file, rootPath, true));
  EXPECT_FALSE(MarkReadOnly(*file, rootPath + "/missing", true));
  EXPECT_FALSE(MarkReadOnly(*Read(kRootId), sandbox.Root().string(), true));
  EXPECT_TRUE(MarkFilesReadOnly(*Read(kRootId), true));
  SetIcon(*file, TOverlayIconType::oitError, true, true);
  EXPECT_EQ(fs::status(path).permissions(), before);
}

TEST_F(SyncTaskTest, AnItemInAnotherSyncFolderTreeTakesThatFoldersId) {
  auto* other = new TSyncFolder();
  other->ID = 200;
  other->PCFolder = sandbox.Dir("Elsewhere").string();
  sync->List.Add(other);
  auto file = File(5, kRootId, "a.txt");
  CheckSFolderByPath(*file);
  EXPECT_EQ(Read(5, true)->SFolder_id, kRootId) << "still inside its own folder";
  // "Elsewhere2/sub" begins with the same characters as "Elsewhere", so a plain string prefix test
  // would wrongly move the file to folder 200.
  file->directory = other->PCFolder + "2/sub";
  CheckSFolderByPath(*file);
  EXPECT_EQ(Read(5, true)->SFolder_id, kRootId) << "paths compare by whole components";
  file->directory = other->PCFolder + "/sub";
  CheckSFolderByPath(*file);
  EXPECT_EQ(Read(5, true)->SFolder_id, 200);
}

}  // namespace
}  // namespace vexil::test
