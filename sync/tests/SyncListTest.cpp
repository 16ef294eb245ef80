// The folder list over a real sync.db: loading it, the temporary ids, and
// the lookups of folders, items and transfers across every sync folder.
#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "database/SyncListLookups.h"
#include "foundation/LocalDisk.h"
#include "serverapi/Account.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncList.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/CaseNames.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using DTS = TDownloadTaskStatus;
using DTP = TDownloadTaskParam;
using F = TFolderIsAlreadySyncType;
using S = TSyncTaskStatus;
// Repeats the fixture's constant at namespace scope, because the PathCase table further down
// stands outside any fixture class and could not name it unqualified.
constexpr std::int64_t kRootId = SyncedItemTest::kRootId;
namespace fs = std::filesystem;

// Works on two copies of the folders: the objects in sync->List and the rows in sync.db. The
// helpers below change one or both, and Load replaces the first with what the second holds, so a
// folder that was never stored is gone after it.
class SyncListTest : public SyncedItemTest {
 public:
  SyncListTest() {
    auto account = std::make_unique<TAccount>();
    // The plain pointer is taken before the move, since gAccount owns the account afterwards. It
    // stays valid until gAccount.Free() in the destructor.
    this->account = account.get();
    gAccount.Set(std::move(account));
  }
  ~SyncListTest() override {
    // The disk fault hooks set by a test capture its local variables by reference, so none may
    // stay installed once the test body has ended.
    LocalDisk::SetDiskFault(nullptr);
    gAccount.Free();
  }

  // A folder row (and the list's object) rooted at `path`; with a root row.
  TSyncFolder* AddFolder(std::int64_t id, const std::string& path, std::int64_t parent = 0,
                         bool withRoot = true) {
    auto* folder = new TSyncFolder();
    folder->ID = id;
    folder->Name = fs::path(path).filename().string();
    folder->PCFolder = path;
    folder->ParentID = parent;
    sync->List.Add(folder);
    EXPECT_TRUE(Save(*folder, true));
    // The root item carries the folder's own ID both as its id and as its SFolder_id, so Read(200)
    // gives the root item of folder 200. Passing withRoot as false leaves the folder without that
    // item, the state from which Load has to recreate it.
    if (withRoot) {
      TOwnedRef<TSyncTask> root(new TSyncTask);
      root->id = id;
      root->isFile = false;
      root->SFolder_id = id;
      root->name = folder->Name;
      root->directory = fs::path(path).parent_path().string();
      root->Status = S::stsSynced;
      EXPECT_TRUE(root->Save({}, true));
    }
    return folder;
  }
  // A transfer row of the given status, kind and direction, with the item
  // (id 1000 + id) that refers to it.
  void Transfer(std::int64_t id, DTS status, TSyncTaskAction action = TSyncTaskAction::staDownload,
                bool isFile = true, std::int64_t uploadId = 0) {
    // The item's id is offset so that it does not clash with the transfer's: transfer 50 gets item
    // 1050, and transfer -170 gets item 830. A temporary transfer id therefore comes with an item
    // whose id is positive.
    const std::string name = "t" + std::to_string(id);
    auto item = isFile ? File(1000 + id, kRootId, name) : Folder(1000 + id, kRootId, name);
    TOwnedRef<TDownloadTask> task(new TDownloadTask);
    task->id = id;
    task->isFile = isFile;
    task->name = name;
    task->directory = rootPath;
    task->Status = status;
    task->Action = action;
    task->UploadId = uploadId;
    ASSERT_TRUE(db->AddItem(TTableList::tlDTask, task.get()));
    // The item was stored before its transfer existed, so the reference is written afterwards, and
    // as that single column only.
    item->DTask_id = id;
    ASSERT_TRUE(item->Save({TSyncTaskParam::stpDTaskId}));
  }
  static std::vector<std::int64_t> Ids(const std::unique_ptr<TDownloadTaskList>& tasks) {
    // A null list and an empty one both give an empty vector, so a comparison through this helper
    // does not tell them apart.
    std::vector<std::int64_t> ids;
    for (int i = 0; tasks && i < tasks->Count(); ++i) ids.push_back(tasks->GetItems(i)->id);
    return ids;
  }
  // The folders as stored, for Load.
  void StoreListedFolder() { ASSERT_TRUE(Save(*sync->List.GetItems(0), true)); }

  TAccount* account = nullptr;
};

