// The local change actions over a real sync.db, a real disk and the
// stand-in service with its background queues; the items' synchronization
// stores their transfer tasks, which no transfer engine runs here.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include "database/DB.h"
#include "database/SyncListLookups.h"
#include "foundation/Exceptions.h"
#include "foundation/TextTable.h"
#include "sync/BackgroundQueues.h"
#include "sync/SyncTaskStops.h"
#include "sync/tests/LocalChangeTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using S = TSyncTaskStatus;
using ST = TSyncStopType;

// A test makes the change on the disk where the action needs it, calls the action by hand and then
// compares the sides that must agree: the item's row, the service's listing, the stored transfers
// and the history. Deletions and moves pass through background queues, so their effect on the
// service is waited for or started explicitly.
class LocalChangeActionsTest : public ServiceSyncTest {
 protected:
  // The tests share this one folder, which exists on the service, as the parent of their items.
  LocalChangeActionsTest() { docs = ServerFolder(kRootId, "docs"); }

  // True means that the change was dealt with, not that the item reached the server: an item that
  // is stopped, or one the database refused, gives true as well. False goes with a raised retry
  // count in the tests below.
  bool Add(TSyncTask& item, bool isNew = true) {
    return actions->OnAddLocalSTask(folder, item, false, false, isNew);
  }
  std::string DocsPath() const { return paths.at(docs); }

  std::int64_t docs = 0;
};

// ---- Add ----

TEST_F(LocalChangeActionsTest, AnAddedFolderIsCreatedOnTheServerAndTakesItsId) {
  // The names carry quotes, umlauts and characters outside Latin script, which have to come
  // through the request, the database and the history unchanged.
  for (const std::string name : {"Plans", "Größe 'ä' \"x\"", "写真"}) {
    fs::create_directories(DocsPath() + "/" + name);
    auto item = NewLocal(DocsPath(), name, false);
    ASSERT_TRUE(Add(*item)) << name;
    // An item known only here has a negative id, so a positive one shows that the server's answer
    // was taken over.
    EXPECT_GT(item->id, 0) << name;
    const auto row = Read(item->id);
    ASSERT_TRUE(row) << name;
    EXPECT_EQ(row->name, name);
    EXPECT_EQ(row->parentId, docs);
    EXPECT_EQ(row->Status, S::stsSynced);
    // Exactly one line on each pass: taking the history also empties it, so the lines of earlier
    // names do not return.
    EXPECT_THAT(TakeHistory(), ElementsAre("history 1 local " + name + " [] [desk]"));
  }
  // The listing is ordered by name and not by creation, which is why the second folder made stands
  // first.
  EXPECT_THAT(Listing(docs), ElementsAre("Größe 'ä' \"x\"", "Plans", "写真"));
}

// The virtual folder's own row holds the pseudo id, so the new folder keeps
// its temporary one: it exists only here.
TEST_F(LocalChangeActionsTest, AFolderBelowSharedWithMeIsNeverCreatedOnTheServer) {
  SharedWithMe();
  auto item = NewLocal(rootPath + "/Shared With Me", "Theirs", false, kSharedWithMeId);
  fs::create_directories(rootPath + "/Shared With Me/Theirs");
  // The temporary id is kept aside, as the row is expected under this same id after the call.
  const std::int64_t temporary = item->id = sync->List.getNextCurLocalID();
  EXPECT_TRUE(Add(*item));
  EXPECT_TRUE(Read(temporary));
  EXPECT_EQ(Read(kSharedWithMeId)->name, "Shared With Me");
  EXPECT_EQ(ServiceCalls("createNewFolder"), 0u);
}

