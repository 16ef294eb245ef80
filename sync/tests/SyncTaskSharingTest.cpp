// Folders other accounts share with the user, over a real sync.db, a real
// disk with its Trash and the stand-in service holding the shares: who may
// change what, and how a local change the user may not make is undone.
#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/DB.h"
#include "database/SyncListLookups.h"
#include "foundation/Format.h"
#include "foundation/LocalDisk.h"
#include "foundation/LocalProcFolderIcons.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "platform/FolderSettings.h"
#include "platform/Trash.h"
#include "serverapi/ItemServerWeb.h"
#include "sync/SyncTaskCancel.h"
#include "sync/SyncTaskSharing.h"
#include "sync/tests/LocalChangeTestSupport.h"
#include "tests/support/SyncTrees.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using A = TSyncHistoryTaskAction;
using S = TSyncTaskStatus;
using ST = TSyncStopType;

// The signed-in user (ServiceSyncTest) is a member of folders that the
// account "owner" shares with him; they lie below his "Shared With Me".
class SharedFoldersTest : public ServiceSyncTest {
 protected:
  // The hint manager and the sharing hooks are set for the whole program, so they are in place
  // before a test makes its first change. `notices` is a member with an initializer and therefore
  // exists by now.
  SharedFoldersTest() {
    MakeOwner();
    RegisterSyncTaskSharing();
    SetHintManager(notices);
    SharedWithMe();
  }
  // Both settings outlive the fixture unless they are taken back. A disk fault may hold references
  // to a test's local variables, so it is cleared here too for a test that ends early at an
  // ASSERT.
  ~SharedFoldersTest() override {
    LocalDisk::SetDiskFault(nullptr);
    SetHintManager(nullptr);
  }
  // A folder of the owner's inside one he shares, with its row.
  std::int64_t OwnersFolder(std::int64_t parent, const std::string& name) {
    // The service's id is used for the row and the directory as well, so the folder is the same
    // item on all three sides and trees can be compared later.
    const std::int64_t id = Service().CreateFolder(owner, parent, name);
    Folder(id, parent, name);
    fs::create_directories(paths.at(id));
    return id;
  }
  // A file of the owner's with its synced row and local copy.
  TOwnedRef<TSyncTask> OwnersFile(std::int64_t parent, const std::string& name,
                                  const std::string& content) {
    return ServerFile(parent, name, content, owner);
  }
  static std::string Where(const TSyncTask& item) { return item.directory + "/" + item.name; }
  // The item as the queue hands a new local file over, with its row.
  TOwnedRef<TSyncTask> NewLocalFile(std::int64_t parent, const std::string& name) {
    // The file is written before the item is made. The item then gets a local id, as the server
    // does not know it, and is stored as a new upload, so CheckToCancel finds a row it can stop.
    WriteFile(paths.at(parent) + "/" + name, "mine");
    auto item = NewLocal(paths.at(parent), name, true, parent);
    item->id = sync->List.getNextCurLocalID();
    item->SFolder_id = kRootId;
    item->Status = S::stsNew;
    item->Action = TSyncTaskAction::staUpload;
    item->Save({}, true);
    return item;
  }
  // The local directory must match what the owner sees on the service, which is how a test proves
  // that a change was undone completely and left nothing extra behind.
  void ExpectSameAsOwner(std::int64_t folderId) {
    ExpectSameTrees(LocalTree(paths.at(folderId)), ServiceTree(Service(), owner, folderId));
  }
  // The file is to be downloaded again: new on the site, or its download made.
  bool Fetched(std::int64_t id) {
    // Two states count, because the download may or may not have been made by the time of the
    // check. A DTask_id alone is not enough; the transfer it names has to exist.
    const auto row = Read(id, true);
    return row && (row->NewOnSite() || (row->DTask_id != 0 && TaskExists(row->DTask_id)));
  }
  static std::string NoPermission() { return TranslatedText("Errors", "hasntFolderPermission"); }

  std::shared_ptr<RecordingNotices> notices = std::make_shared<RecordingNotices>();
};