TEST_F(SyncListTest, AFreshDatabaseHandsOutDistinctTemporaryIdsFromMinus101) {
  ASSERT_TRUE(Load(sync->List));
  // The fixture's own folder is in the list but has no stored folder row, so loading leaves
  // nothing.
  EXPECT_EQ(sync->List.Count(), 0);
  EXPECT_EQ(sync->List.getNextCurLocalID(), -101);
  EXPECT_EQ(sync->List.getNextCurLocalID(), -102);

  // Each thread appends to a vector of its own, which leaves getNextCurLocalID as the only thing
  // the threads share. The vectors are read only after every join.
  std::vector<std::vector<std::int64_t>> got(8);
  std::vector<std::thread> threads;
  for (auto& ids : got) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) ids.push_back(sync->List.getNextCurLocalID());
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::int64_t> distinct;
  for (const auto& ids : got) distinct.insert(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), 4000U);
  // Two ids were taken before the threads started, so 8 x 500 calls must cover -103 down to -102 -
  // 4000 = -4102. With 4000 distinct values between these ends there is neither a gap nor a
  // repeat.
  EXPECT_EQ(*distinct.rbegin(), -103);
  EXPECT_EQ(*distinct.begin(), -4102);
}

TEST_F(SyncListTest, LoadGoesBelowEveryStoredTemporaryId) {
  StoreListedFolder();
  File(-150, kRootId, "new.txt", S::stsNew);
  // The lowest temporary id belongs to a transfer here and not to an item: items reach -150,
  // transfers -170, so the next id is -171. Looking at the items alone would give -151, and later
  // ids would run into the stored transfer.
  Transfer(-170, DTS::dtsReady, TSyncTaskAction::staUpload);
  ASSERT_TRUE(Load(sync->List));
  EXPECT_EQ(sync->List.getNextCurLocalID(), -171);
}

TEST_F(SyncListTest, LoadRecreatesAMissingRootItemAndTheFolderIsNewAgain) {
  const std::string other = sandbox.Dir("Other").string();
  // Stored without a root item and then marked as analyzed, so the sfsNew seen after Load can only
  // come from the missing item.
  TSyncFolder* folder = AddFolder(200, other, 0, false);
  folder->SetStatus(TSyncFolderStatus::sfsAnalyzed);
  ASSERT_TRUE(Save(*folder, false));
  ASSERT_TRUE(Load(sync->List));
  // Only folder 200 has a stored row; the fixture's folder was never saved and drops out of the
  // list.
  ASSERT_EQ(sync->List.Count(), 1);
  EXPECT_EQ(sync->List.GetItems(0)->Status(), TSyncFolderStatus::sfsNew);
  auto root = Read(200);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "Other");
  EXPECT_EQ(root->directory, sandbox.Root().string());
  EXPECT_EQ(root->SFolder_id, 200);
  EXPECT_EQ(root->Status, S::stsSynced);
  // Becoming new because of a missing root does not ask for a reanalysis of the account, unlike
  // the stored sfsNewReanalize in the next test.
  EXPECT_FALSE(account->reAnalyze);
}

TEST_F(SyncListTest, AStoredReanalysisBecomesNewAndAsksTheAccountForOne) {
  TSyncFolder* folder = AddFolder(200, sandbox.Dir("Other").string());
  folder->SetStatus(TSyncFolderStatus::sfsNewReanalize);
  ASSERT_TRUE(Save(*folder, false));
  // An analyzed folder with its root item in place is the counterpart: it keeps its status through
  // the same Load, so the reset applies to single folders and not to the whole list.
  TSyncFolder* kept = AddFolder(300, sandbox.Dir("Kept").string());
  kept->SetStatus(TSyncFolderStatus::sfsAnalyzed);
  ASSERT_TRUE(Save(*kept, false));
  ASSERT_TRUE(Load(sync->List));
  ASSERT_EQ(sync->List.Count(), 2);
  EXPECT_EQ(sync->List.GetSFolder(200)->Status(), TSyncFolderStatus::sfsNew);
  EXPECT_EQ(sync->List.GetSFolder(300)->Status(), TSyncFolderStatus::sfsAnalyzed);
  EXPECT_TRUE(account->reAnalyze);
}

TEST_F(SyncListTest, SaveWritesEveryFolderAndNeedsTheDatabaseFile) {
  AddFolder(200, sandbox.Dir("Other").string());
  // Index 1 is folder 200, as the fixture's folder comes first. The new name is only in memory
  // until the list is saved.
  sync->List.GetItems(1)->Name = "Renamed";
  // The fixture's folder gets its row here, so both folders of the list are stored before the list
  // as a whole is saved.
  StoreListedFolder();
  ASSERT_TRUE(Save(sync->List, false));
  ASSERT_TRUE(Load(sync->List));
  EXPECT_EQ(sync->List.GetSFolder(200)->Name, "Renamed");
  const std::string userDir = desktop->Path.myUserDir;
  // With the user directory empty the database file is not found at its place and the save must
  // answer false. The path is put back so that the fixture is taken down with the value it was set
  // up with.
  desktop->Path.myUserDir.clear();
  EXPECT_FALSE(Save(sync->List, false));
  desktop->Path.myUserDir = userDir;
}