TEST_F(LocalChangeActionsTest, AParentThatCannotTakeTheItemStopsIt) {
  // Three parents that cannot take a child: one with only a temporary id, one the user excluded
  // and one with no row. The first two stop the item because of its parent, without an error; only
  // the unknown parent is an error.
  const std::int64_t pending = sync->List.getNextCurLocalID();
  Folder(pending, docs, "pending", S::stsNew);
  // This folder does exist on the service, so it is its manual stop, and not a missing id, that
  // holds the new item back.
  auto excluded = Folder(Service().CreateFolder(login, docs, "excluded"), docs, "excluded");
  excluded->stopType = ST::sstManually;
  excluded->Save({TSyncTaskParam::stpStopType});
  struct Case {
    std::int64_t parent;
    ST stop;
    TSyncErrorType error;
  };
  for (const Case& c : {Case{pending, ST::sstParent, TSyncErrorType::setNone},
                        Case{excluded->id, ST::sstParent, TSyncErrorType::setNone},
                        Case{987654, ST::sstError, TSyncErrorType::setParentNotFound}}) {
    auto item = NewLocal(DocsPath() + "/x", "new", false, c.parent);
    // Stopping the item settles the change, so the action reports success.
    EXPECT_TRUE(Add(*item)) << c.parent;
    EXPECT_EQ(item->stopType, c.stop) << c.parent;
    EXPECT_EQ(item->ErrorType(), c.error) << c.parent;
  }
  EXPECT_EQ(ServiceCalls("createNewFolder"), 0u);
}

TEST_F(LocalChangeActionsTest, TheAccountLimitsAreCheckedBeforeTheServerIsAsked) {
  // Only the flag is set and the service would still accept the folder; the zero calls below show
  // that the check comes before the request.
  account->LimitStatus->OverFolderCountLimit = true;
  fs::create_directories(DocsPath() + "/More");
  auto item = NewLocal(DocsPath(), "More", false);
  EXPECT_FALSE(Add(*item));
  EXPECT_EQ(item->retry, 1);
  EXPECT_EQ(ServiceCalls("createNewFolder"), 0u);
}

TEST_F(LocalChangeActionsTest, ARefusedFolderCreationFailsAndCountsAgainstTheItem) {
  fs::create_directories(DocsPath() + "/Zero");
  // The reply is valid in form but carries 0 as the new folder's id, which has to count as a
  // failure just as a fault does.
  Service().ScriptFault("createNewFolder", "reply", 1,
                        SoapReply("createNewFolder", std::int64_t{0}));
  auto zero = NewLocal(DocsPath(), "Zero", false);
  EXPECT_FALSE(Add(*zero));
  EXPECT_EQ(zero->retry, 1);
  EXPECT_THAT(zero->GetErrorText(),
              HasSubstr(TranslatedText("Errors", "createFolderOnSite") + ": Zero"));

  Service().ScriptFault("createNewFolder", "fault", 1, "Permission denied");
  auto refused = NewLocal(DocsPath(), "Refused", false);
  EXPECT_FALSE(Add(*refused));
  EXPECT_EQ(refused->retry, 1);
  // Neither attempt may leave a folder behind on the service.
  EXPECT_THAT(Listing(docs), IsEmpty());
}

TEST_F(LocalChangeActionsTest, AnAddedFileStartsItsUpload) {
  WriteFile(DocsPath() + "/a.txt", "hello");
  auto item = NewLocal(DocsPath(), "a.txt", true);
  ASSERT_TRUE(Add(*item));
  // Unlike a folder, a file keeps its temporary id for now: the action only stores the upload,
  // which no engine runs here.
  EXPECT_LT(item->id, 0);
  EXPECT_EQ(item->size, 5);
  EXPECT_GT(item->dateLocal, 0);
  const auto row = Read(item->id, true);
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->NewOnLocal());
  EXPECT_EQ(row->stopType, ST::sstNone) << "the user's own folder takes it";
  // The text gives direction, path and size; the 5 is the length of "hello", read from the disk.
  EXPECT_EQ(TransferOf(item->id), "upload " + DocsPath() + "/a.txt 5");
  EXPECT_EQ(StoredTransfers(), 1) << "nothing else goes";
  EXPECT_THAT(TakeHistory(), ElementsAre("history 1 local a.txt [] [desk]"));
  EXPECT_EQ(ServiceCalls("createNewFolder"), 0u);
}

TEST_F(LocalChangeActionsTest, ADatabaseErrorWhileAddingCountsAsHandled) {
  // The trigger makes the insert of the item's row fail. It is no temporary trigger, so it belongs
  // to the database itself and also acts on inserts that come through other connections to it.
  db->GetConnection(TTableList::tlConfig)
      ->ExecSQL(
          "CREATE TRIGGER refuse BEFORE INSERT ON STask BEGIN SELECT RAISE(ABORT, 'full'); END");
  WriteFile(DocsPath() + "/b.txt", "x");
  auto item = NewLocal(DocsPath(), "b.txt", true);
  // The failed insert neither reports failure nor raises the retry count, and no row is left.
  EXPECT_TRUE(Add(*item));
  EXPECT_EQ(item->retry, 0);
  EXPECT_FALSE(Read(item->id, true));
}