// ---- Rights ----

TEST_F(SharedFoldersTest, EditRightsFollowTheAccessOfTheSharedFolderAroundTheItem) {
  const std::int64_t readOnly = SharedFolder("Read", "read");
  const std::int64_t writable = SharedFolder("Write", "write");
  const std::int64_t deep = OwnersFolder(readOnly, "deep");
  const std::int64_t own = ServerFolder(kRootId, "mine");
  Folder(-7, writable, "new here");  // the server does not know it yet
  struct Case {
    std::string what;
    std::int64_t id;
    bool isFile, ignoreSharedWithMe, mayChange;
  };
  // The root of a shared folder can't be changed even with write access, as the second row shows.
  // For items inside, the folder's access decides. The file below -7 has a parent of no known
  // access, so the search goes on upwards to the writable folder and gives true.
  const std::vector<Case> cases = {
      {"a shared folder's own root (read)", readOnly, false, true, false},
      {"a shared folder's own root (write)", writable, false, false, false},
      {"a file in a read-only folder", OwnersFile(readOnly, "r.txt", "r")->id, true, true, false},
      {"a file deep in a read-only folder", OwnersFile(deep, "d.txt", "d")->id, true, true, false},
      {"a file in a writable folder", OwnersFile(writable, "w.txt", "w")->id, true, true, true},
      {"a file below a folder of no known access", File(-8, -7, "x.txt")->id, true, true, true},
      {"an own file", ServerFile(own, "o.txt")->id, true, true, true},
      {"the Shared With Me folder itself", kSharedWithMeId, false, false, true},
  };
  for (const Case& c : cases) {
    const auto item = Read(c.id, c.isFile);
    ASSERT_TRUE(item) << c.what;
    EXPECT_EQ(HasEditRights(*item, c.ignoreSharedWithMe), c.mayChange) << c.what;
  }
  // The access asked once is kept with the folder, for the shared-with-me kind.
  const auto cached = db->GetFolderProperties(readOnly, true);
  ASSERT_TRUE(cached);
  // 0 is reading and 1 is writing.
  EXPECT_EQ(cached->Access, 0);
  EXPECT_EQ(db->GetFolderProperties(writable, true)->Access, 1);
  // The count is taken after the table has been through. A new file in the same folder must then
  // be judged from the stored access, without another call to the service.
  const std::size_t asked = ServiceCalls("getInvitePermission");
  EXPECT_FALSE(HasEditRights(*File(-9, readOnly, "again.txt"), true));
  EXPECT_EQ(ServiceCalls("getInvitePermission"), asked);
}

TEST_F(SharedFoldersTest, ItemsKnowWhetherTheyLieInAFolderSharedWithTheUser) {
  const std::int64_t shared = SharedFolder("Team", "write");
  const std::int64_t sub = OwnersFolder(shared, "plans");
  const std::int64_t other = SharedFolder("Other", "write");
  const std::int64_t own = ServerFolder(kRootId, "mine");
  auto inSub = OwnersFile(sub, "a.txt", "a");
  auto inShared = OwnersFile(shared, "b.txt", "b");
  auto inOther = OwnersFile(other, "c.txt", "c");
  auto ownFile = ServerFile(own, "d.txt");
  EXPECT_TRUE(IsSharedForCurrentUser(*inSub));
  EXPECT_TRUE(IsSharedForCurrentUser(*Read(shared)));
  EXPECT_FALSE(IsSharedForCurrentUser(*Read(kSharedWithMeId)));
  EXPECT_FALSE(IsSharedForCurrentUser(*ownFile));
  // The shared folder itself is compared, not the direct parent: a.txt lies in Team/plans and
  // b.txt in Team, and they match in either order. Files from two shares do not match, nor does an
  // own file.
  EXPECT_TRUE(HasSameSharedParent(*inSub, *inShared));
  EXPECT_TRUE(HasSameSharedParent(*inShared, *inSub));
  EXPECT_FALSE(HasSameSharedParent(*inShared, *inOther));
  EXPECT_FALSE(HasSameSharedParent(*inShared, *ownFile));

  auto atPath =
      Folder(55, kRootId, "Shared With Me");  // another row at the reserved folder's place
  // With false only the reserved folder's own row counts; with true a row at the same path counts
  // too. Row 55 has the path but not the id, so its answer changes with the flag.
  EXPECT_TRUE(IsSharedWithMeFolder(*Read(kSharedWithMeId), false));
  EXPECT_FALSE(IsSharedWithMeFolder(*atPath, false));
  EXPECT_TRUE(IsSharedWithMeFolder(*atPath, true));
  auto otherCase = Folder(56, kRootId, "shared with me");  // local paths compare exactly
  EXPECT_FALSE(IsSharedWithMeFolder(*otherCase, true));
}