// Where a path stands to the synced folders: a sync root at Sync with a
// folder item Sub, a second root nested in Sub, and a linked folder outside.
struct PathCase {
  const char* what;
  const char* path;  // below the sandbox, or absolute when it starts with "/"
  // Handed to CheckIfAlreadySync beside the path, 0 when the path alone decides. The last two
  // cases use a path that matches nothing, so their answers come from the id: 10 is a folder item
  // and gives fasAsChild, kRootId gives fasSelf.
  std::int64_t id;
  // The relation is to known folders, not to the area below a root: "Sync/Sub" has a folder item
  // and is fasAsChild, while "Sync/new" lies in the same root without one and is fasNone.
  F already;
  bool validPlain;     // ValidateDirectory without isShortcutTarget
  bool validTarget;    // with it
  std::int64_t owner;  // GetSFolder(path): the folder's ID, 0 for none
};

// GoogleTest finds this by argument-dependent lookup and shows the case's description on a failure
// instead of the bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.what;
}

class PathRulesTest : public SyncListTest, public ::testing::WithParamInterface<PathCase> {
 public:
  PathRulesTest() {
    // The fixture's root folder moves to "Sync"; the others stand beside it.
    sync->List.ClearItems();
    // The base fixture has already stored an item for kRootId, so the folder is added without one,
    // and the existing item is then moved by saving just its directory and name.
    AddFolder(kRootId, sandbox.Dir("Sync").string(), 0, false);
    TOwnedRef<TSyncTask> root = Read(kRootId);
    root->directory = sandbox.Root().string();
    root->name = "Sync";
    EXPECT_TRUE(root->Save({TSyncTaskParam::stpDirectory, TSyncTaskParam::stpName}));
    // The remembered path of the root has to follow the move before Sub is added below it.
    paths[kRootId] = sandbox.Dir("Sync").string();
    Folder(10, kRootId, "Sub");
    AddFolder(500, sandbox.Dir("Sync/Sub/Nested").string());
    // The linked folder has kRootId as its parent and no root item, so lookups can recognise it
    // only by the folder object itself.
    AddFolder(300, sandbox.Dir("Elsewhere/Linked").string(), kRootId, false);
  }
  std::string PathOf(const PathCase& c) {
    const std::string path = c.path;
    // An empty path appended with "/" yields the sandbox root with a trailing separator, so the
    // "parent of every root" case also covers a parent written that way.
    return path.starts_with("/") ? path : (sandbox.Root() / path).string();
  }
};

TEST_P(PathRulesTest, ComponentsCompareExactly) {
  const PathCase& c = GetParam();
  const std::string path = PathOf(c);
  EXPECT_EQ(CheckIfAlreadySync(sync->List, path, c.id), c.already);
  EXPECT_EQ(ValidateDirectory(sync->List, path, false), c.validPlain);
  EXPECT_EQ(ValidateDirectory(sync->List, path, true), c.validTarget);
  const TSyncFolder* owner = sync->List.GetSFolder(path);
  EXPECT_EQ(owner ? owner->ID : 0, c.owner);
}

// Paths match by whole components: "Sync2/a" begins with the text "Sync" but has no owner, and
// "sync" is a different name. Where roots are nested the inner one owns the path, so
// "Sync/Sub/Nested/x" gives 500 and not kRootId. A place inside the ordinary roots is valid in
// itself but not as a shortcut's target; a place above a root or inside the linked folder is valid
// as neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathRulesTest,
    ::testing::Values(
        PathCase{"the root", "Sync", 0, F::fasSelf, true, false, kRootId},
        PathCase{"the root with a trailing slash", "Sync/", 0, F::fasSelf, true, false, kRootId},
        PathCase{"a synced folder inside", "Sync/Sub", 0, F::fasAsChild, true, false, kRootId},
        PathCase{"a file's place inside", "Sync/new", 0, F::fasNone, true, false, kRootId},
        PathCase{"inside the nested root", "Sync/Sub/Nested/x", 0, F::fasNone, true, false, 500},
        PathCase{"a name that extends the root's", "Sync2/a", 0, F::fasNone, true, true, 0},
        PathCase{"another case", "sync", 0, F::fasNone, true, true, 0},
        PathCase{"the parent of every root", "", 0, F::fasAsParent, false, false, 0},
        PathCase{"inside the linked folder", "Elsewhere/Linked/x", 0, F::fasNone, false, false,
                 300},
        PathCase{"a parent of the linked folder", "Elsewhere", 0, F::fasAsParent, false, false, 0},
        PathCase{"a root's name elsewhere", "/Sync", 0, F::fasNone, true, true, 0},
        PathCase{"the id of a folder item", "/nowhere", 10, F::fasAsChild, true, true, 0},
        PathCase{"the id of a root", "/nowhere", kRootId, F::fasSelf, true, true, 0}),
    CaseNamed());