// ---- Delete ----

TEST_F(LocalChangeActionsTest, AServerItemGoesToTheDeleteQueue) {
  auto file = ServerFile(docs, "old.txt");
  const std::int64_t sub = ServerFolder(docs, "sub");
  auto subItem = Read(sub);
  ASSERT_TRUE(actions->OnDeleteLocalSTask(*file, "SyncQueue", false));
  ASSERT_TRUE(actions->OnDeleteLocalSTask(*subItem, "SyncQueue", true));
  // The rows are gone as soon as the action returns, while the service follows later through the
  // queue. Hence the direct check here and the waiting one for the listing.
  EXPECT_FALSE(Read(file->id, true));
  EXPECT_FALSE(Read(sub));
  EXPECT_TRUE(Eventually([&] { return Listing(docs).empty(); }))
      << "the delete queue deleted both on the service";
  EXPECT_THAT(TakeHistory(), ::testing::Contains("history 2 local old.txt [] [desk]"));
  const auto lines = WaitForText("OnDeleteLocalSTask > SyncQueue");
  // The log line ties the queue's name to the id and full path of the item, which can no longer be
  // read from its row.
  EXPECT_THAT(lines, ::testing::Contains(HasSubstr("id: " + std::to_string(file->id) + "; " +
                                                   DocsPath() + "/old.txt")));
}

TEST_F(LocalChangeActionsTest, ARefusedDeletionFailsWithItsText) {
  auto file = ServerFile(docs, "kept.txt");
  // Without the queue the deletion cannot be handed on. The action must then fail and keep the
  // row, or the item would be forgotten here while it still exists on the service.
  sync->DeleteQueueMan.Free();  // the program ends: the delete queue is gone
  EXPECT_FALSE(actions->OnDeleteLocalSTask(*file, "SyncQueue", false));
  EXPECT_EQ(file->retry, 1);
  EXPECT_THAT(file->GetErrorText(),
              HasSubstr(TranslatedText("Errors", "deleteFileOnSite") + ": kept.txt"));
  EXPECT_TRUE(Read(file->id, true));
}

// Deleting a folder shared by someone else ends only the user's own membership. Locally it looks
// like any deletion: the row goes and the history gets its line.
TEST_F(LocalChangeActionsTest, ASharedFolderIsLeftNeverDeletedOnTheServer) {
  SharedWithMe();
  const std::int64_t theirs = SharedFolder("Theirs", "write");
  ASSERT_TRUE(actions->OnDeleteLocalSTask(*Read(theirs), "SyncQueue", false));
  EXPECT_EQ(StoredTransfers(), 0);
  EXPECT_THAT(TakeHistory(), ElementsAre("history 2 local Theirs [] [desk]"));
  // The answer the service gives for a user who is not a member of the folder.
  constexpr int kRefused = 2;
  EXPECT_EQ(AcquireMyWeb()->getInvitePermission(theirs), kRefused)
      << "the user is no member any more";
  EXPECT_FALSE(Read(theirs));
}

TEST_F(LocalChangeActionsTest, AnItemNewOnThisSideIsOnlySetDeleted) {
  WriteFile(DocsPath() + "/draft.txt", "d");
  auto item = NewLocal(DocsPath(), "draft.txt", true);
  ASSERT_TRUE(Add(*item));
  ASSERT_EQ(StoredTransfers(), 1) << "its upload waits";
  // Drops the line that adding the file wrote, so that the empty history below speaks of the
  // deletion alone.
  TakeHistory();
  ASSERT_TRUE(actions->OnDeleteLocalSTask(*item, "SyncQueue", false));
  // The waiting upload has to go with the item, or it would still send a file that was deleted.
  EXPECT_EQ(StoredTransfers(), 0) << "the server does not hear of it";
  EXPECT_THAT(TakeHistory(), IsEmpty()) << "nor the history";
  EXPECT_FALSE(Read(item->id, true));
}

// ---- Rename ----