// ---- Refused changes ----

TEST_F(SharedFoldersTest, ANewFileInAReadOnlyFolderIsStoppedAndTheNoticeShownOnce) {
  const std::int64_t readOnly = SharedFolder("Read", "read");
  const std::int64_t writable = SharedFolder("Write", "write");
  auto first = NewLocalFile(readOnly, "one.txt");
  auto second = NewLocalFile(readOnly, "two.txt");
  auto allowed = NewLocalFile(writable, "three.txt");

  // The first two calls stop their items but the notice list ends with one entry, so a user who
  // drops many files into the folder is not told once for each.
  EXPECT_TRUE(CheckToCancel(*first, A::shtaAdded, "", folder));
  EXPECT_TRUE(CheckToCancel(*second, A::shtaAdded, "", folder));
  EXPECT_FALSE(CheckToCancel(*allowed, A::shtaAdded, "", folder));
  // The first call left sstPermission in the object, and a stopped item is not cancelled again.
  // That is why the same change now gives false, even though the right to make it is still
  // lacking.
  EXPECT_FALSE(CheckToCancel(*first, A::shtaAdded, "", nullptr)) << "a stopped item stays";

  EXPECT_EQ(Read(first->id, true)->stopType, ST::sstPermission);
  EXPECT_EQ(Read(second->id, true)->stopType, ST::sstPermission);
  EXPECT_EQ(Read(allowed->id, true)->stopType, ST::sstNone);
  EXPECT_THAT(notices->texts, ElementsAre(NoPermission()));
  EXPECT_TRUE(fs::exists(Where(*first))) << "the user's file stays where he put it";
}

TEST_F(SharedFoldersTest, ANewFolderDirectlyInSharedWithMeIsStoppedWithItsOwnNotice) {
  // Shared With Me holds only folders shared by others, so an own folder directly in it is refused
  // with a text of its own, not the one about folder permissions.
  fs::create_directories(paths.at(kSharedWithMeId) + "/Mine");
  auto item = NewLocal(paths.at(kSharedWithMeId), "Mine", false, kSharedWithMeId);
  item->id = sync->List.getNextCurLocalID();
  item->SFolder_id = kRootId;
  item->Save({}, true);
  EXPECT_TRUE(CheckToCancel(*item, A::shtaAdded, "", folder));
  EXPECT_EQ(Read(item->id)->stopType, ST::sstPermission);
  EXPECT_THAT(notices->texts, ElementsAre(TranslatedText("Errors", "NoRightsInSharedWithMe")));
}