TEST_F(SyncListTest, FindDirGivesTheRootOrTheFolderItemThere) {
  Folder(10, kRootId, "Sub");
  Folder(11, 10, "Deep");
  EXPECT_EQ(FindDir(sync->List, rootPath), kRootId);
  // A trailing slash makes no difference, while the case of a name does: "sub" finds nothing and
  // gives 0, the answer for an unknown directory.
  EXPECT_EQ(FindDir(sync->List, rootPath + "/"), kRootId);
  EXPECT_EQ(FindDir(sync->List, rootPath + "/Sub/Deep"), 11);
  EXPECT_EQ(FindDir(sync->List, rootPath + "/sub/Deep"), 0);
  EXPECT_EQ(FindDir(sync->List, rootPath + "/Nothing"), 0);
}

TEST_F(SyncListTest, AnItemByNameTriesTheLinkedFolderOfAShortcut) {
  Folder(10, kRootId, "Shared.lnk");
  File(11, kRootId, "a.txt");
  auto gone = File(12, kRootId, "gone.txt");
  gone->Status = S::stsDeleted;
  // Only the status changes; the row of gone.txt stays in the table, so the lookup has to leave it
  // out itself.
  gone->Save({TSyncTaskParam::stpStatus});
  const auto find = [&](const std::string& name, bool isFile, bool shortcuts) {
    auto item = GetSTask(sync->List, name, rootPath, isFile, TSyncAnalysisType::satBoth, shortcuts);
    return item ? item->id : 0;
  };
  EXPECT_EQ(find("a.txt", true, false), 11);
  EXPECT_EQ(find("A.txt", true, false), 0) << "local names compare exactly";
  EXPECT_EQ(find("gone.txt", true, true), 0) << "never a deleted item";
  // Item 10 is a folder, so asking for a file of that name fails until shortcuts are allowed.
  EXPECT_EQ(find("Shared.lnk", true, false), 0);
  EXPECT_EQ(find("Shared.lnk", true, true), 10) << "the shortcut file is the linked folder";
  EXPECT_EQ(find("Shared", false, true), 0) << "one sync folder: no shortcut name";
  // The same lookup that just gave 0 now finds item 10: the name without ".lnk" is tried only when
  // the list holds more than one sync folder.
  AddFolder(200, sandbox.Dir("Other").string());
  EXPECT_EQ(find("Shared", false, true), 10);
}

TEST_F(SyncListTest, ItemsByMD5AndByTheirTransfersUploadId) {
  auto file = File(11, kRootId, "a.txt");
  file->md5 = "0cc175b9c0f1b6a831c399e269772661";
  file->Save({TSyncTaskParam::stpMD5});
  // The explicit std::string picks the GetSTask overload that searches by MD5.
  EXPECT_EQ(GetSTask(sync->List, std::string("0cc175b9c0f1b6a831c399e269772661"))->id, 11);
  auto fresh = File(-12, kRootId, "b.txt", S::stsNew);
  // Transfer -13 carries upload id 777, so the item answers to its own id -12 and, through the
  // transfer, to 777. The kind still has to match, hence nothing for a folder with 777.
  GiveTask(*fresh, -13, 777);
  ASSERT_TRUE(GetActiveSTask(-12, true));
  EXPECT_EQ(GetActiveSTask(777, true)->id, -12);
  EXPECT_FALSE(GetActiveSTask(777, false));
}