// The server knows a "b.txt" that has not come here yet, so only the
// server sees the clash.
TEST_F(LocalChangeActionsTest, ANameTheServerAdjustedRenamesTheLocalItemOnceMore) {
  // Made on the service only, without a row or a local file, so nothing on this side can foresee
  // the clash.
  Service().CreateFile(login, docs, "b.txt", 3, MD5Of("new"));
  auto file = ServerFile(docs, "a.txt");
  fs::rename(DocsPath() + "/a.txt", DocsPath() + "/b.txt");
  // The server answers with "b (2).txt" instead of the name asked for. The action then renames the
  // file on the disk again and stores that name, so that disk, row and service end up the same.
  ASSERT_TRUE(actions->OnRenameLocalSTask(*file, "b.txt"));
  const auto row = Read(file->id, true);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "b (2).txt");
  EXPECT_TRUE(fs::exists(DocsPath() + "/b (2).txt"));
  EXPECT_FALSE(fs::exists(DocsPath() + "/b.txt"));
  EXPECT_THAT(Listing(docs), ElementsAre("b (2).txt", "b.txt"));
}

TEST_F(LocalChangeActionsTest, PermissionDeniedInAnyCaseCancelsTheRename) {
  // The action runs after the user's rename has already happened on the disk. A refusal therefore
  // has to undo it there, not merely skip the request.
  auto file = ServerFile(docs, "mine.txt");
  fs::rename(DocsPath() + "/mine.txt", DocsPath() + "/yours.txt");
  Service().ScriptFault("renameFileEx", "fault", 1, "Permission denied for this file");
  // The refusal is final and gets settled by turning back, so the result is true and no retry is
  // counted, unlike other failed requests.
  ASSERT_TRUE(actions->OnRenameLocalSTask(*file, "yours.txt"));
  EXPECT_EQ(Read(file->id, true)->name, "mine.txt");
  EXPECT_TRUE(fs::exists(DocsPath() + "/mine.txt")) << "the local rename is turned back";
  EXPECT_FALSE(fs::exists(DocsPath() + "/yours.txt"));
  EXPECT_THAT(Listing(docs), ElementsAre("mine.txt"));
  EXPECT_EQ(file->retry, 0);
}

TEST_F(LocalChangeActionsTest, AShortcutKeepsItsTargetsExtensionOnTheServer) {
  auto lnk = ServerFile(docs, "report.pdf");
  // Only the row becomes a shortcut; the service goes on listing report.pdf. From here on the two
  // names differ in their extension.
  lnk->name = "report.lnk";
  lnk->shortcutTarget = "/elsewhere/report.pdf";
  lnk->Save({TSyncTaskParam::stpName, TSyncTaskParam::stpShortcutTarget});
  ASSERT_TRUE(actions->OnRenameLocalSTask(*lnk, "summary.lnk"));
  // Only the base name is carried over: summary.lnk here becomes summary.pdf there, as the target
  // is a pdf.
  EXPECT_THAT(Listing(docs), ElementsAre("summary.pdf"));
  EXPECT_EQ(Read(lnk->id, true)->name, "summary.lnk");

  // With the .lnk extension gone the item is an ordinary file: the server gets the name exactly as
  // typed and the stored target is emptied.
  ASSERT_TRUE(actions->OnRenameLocalSTask(*lnk, "summary.txt"));
  EXPECT_THAT(Listing(docs), ElementsAre("summary.txt"));
  EXPECT_EQ(Read(lnk->id, true)->shortcutTarget, "");
}