// A deleted file comes back from the Trash when it is the synced one, and
// otherwise from the server.
TEST_F(SharedFoldersTest, ADeletionInAReadOnlyFolderIsUndone) {
  const std::int64_t readOnly = SharedFolder("Read", "read");
  auto kept = OwnersFile(readOnly, "kept.txt", "kept");
  auto changed = OwnersFile(readOnly, "changed.txt", "server");
  auto gone = OwnersFile(readOnly, "gone.txt", "gone");
  std::string error;
  // Three ways to lose a file: kept.txt goes to the Trash unchanged, changed.txt is edited first,
  // so the Trash holds a content the server never had, and gone.txt bypasses the Trash. Only the
  // first can be put back from the disk.
  ASSERT_TRUE(MoveToTrash(Where(*kept), error)) << error;
  WriteFile(Where(*changed), "edited before the deletion");
  ASSERT_TRUE(MoveToTrash(Where(*changed), error)) << error;
  fs::remove(Where(*gone));

  for (auto* item : {kept.get(), changed.get(), gone.get()}) {
    EXPECT_TRUE(CheckToCancel(*item, A::shtaDeleted)) << item->name;
  }
  EXPECT_EQ(StatusOf(kept->id, true), S::stsSynced);
  EXPECT_EQ(Sandbox::ReadFile(Where(*kept)), "kept");
  EXPECT_FALSE(fs::exists(Where(*changed))) << "the other content went back to the Trash";
  const std::vector<TrashEntry> trash = TrashEntries();
  // Exactly one entry for changed.txt means the edited version is still in the Trash: it was
  // neither lost nor doubled while its content was compared.
  EXPECT_EQ(std::count_if(trash.begin(), trash.end(),
                          [&](const TrashEntry& e) { return e.originalPath == Where(*changed); }),
            1);
  for (auto* item : {changed.get(), gone.get()}) {
    EXPECT_TRUE(Read(item->id, true)->NewOnSite()) << item->name;
    EXPECT_EQ(TransferOf(item->id), "download " + Where(*item) + " " + std::to_string(item->size))
        << "the server's copy comes back";
  }
  EXPECT_THAT(notices->texts, ElementsAre(NoPermission()));
  // What the server's copies bring back completes the folder.
  WriteFile(Where(*changed), "server");
  WriteFile(Where(*gone), "gone");
  ExpectSameAsOwner(readOnly);
}

TEST_F(SharedFoldersTest, ARenameInAReadOnlyFolderIsTurnedBack) {
  const std::int64_t readOnly = SharedFolder("Read", "read");
  const std::int64_t plans = OwnersFolder(readOnly, "plans");
  auto file = OwnersFile(readOnly, "a.txt", "a");
  // The renames are done on the disk first, while the rows still carry the old names, just as a
  // change is found. The new name reaches CheckToCancel as its text argument.
  fs::rename(Where(*file), paths.at(readOnly) + "/b.txt");
  fs::rename(paths.at(plans), paths.at(readOnly) + "/ideas");

  // The turn-back is checked for a file and for a folder, and with each of the two rename actions.
  // The tree comparison at the end shows that a.txt and plans have their old names on the disk
  // again.
  EXPECT_TRUE(CheckToCancel(*file, A::shtaRenamedOld, "b.txt", folder));
  EXPECT_TRUE(CheckToCancel(*Read(plans), A::shtaRenamedNew, "ideas", nullptr));

  EXPECT_EQ(StatusOf(file->id, true), S::stsSynced);
  EXPECT_EQ(StatusOf(plans), S::stsSynced);
  ExpectSameAsOwner(readOnly);
}

TEST_F(SharedFoldersTest, ARenameThatCannotBeTurnedBackKeepsTheCopyAndFetchesTheServersVersion) {
  const std::int64_t readOnly = SharedFolder("Read", "read");
  auto file = OwnersFile(readOnly, "a.txt", "a");
  const std::string renamed = paths.at(readOnly) + "/b.txt";
  fs::rename(Where(*file), renamed);
  // The fault hits only a rename step that concerns b.txt; other steps get 0 and run normally. So
  // the turn-back fails, while storing the copy as an item of its own still works.
  LocalDisk::SetDiskFault([&](std::string_view step, const std::string& path) {
    return step == "rename" && path == renamed ? EACCES : 0;
  });

  EXPECT_TRUE(CheckToCancel(*file, A::shtaRenamedOld, "b.txt", folder));
  LocalDisk::SetDiskFault(nullptr);

  EXPECT_TRUE(fs::exists(renamed));
  EXPECT_TRUE(Fetched(file->id)) << "the server's a.txt comes back";
  // The copy is looked up by name and directory, because it has got a new row whose id the test
  // can't know.
  auto copy =
      GetSTask(sync->List, "b.txt", paths.at(readOnly), true, TSyncAnalysisType::satBoth, false);
  ASSERT_TRUE(copy) << "the renamed file is a local item of its own";
  EXPECT_EQ(copy->stopType, ST::sstPermission) << "which the server does not take either";
}

