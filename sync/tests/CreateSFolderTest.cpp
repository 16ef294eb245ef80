// Making a sync folder against the stand-in service over a real sync.db.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "database/DB.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/MyObjects.h"
#include "foundation/MyProcPaths.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "sync/CreateSFolderThread.h"
#include "sync/SyncListCreate.h"
#include "tests/support/Eventually.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

// Makes sync folders through CreateSFolder, in the form that returns the folder and in the form
// that runs a thread, and checks the traces on the local disk, in the SFolder and STask rows, in
// the sync list, in the service's calls and in the messages to the main window. The constructor
// hands a new TSync to gSync, and the tests reach it through a plain pointer. A test prepares the
// service or the disk, makes the folder and compares these traces; the failing cases check that
// nothing half made stays behind.
class CreateSFolderTest : public ServiceApiTest {
 protected:
  CreateSFolderTest() {
    auto sync = std::make_unique<TSync>();
    // The local hides the member, hence this->. The plain pointer has to be taken before the next
    // line moves ownership to gSync, which leaves the local empty.
    this->sync = sync.get();
    gSync.Set(std::move(sync));
    accountRoot = AcquireMyWeb()->getRoot()->id;
  }
  // This body runs before the members are destroyed, so the controller goes while the database is
  // still there.
  ~CreateSFolderTest() override { gSync.Free(); }

  // The connection is looked up by tlConfig, yet the tests count SFolder and STask rows through
  // it, so these tables have to live in the same database.
  std::int64_t Rows(const std::string& sql) {
    return GlobalDB()->GetConnection(TTableList::tlConfig)->ExecInt64(sql);
  }
  // The processing states posted to the main window, in order.
  std::vector<WParam> States() {
    std::vector<WParam> states;
    for (const Message& m : mainWindow->Messages(WM_PROCESSING_STATUS)) states.push_back(m.wParam);
    return states;
  }
  // Passes 0 as the parent on the service, which suits folders that need no creating there; a
  // temporary id needs a real parent and goes to CreateSFolder directly. Each call reports through
  // the shared member created.
  TSyncFolderRef Create(const std::string& name, std::int64_t id, const std::string& path,
                        std::int64_t parentSFolder = 0, bool force = false) {
    return CreateSFolder(sync->List, name, id, path, 0, mainWindow->GetHandle(), created,
                         parentSFolder, force);
  }

  UserDatabase database{*desktop, sandbox};
  TSync* sync = nullptr;
  std::int64_t accountRoot = 0;
  bool created = false;
};

constexpr auto kMarkSynced = static_cast<WParam>(TProcessingFormStatus::pfsMarkSynced);
constexpr auto kCreateFolder = static_cast<WParam>(TProcessingFormStatus::pfsCreateFolder);

TEST_F(CreateSFolderTest, ARootGetsItsLocalFolderRootItemAndRow) {
  const std::int64_t photos = Service().CreateFolder(login, accountRoot, "Photos");
  const std::string path = (sandbox.Root() / "Sync/Photos").string();
  const TSyncFolderRef folder = Create("Photos", photos, path);
  ASSERT_NE(folder.get(), nullptr);
  EXPECT_EQ(folder.get()->ID, photos);
  EXPECT_EQ(folder.get()->PCFolder, path);
  EXPECT_EQ(folder.get()->Status(), TSyncFolderStatus::sfsNew);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_TRUE(created);
  const auto root = GlobalDB()->GetSTaskById(0, photos, false);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "Photos");
  // The root item's row keeps the path split in two: Photos as its name, the folder above it as
  // its directory.
  EXPECT_EQ(root->directory, (sandbox.Root() / "Sync").string());
  EXPECT_EQ(root->Status, TSyncTaskStatus::stsSynced);
  EXPECT_GT(root->dateLocal, 0);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM SFolder"), 1);
  EXPECT_EQ(sync->List.GetSFolder(photos), folder.get());
  EXPECT_EQ(Calls("markSynchronized"), 1U);
  EXPECT_THAT(States(), ElementsAre(kMarkSynced));
}

TEST_F(CreateSFolderTest, ATemporaryIdIsCreatedOnTheServerFirst) {
  const std::string path = (sandbox.Root() / "Fresh").string();
  fs::create_directories(path);
  // The id of -5 stands for a folder the service does not know yet, so accountRoot tells where to
  // create it; the positive id checked below is the one that replaces -5.
  const TSyncFolderRef folder = CreateSFolder(sync->List, "Fresh", -5, path, accountRoot,
                                              mainWindow->GetHandle(), created, 0, false);
  ASSERT_NE(folder.get(), nullptr);
  EXPECT_GT(folder.get()->ID, 0);
  EXPECT_FALSE(created) << "the local folder was there";
  EXPECT_EQ(Calls("createNewFolder"), 1U);
  EXPECT_THAT(States(), ElementsAre(kCreateFolder, kMarkSynced));
  EXPECT_TRUE(GlobalDB()->GetSTaskById(0, folder.get()->ID, false));
}