TEST_F(LocalChangeActionsTest, ALinkedFolderRenamedWithItsExtensionKeepsTheFolderName) {
  // The folder is Music on the service and Music.lnk here, the name of the shortcut that stands in
  // its place.
  auto linked = Folder(Service().CreateFolder(login, docs, "Music"), docs, "Music.lnk");
  linked->shortcutTarget = "/elsewhere/Music";
  linked->Save({TSyncTaskParam::stpShortcutTarget});
  // The linked folder is an entry of its own in the list, under the same id as the item. It is
  // handed to the list and must not be touched after the second rename, which removes and frees
  // it.
  auto* own = new TSyncFolder();
  own->ID = linked->id;
  own->ParentID = kRootId;
  own->PCFolder = sandbox.Dir("elsewhere/Music").string();
  sync->List.Add(own);
  ASSERT_TRUE(actions->OnRenameLocalSTask(*linked, "Songs.lnk")) << linked->GetErrorText();
  EXPECT_THAT(Listing(docs), ElementsAre("Songs"));

  ScriptedDialogs dialogs;
  // The answer has to be in place before the rename, because the question is asked during that
  // call.
  dialogs.Answer(mrYes);
  ASSERT_TRUE(actions->OnRenameLocalSTask(*linked, "Songs"));
  ASSERT_EQ(dialogs.Count(), 1u) << "the user says what becomes of the shortcut file";
  EXPECT_THAT(dialogs.Last().text, HasSubstr("Songs.lnk"));
  EXPECT_EQ(sync->List.GetSFolder(linked->id), nullptr) << "the linked folder left the list";
  // The freeing runs on another thread, so the test waits until the count of such threads is back
  // at 0.
  EXPECT_TRUE(Eventually([] { return gThreadCount.FreeAndNil.load() == 0; })) << "and was freed";
  const auto row = Read(linked->id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "Songs") << "a plain folder with the folder's name";
  EXPECT_TRUE(row->shortcutTarget.empty());
  EXPECT_THAT(Listing(docs), ElementsAre("Songs"));
}

// ---- Move ----

TEST_F(LocalChangeActionsTest, MovesAcrossExcludedFoldersBecomeDeletionsAndAdditions) {
  // The excluded folder exists on the service too. A plain move would be possible there, so the
  // results below come from the stop.
  auto excluded = Folder(Service().CreateFolder(login, docs, "excluded"), docs, "excluded");
  excluded->stopType = ST::sstManually;
  excluded->Save({TSyncTaskParam::stpStopType});
  const std::int64_t kept = ServerFolder(docs, "kept");

  auto in = ServerFile(docs, "in.txt");
  // Moving into the excluded folder takes the item out of the synchronization, so it is deleted on
  // the service and its row goes.
  ASSERT_TRUE(actions->OnMoveLocalSTask(*in, paths.at(excluded->id), excluded->id));
  EXPECT_TRUE(Eventually([&] { return !Listed(docs, "in.txt"); })) << "deleted on the service";
  EXPECT_FALSE(Read(in->id, true));

  auto out = File(sync->List.getNextCurLocalID(), excluded->id, "out.txt");
  WriteFile(paths.at(kept) + "/out.txt", "o");
  // The opposite direction: the service never had this file, so it has nothing to move and the
  // content must be uploaded. The 1 in the transfer is the size of "o".
  ASSERT_TRUE(actions->OnMoveLocalSTask(*out, paths.at(kept), kept));
  EXPECT_EQ(TransferOf(out->id), "upload " + paths.at(kept) + "/out.txt 1");
  EXPECT_EQ(Read(out->id, true)->parentId, kept);

  auto away = ServerFile(docs, "away.txt");
  // The target lies outside the synced folders and has no item, which is what the parent id 0
  // says; it is treated like an excluded folder.
  ASSERT_TRUE(actions->OnMoveLocalSTask(*away, sandbox.Dir("Outside").string(), 0));
  EXPECT_TRUE(Eventually([&] { return !Listed(docs, "away.txt"); }));
  EXPECT_FALSE(Listed(excluded->id, "in.txt")) << "nothing moved on the service";
}

TEST_F(LocalChangeActionsTest, AMoveIntoAReadOnlySharedFolderBecomesDeleteAndAdd) {
  SharedWithMe();
  const std::int64_t theirs = SharedFolder("Theirs", "read");
  auto file = ServerFile(docs, "mine.txt");
  fs::rename(DocsPath() + "/mine.txt", paths.at(theirs) + "/mine.txt");
  ASSERT_TRUE(actions->OnMoveLocalSTask(*file, paths.at(theirs), theirs));
  EXPECT_TRUE(Eventually([&] { return !Listed(docs, "mine.txt"); })) << "deleted on the service";
  // Lets the move queue send whatever waits in it. Without this call a move queued by mistake
  // would stay unseen and the count of 0 would prove nothing.
  MoveQueueMan()->StartMoving();
  EXPECT_EQ(ServiceCalls("pasteFilesDirs"), 0u) << "not moved there";
  EXPECT_EQ(StoredTransfers(), 0) << "nor uploaded";
  // Looked up by name and directory, as the file is added as a new item whose id the test does not
  // know.
  const auto added =
      GetSTask(sync->List, "mine.txt", paths.at(theirs), true, TSyncAnalysisType::satBoth, false);
  ASSERT_TRUE(added) << "the file is a new item there";
  EXPECT_EQ(added->stopType, ST::sstPermission) << "which the user may not upload";
}