TEST_F(SharedFoldersTest, AChangeInAReadOnlyFolderBecomesAConflictedCopy) {
  const std::int64_t readOnly = SharedFolder("Read", "read");
  auto file = OwnersFile(readOnly, "a.txt", "server");
  WriteFile(Where(*file), "my change");

  EXPECT_TRUE(CheckToCancel(*file, A::shtaUpdated));

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(paths.at(readOnly))) {
    names.push_back(entry.path().filename().string());
  }
  // One entry means that a.txt itself is gone from the disk for now: its content lives on under
  // the conflicted name, and the free name is left to the server's version.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_THAT(names[0], ::testing::StartsWith("a (conflicted by desk "));
  EXPECT_EQ(Sandbox::ReadFile(paths.at(readOnly) + "/" + names[0]), "my change");
  EXPECT_TRUE(Fetched(file->id)) << "the server's version comes back";
  auto copy =
      GetSTask(sync->List, names[0], paths.at(readOnly), true, TSyncAnalysisType::satBoth, false);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->stopType, ST::sstPermission);
  EXPECT_THAT(notices->texts, ElementsAre(NoPermission()));
}

TEST_F(SharedFoldersTest, ChangesTheUserMayMakeAreNotCancelled) {
  // Two different reasons for false are covered: the user has write access, or the item is stopped
  // and so isn't judged at all, even in a read-only folder. No notice may appear in either case.
  const std::int64_t writable = SharedFolder("Write", "write");
  auto file = OwnersFile(writable, "a.txt", "a");
  for (A action : {A::shtaDeleted, A::shtaRenamedOld, A::shtaUpdated, A::shtaMoved}) {
    EXPECT_FALSE(CheckToCancel(*file, action, "b.txt", folder)) << static_cast<int>(action);
  }
  const std::int64_t readOnly = SharedFolder("Read", "read");
  auto stopped = OwnersFile(readOnly, "s.txt", "s");
  stopped->stopType = ST::sstManually;
  EXPECT_FALSE(CheckToCancel(*stopped, A::shtaDeleted));
  EXPECT_THAT(notices->texts, IsEmpty());
  ExpectSameAsOwner(writable);
}

// ---- Sharing of own folders ----

class SharingIconsTest : public SharedFoldersTest {
 protected:
  // The folder's custom icon index; 0 when it has none.
  static int IconOf(const std::string& path) {
    std::string file;
    int index = 0;
    bool warn = false;
    // A folder without an icon gives 0, so the tests can compare one number. The icons they expect
    // are all negative and can't be mixed up with it.
    return TLocalProc::GetFolderIcon(path, file, index, warn) ? index : 0;
  }
};

TEST_F(SharingIconsTest, AnOwnFolderShowsItsSharingByItsIcon) {
  const std::int64_t team = ServerFolder(kRootId, "Team");
  auto item = Read(team);
  struct Case {
    int shareMode;
    bool hasInvites;
    int icon;
  };
  // The rows run on one folder, so each must replace what the one before left. Mode 1 with
  // invitations gives -4015 and without them -4014, and mode 0 with invitations gives -4016. The
  // last row follows one that sets an icon, so its 0 proves the removal for a mode that is neither
  // 0 nor 1.
  const std::vector<Case> cases = {
      {1, true, -4015}, {1, false, -4014}, {0, true, -4016},
      {0, false, 0},    {1, true, -4015},  {7, true, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetShared(*item, c.shareMode, c.hasInvites, ""));
    EXPECT_EQ(IconOf(paths.at(team)), c.icon) << c.shareMode << " " << c.hasInvites;
    EXPECT_EQ(item->shared, c.shareMode == 1) << c.shareMode;
  }
  // Without the share mode deciding, only a folder that is not shared loses its icon.
  SetShared(*item, 1, false, "");
  ASSERT_TRUE(SetShared(*item, true, "", false, 0, false));
  EXPECT_EQ(IconOf(paths.at(team)), -4014);
  ASSERT_TRUE(SetShared(*item, false, "", false, 0, false));
  EXPECT_EQ(IconOf(paths.at(team)), 0);
}