TEST_F(SyncListTest, SharedWithMeIsMadeAsASiteAdditionWhenItsFolderIsMissing) {
  const std::string path = rootPath + "/Shared With Me";
  Folder(kSharedWithMeId, kRootId, "Shared With Me");
  int made = 0;
  // The hook returns 0, which lets each step go ahead, and only counts the attempts to make this
  // one directory. Two lookups follow and the count must stay at 1.
  LocalDisk::SetDiskFault([&](std::string_view step, const std::string& at) {
    if (at == path && step == "mkdir") ++made;
    return 0;
  });
  auto item = GetSharedWithMeSTask(sync->List);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->name, "Shared With Me");
  EXPECT_EQ(item->parentId, kRootId);
  EXPECT_TRUE(fs::is_directory(path)) << "its missing folder is made";
  EXPECT_EQ(Read(kSharedWithMeId)->Status, S::stsSynced);
  EXPECT_EQ(GetSharedWithMeSTask(sync->List)->id, kSharedWithMeId);
  EXPECT_EQ(made, 1) << "an existing folder is answered as stored";

  // The directory has to be gone again, or the next lookup would answer with the stored item
  // without reaching the mkdir that is made to fail. The item's row still exists then, yet the
  // answer is null.
  fs::remove(path);
  LocalDisk::SetDiskFault([&](std::string_view step, const std::string& at) {
    return at == path && step == "mkdir" ? EACCES : 0;
  });
  EXPECT_FALSE(GetSharedWithMeSTask(sync->List));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(Contains(LogUpToNow(), "Can't add 'Shared with me' folder"));
}

TEST_F(SyncListTest, DeleteWithSubsRemovesTheWholeSubtree) {
  auto top = Folder(10, kRootId, "Top");
  Folder(11, 10, "Mid");
  File(12, 11, "deep.txt");
  File(13, 10, "near.txt");
  File(14, kRootId, "other.txt");
  // A null item is answered with false and deletes nothing.
  EXPECT_FALSE(DeleteSTaskWithSubs(nullptr));
  ASSERT_TRUE(DeleteSTaskWithSubs(top.get()));
  // Item 12 sits two levels below Top, so the deletion has to follow the children's children. Item
  // 14 and the root lie outside the subtree and must remain.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM STask WHERE ST_id IN (10, 11, 12, 13)"), 0);
  EXPECT_TRUE(Read(14, true));
  EXPECT_TRUE(Read(kRootId));
}

TEST_F(SyncListTest, TransfersByIdFilterAndUploadId) {
  Transfer(50, DTS::dtsReady);
  Transfer(-60, DTS::dtsLoading, TSyncTaskAction::staUpload, true, 900);
  EXPECT_EQ(GetDTask(50, true)->id, 50);
  EXPECT_FALSE(GetDTask(50, false));
  // The first set names the criteria that count, and the later arguments supply their values. The
  // 0 for the upload id is therefore not compared here, although transfer -60 has 900.
  auto upload = GetDTask({DTP::dtpStatus, DTP::dtpAction}, 0, {DTS::dtsLoading}, true,
                         TSyncTaskAction::staUpload);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->id, -60);
  EXPECT_FALSE(GetDTask({DTP::dtpStatus}, 0, {DTS::dtsError}, true, TSyncTaskAction::staNone));
  EXPECT_EQ(GetDTask({DTP::dtpUploadId}, 900)->id, -60);
  // The same 900 finds nothing once dtpUploadId is not among the criteria.
  EXPECT_FALSE(GetDTask({DTP::dtpStatus}, 900));
}

TEST_F(SyncListTest, ActiveTransfersForTheTasksWindowComeRunningWaitingFailed) {
  Transfer(1, DTS::dtsError);
  Transfer(2, DTS::dtsReady);
  Transfer(3, DTS::dtsLoading);
  Transfer(4, DTS::dtsLoaded);
  Transfer(5, DTS::dtsStoped);
  Transfer(6, DTS::dtsCheckingMD5);
  Transfer(7, DTS::dtsReady, TSyncTaskAction::staDownload, false);
  // The order goes by status group and then by id: loading and checking (3, 6), ready (2), stopped
  // (5), failed (1). The loaded transfer 4 and the folder transfer 7 are left out. The limit cuts
  // after sorting, so a limit of 3 keeps 3, 6 and 2 and drops the failed one first.
  EXPECT_THAT(Ids(GetActiveDTasksEx(10)), ElementsAre(3, 6, 2, 5, 1));
  EXPECT_THAT(Ids(GetActiveDTasksEx(3)), ElementsAre(3, 6, 2));
  // This list goes by id alone, so with a limit of 2 it gives 1 and 2 even though transfer 3 is
  // the one running.
  EXPECT_THAT(Ids(GetActiveDTasks(TSyncTaskAction::staDownload, 10)), ElementsAre(1, 2, 3, 5, 6));
  EXPECT_THAT(Ids(GetActiveDTasks(TSyncTaskAction::staDownload, 2)), ElementsAre(1, 2));
}

}  // namespace
}  // namespace vexil::test