TEST_F(LocalChangeActionsTest, ATargetKnownOnlyHereIsCreatedOnTheServerFirst) {
  // The target has a temporary id and is still to be uploaded. The service cannot move anything
  // into it before it exists there.
  const std::int64_t pending = sync->List.getNextCurLocalID();
  auto target = Folder(pending, docs, "fresh", S::stsNew);
  target->Action = TSyncTaskAction::staUpload;
  target->Save({TSyncTaskParam::stpAction});
  fs::create_directories(paths.at(pending));
  auto file = ServerFile(docs, "f.txt");
  ASSERT_TRUE(actions->OnMoveLocalSTask(*file, paths.at(pending), pending));
  // The folder is already on the service while f.txt still lies beside it: the creation happens
  // within the action, the move only waits in its queue.
  EXPECT_THAT(Listing(docs), ElementsAre("f.txt", "fresh"));
  const auto created = Read(pending);
  // The row under the temporary id is gone, since the folder now has the server's id. The moved
  // file's parent must have followed that change.
  EXPECT_FALSE(created);
  const auto moved = Read(file->id, true);
  ASSERT_TRUE(moved);
  EXPECT_GT(moved->parentId, 0);
  MoveQueueMan()->StartMoving();  // as the sync queue's pass asks
  EXPECT_THAT(Listing(moved->parentId), ElementsAre("f.txt"));
  EXPECT_THAT(Listing(docs), ElementsAre("fresh"));
}

TEST_F(LocalChangeActionsTest, TheMoveQueuesAnswerFailsTheMove) {
  const std::int64_t sub = ServerFolder(docs, "sub");
  auto file = ServerFile(docs, "stay.txt");
  // With no queue to take the move, the action fails, counts a retry and leaves the parent as it
  // was, so the row still matches the service.
  sync->MoveQueueMan.Free();  // the program ends: the move queue is gone
  EXPECT_FALSE(actions->OnMoveLocalSTask(*file, paths.at(sub), sub));
  EXPECT_EQ(file->retry, 1);
  EXPECT_EQ(Read(file->id, true)->parentId, docs);
}

// ---- Update ----

TEST_F(LocalChangeActionsTest, ATouchWithoutContentChangeStoresTimeAndSizeOnly) {
  auto file = ServerFile(docs, "same.txt", "same");
  // Times count in days, so 10.0 / 86400 is ten seconds, well beyond the one second the check
  // below allows.
  const TDateTime later = file->dateLocal + 10.0 / 86400;
  // The size 4 is that of "same" and the file on the disk is not rewritten, so only the time
  // differs. The row takes it over and no transfer is stored.
  ASSERT_TRUE(actions->OnUpdateLocalSTask(*file, "", later, 4));
  const auto row = Read(file->id, true);
  EXPECT_NEAR(row->dateLocal, later, 1.0 / 86400);
  EXPECT_EQ(row->Status, S::stsSynced);
  EXPECT_EQ(TransferOf(file->id), "");
}