TEST_F(SharingIconsTest, ASpecialFolderWithItsOwnDesktopIniKeepsItsIcon) {
  const std::int64_t music = ServerFolder(kRootId, "My Music");
  // The icon is written before any sharing call, so the folder has one of its own when SetShared
  // runs. It must stay -4010 both when the folder is shared and when it isn't; the folder named
  // "Music" gets the sharing icon.
  FolderSettings::WriteIniValue(paths.at(music), ".ShellClassInfo", "IconResource",
                                "music.dll,-4010");
  auto item = Read(music);
  for (const int shareMode : {1, 0}) {
    ASSERT_TRUE(SetShared(*item, shareMode, true, ""));
    EXPECT_EQ(IconOf(paths.at(music)), -4010) << shareMode;
  }
  const std::int64_t plain = ServerFolder(kRootId, "Music");  // not a special name
  auto other = Read(plain);
  ASSERT_TRUE(SetShared(*other, 1, false, ""));
  EXPECT_EQ(IconOf(paths.at(plain)), -4014);
}

TEST_F(SharingIconsTest, FolderPropertiesComeFromTheServerAndAreCachedOrForgotten) {
  const std::int64_t team = ServerFolder(kRootId, "Team");
  auto item = Read(team);
  TFolderProperties shared;
  shared.ShareMode = 1;
  shared.Access = 1;
  // One call changes three places: the server's properties, the folder's icon and the stored row,
  // which the checks below read.
  ASSERT_TRUE(SetFolderProperties(*item, shared));
  EXPECT_EQ(IconOf(paths.at(team)), -4014);
  EXPECT_EQ(db->GetFolderProperties(team, false)->ShareMode, 1);

  const std::size_t asked = ServiceCalls("getFolderPermissions");
  const auto cached = GetFolderProperties(*item, false);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->ShareMode, 1);
  EXPECT_EQ(ServiceCalls("getFolderPermissions"), asked) << "the cached row answers";
  // Made private on the web site: the refresh takes the server's word over
  // the cache.
  TFolderProperties closed;
  closed.ShareMode = 0;
  closed.Access = 0;
  // The change goes straight to the server, past the stored row, which therefore still says 1 on
  // the next line. UpdateFolderProperties then brings the row to 0 and takes the icon off.
  ASSERT_EQ(AcquireMyWeb()->setFolderSharingProperties(team, closed), "");
  EXPECT_EQ(db->GetFolderProperties(team, false)->ShareMode, 1);
  EXPECT_TRUE(UpdateFolderProperties(*item));
  EXPECT_EQ(db->GetFolderProperties(team, false)->ShareMode, 0);
  EXPECT_EQ(IconOf(paths.at(team)), 0);

  Service().ScriptFault("getFolderPermissions", "fault", 5, "Internal error");
  // With true the server is asked even though a row is stored. When that fails, the row goes too,
  // so an outdated share mode isn't used as the answer later.
  EXPECT_FALSE(GetFolderProperties(*item, true));
  EXPECT_FALSE(db->GetFolderProperties(team, false)) << "a failed read drops the cached row";
  auto file = ServerFile(team, "a.txt");
  EXPECT_FALSE(GetFolderProperties(*file, true)) << "files have none";
}

TEST_F(SharingIconsTest, TheAccessOfASharedFolderSetsTheReadOnlyStateBelowIt) {
  const std::int64_t readOnly = SharedFolder("Read", "read");
  auto file = OwnersFile(readOnly, "a.txt", "a");
  const auto access = GetSharedFolderProperties(*Read(readOnly), true);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->Access, 0);
  EXPECT_TRUE(access->SharedWithMe);
  EXPECT_EQ(db->GetFolderProperties(readOnly, true)->Access, 0);
  // A refusal is an answer here, not an error: the call still returns properties, with an Access
  // of 2, and that value gives no right to edit either.
  Service().ScriptFault("getInvitePermission", "fault", 5, "Access denied");
  const auto refused = GetSharedFolderProperties(*Read(readOnly), true);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Access, 2);
  EXPECT_FALSE(HasEditRights(*file, true));
}