TEST_F(CreateSFolderTest, ALinkedFolderWritesNoRootItem) {
  const std::int64_t shared = Service().CreateFolder(login, accountRoot, "Shared");
  // The parent 100 makes this a linked folder: its SFolder row is written, but no STask row, and
  // the service is not asked to mark it.
  const TSyncFolderRef folder = Create("Shared", shared, "", 100);
  ASSERT_NE(folder.get(), nullptr);
  EXPECT_EQ(folder.get()->ParentID, 100);
  // The drive with the most free space may change between two reads of it,
  // so the place is checked against the drive roots, not a second choice.
  const fs::path place(folder.get()->PCFolder);
  EXPECT_EQ(place.filename(), "Vexil") << "an empty place is the default one";
  EXPECT_THAT(TLocalProc::DriveRoots(), ::testing::Contains(place.parent_path().string())) << place;
  EXPECT_FALSE(GlobalDB()->GetSTaskById(0, shared, false));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM SFolder"), 1);
  EXPECT_EQ(Calls("markSynchronized"), 0U);
  EXPECT_FALSE(created);
}

TEST_F(CreateSFolderTest, AnAlreadySyncedPathRaisesAndLeavesNoRow) {
  const std::string path = (sandbox.Root() / "Sync").string();
  ASSERT_NE(Create("Sync", 0, path).get(), nullptr);
  EXPECT_THROW(Create("Sync", 0, path), TSyncException);
  EXPECT_THROW(Create("Inner", 0, path + "/Inner"), TSyncException);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM SFolder"), 1);
  EXPECT_EQ(sync->List.Count(), 1);
}

TEST_F(CreateSFolderTest, ALocalFolderThatCannotBeMadeRaisesWithItsPath) {
  // A regular file stands where a folder would be needed, so making Photos below it fails on the
  // disk.
  std::ofstream(sandbox.Root() / "plain.txt") << "x";
  const std::int64_t photos = Service().CreateFolder(login, accountRoot, "Photos");
  const std::string path = (sandbox.Root() / "plain.txt/Photos").string();
  try {
    Create("Photos", photos, path);
    ADD_FAILURE() << "no exception";
  } catch (const TMyException& e) {
    EXPECT_EQ(e.Message(), path);
  }
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM SFolder"), 0);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM STask"), 0);
  EXPECT_EQ(sync->List.Count(), 0);
  EXPECT_EQ(Calls("markSynchronized"), 0U);
}

TEST_F(CreateSFolderTest, ADatabaseFailureInsideTheTransactionLeavesNoPartialRows) {
  const std::int64_t photos = Service().CreateFolder(login, accountRoot, "Photos");
  // A stale row of that id: the folder's insert fails after the root item's.
  TSyncFolder stale;
  stale.ID = photos;
  stale.PCFolder = "/gone";
  // Written to the database but not to the list, so the call gets as far as its inserts and meets
  // the duplicate id there; no STask row afterwards means that the root item's insert was taken
  // back.
  ASSERT_TRUE(GlobalDB()->AddSFolder(stale));
  EXPECT_THROW(Create("Photos", photos, (sandbox.Root() / "Photos").string()), TDBException);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM STask"), 0);
  EXPECT_EQ(sync->List.Count(), 0);
}

TEST_F(CreateSFolderTest, TheThreadFormLeavesItsErrorAndPassesTheWholeParentId) {
  std::mutex lock;
  std::vector<std::string> results;
  // Runs when a thread reports its result, while the test reads results from its own thread, hence
  // the lock. A success is told by the link path, which shows that it travelled with the thread; a
  // failure by the error text.
  const auto record = [&](TThread& thread) {
    auto& done = dynamic_cast<TCreateSFolderThread&>(thread);
    const std::lock_guard guard(lock);
    results.push_back(done.SFolder.get() ? "folder " + done.LnkPath : done.resultText);
  };
  // A parent id beyond 32 bits whose low half is the account's root.
  const std::int64_t farParent = (std::int64_t{1} << 32) + accountRoot;
  // With a root id of 12, farParent is 4294967308. Cut to 32 bits it would be 12 again and the
  // folder would be made under the root, so the error below proves that the whole id was sent.
  CreateSFolder("Far", -5, (sandbox.Root() / "Far").string(), mainWindow->GetHandle(), record,
                farParent, 0, false, "link.lnk", "");
  ASSERT_TRUE(Eventually([&] {
    const std::lock_guard guard(lock);
    return results.size() == 1;
  }));
  EXPECT_THAT(results.front(),
              ::testing::StartsWith(TranslatedText("Errors", "createFolderOnSite") + ": Far"));
  EXPECT_EQ(sync->List.Count(), 0);

  CreateSFolder("Near", -5, (sandbox.Root() / "Near").string(), mainWindow->GetHandle(), record,
                accountRoot, 0, false, "link.lnk", "");
  ASSERT_TRUE(Eventually([&] {
    const std::lock_guard guard(lock);
    return results.size() == 2;
  }));
  EXPECT_EQ(results.back(), "folder link.lnk");
  EXPECT_TRUE(Eventually([] { return gThreadCount.CreateSFolder.load() == 0; }));
}

}  // namespace
}  // namespace vexil::test