TEST_F(LocalChangeActionsTest, AChangeWhileADownloadWaitsIsAConflict) {
  auto file = ServerFile(docs, "both.txt", "old");
  // Sets up a newer version on the server that has not been downloaded yet. The local edit then
  // meets a waiting download, which is what makes it a conflict.
  file->Status = S::stsUpdated;
  file->Action = TSyncTaskAction::staDownload;
  file->dateLocal -= 60.0 / 86400;  // synced a minute before the edit
  file->Save({TSyncTaskParam::stpStatus, TSyncTaskParam::stpAction, TSyncTaskParam::stpDateLocal});
  WriteFile(DocsPath() + "/both.txt", "changed here");
  ASSERT_TRUE(actions->OnUpdateLocalSTask(*file, "", 0, -1));
  WaitForText("Set stsConflicted: both.txt");
  // The conflict is settled at once: the local content stays beside the
  // file as a conflicted copy, and the server's version comes down. Its
  // task carries the server file's size, which the tasks window and the
  // totals show, not the local content's.
  const auto row = Read(file->id, true);
  EXPECT_EQ(row->Action, TSyncTaskAction::staDownload);
  EXPECT_EQ(row->md5, MD5Of("old"));
  // The 3 is the length of "old", the server's content; the local text has 12 bytes.
  EXPECT_EQ(row->size, 3);
  // The edit is kept: the download replaces the file as it is now rather
  // than set it aside a second time.
  EXPECT_NEAR(row->dateLocal, TLocalProc::GetFileDateTime(DocsPath() + "/both.txt"), 1.0 / 86400);
  EXPECT_EQ(TransferOf(file->id), "download " + DocsPath() + "/both.txt 3");
  const std::vector<std::string> copies = ConflictedCopies(DocsPath());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_THAT(copies[0], ::testing::StartsWith("both (conflicted by desk "));
  // The copy must hold the edit itself, as the download is going to replace the file under its own
  // name.
  EXPECT_EQ(Sandbox::ReadFile(DocsPath() + "/" + copies[0]), "changed here");

  // The same kind of edit without a waiting download: no conflict, just an upload with the
  // checksum of the new content.
  auto plain = ServerFile(docs, "plain.txt", "v1");
  WriteFile(DocsPath() + "/plain.txt", "version 2");
  ASSERT_TRUE(actions->OnUpdateLocalSTask(*plain, "", 0, -1));
  const auto updated = Read(plain->id, true);
  EXPECT_EQ(updated->Status, S::stsUpdated);
  EXPECT_EQ(updated->Action, TSyncTaskAction::staUpload);
  EXPECT_EQ(updated->md5, MD5Of("version 2"));
}

TEST_F(LocalChangeActionsTest, AFileStillBeingWrittenIsLeftForLater) {
  auto file = ServerFile(docs, "busy.txt", "x");
  WriteFile(DocsPath() + "/busy.txt", "being written");
  const int writer = open((DocsPath() + "/busy.txt").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  // The lock belongs to this open descriptor, so it also holds against another opening of the file
  // within the same process.
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  // False asks for another attempt later. The retry count stays at 0, as a busy file is not the
  // item's failure.
  EXPECT_FALSE(actions->OnUpdateLocalSTask(*file, "", 0, -1));
  // Closing the only descriptor releases the lock, and the same call then succeeds.
  close(writer);
  EXPECT_EQ(file->retry, 0);
  EXPECT_TRUE(actions->OnUpdateLocalSTask(*file, "", 0, -1));
}

TEST_F(LocalChangeActionsTest, StopsThatTheNewContentLiftsAreLifted) {
  auto large = ServerFile(docs, "large.bin", "0123456789");
  SetDoNotSync(*large, TranslatedText("Errors", "uploadFileLarge"));
  // The first such error analyses the item once more; the second stops it.
  ASSERT_TRUE(Eventually([] { return gThreadCount.AnalyzeSTask.load() == 0; }));
  // Must come after the analysis started by the first error has ended, or the two would work on
  // the item at the same time.
  SetDoNotSync(*large, TranslatedText("Errors", "uploadFileLarge"));
  ASSERT_EQ(Read(large->id, true)->stopType, ST::sstError);
  ASSERT_TRUE(actions->OnUpdateLocalSTask(*large, "", 0, -1));
  EXPECT_EQ(Read(large->id, true)->stopType, ST::sstError);  // same size: still too large
  // Five bytes instead of ten: the stop for size is lifted once the file has become smaller, not
  // just because it was written again.
  WriteFile(DocsPath() + "/large.bin", "01234");
  ASSERT_TRUE(actions->OnUpdateLocalSTask(*large, "", 0, -1));
  EXPECT_EQ(Read(large->id, true)->stopType, ST::sstNone);

  auto empty = ServerFile(docs, "empty.txt", "");
  // A different kind of stop, set directly on the row: it is lifted as soon as the file has any
  // content, and the new checksum is stored with it.
  empty->stopType = ST::sstEmptyFile;
  empty->Save({TSyncTaskParam::stpStopType});
  WriteFile(DocsPath() + "/empty.txt", "now there is content");
  ASSERT_TRUE(actions->OnUpdateLocalSTask(*empty, "", 0, -1));
  const auto row = Read(empty->id, true);
  EXPECT_EQ(row->stopType, ST::sstNone);
  EXPECT_EQ(row->md5, MD5Of("now there is content"));
}

}  // namespace
}  // namespace vexil::test