// ---- Files the server takes away, and leaving a folder ----

TEST_F(SharedFoldersTest, ASharedFileTheServerNoLongerShowsIsRemovedLocally) {
  const std::int64_t shared = SharedFolder("Team", "write");
  auto refused = OwnersFile(shared, "refused.txt", "r");
  auto publisher = OwnersFile(shared, "publisher.txt", "p");
  auto fine = OwnersFile(shared, "fine.txt", "f");
  // The fault stands for a server that refuses the file. It is cleared right after this call, so
  // that the next two files get the service's real answers: one marked for its publisher only, the
  // other visible as before.
  Service().ScriptFault("getFilePropertiesInfo", "fault", 5, "Access denied");
  EXPECT_TRUE(UpdateFileProperties(*refused));
  Service().ClearFaults();
  Service().Admin("/admin/change",
                  {{"op", "publisheronly"}, {"file", "1"}, {"id", std::to_string(publisher->id)}});
  EXPECT_TRUE(UpdateFileProperties(*publisher));
  EXPECT_TRUE(UpdateFileProperties(*fine));
  auto own = ServerFile(ServerFolder(kRootId, "mine"), "own.txt");
  const std::size_t asked = ServiceCalls("getFilePropertiesInfo");
  // The count before and after shows that an own file never reaches the server on this path. The
  // result is true in all four calls, so removal has to be read from the disk and the rows.
  EXPECT_TRUE(UpdateFileProperties(*own));
  EXPECT_EQ(ServiceCalls("getFilePropertiesInfo"), asked) << "own files are not asked about";

  EXPECT_FALSE(fs::exists(Where(*refused)));
  EXPECT_FALSE(fs::exists(Where(*publisher)));
  EXPECT_TRUE(fs::exists(Where(*fine)));
  EXPECT_FALSE(Read(refused->id, true));
  EXPECT_FALSE(Read(publisher->id, true));
}

TEST_F(SharedFoldersTest, LeavingSharedFoldersWithdrawsTheUsersInvitation) {
  const std::int64_t team = SharedFolder("Team", "write");
  const std::int64_t stopped = SharedFolder("Stopped", "write");
  const std::int64_t other = SharedFolder("Other", "read");
  auto stop = Read(stopped);
  stop->stopType = ST::sstManually;
  // `stop` is an object of the test's own, so the stop must be saved for the run over the
  // subfolders to see it in the row.
  stop->Save({TSyncTaskParam::stpStopType});

  ASSERT_TRUE(UnsubscribeSubTasks(*Read(kSharedWithMeId)));

  const auto left = [](const std::string& name) {
    return Format(TranslatedText("SyncTranslation", "deleteSharedFolderByUser"), {name});
  };
  // The two folders left each give a notice with their name, in no fixed order. Stopped gives
  // none, and its access is still 1 further down.
  EXPECT_THAT(notices->texts, ::testing::UnorderedElementsAre(left("Team"), left("Other")));
  constexpr int kRefused = 2;
  EXPECT_EQ(AcquireMyWeb()->getInvitePermission(team), kRefused)
      << "the user is no member any more";
  EXPECT_EQ(AcquireMyWeb()->getInvitePermission(other), kRefused);
  EXPECT_EQ(AcquireMyWeb()->getInvitePermission(stopped), 1) << "a stopped folder is skipped";
  // Leaving twice fails because the user is no longer a member. A folder with a local id was never
  // on the server, so there is nothing to withdraw and the answer is true.
  EXPECT_FALSE(Unsubscribe(*Read(team))) << "a folder left already is refused";
  EXPECT_TRUE(Unsubscribe(*Folder(-5, kRootId, "local only"))) << "nothing to leave";
}

}  // namespace
}  // namespace vexil::test
