// The item operations of the program against the stand-in service: links,
// renames, folder creation, folder refreshes and pastes reach the server
// through the pool's web objects.
#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <thread>

#include "foundation/AccountTree.h"
#include "model/SyncController.h"
#include "serverapi/AccountThreads.h"
#include "serverapi/ItemServerWeb.h"
#include "serverapi/MyItemServer.h"
#include "serverapi/MyItemThreads.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ItemsTestSupport.h"
#include "serverapi/tests/JaxOperationsTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Runs the item operations with a web pool and an installed item server on top of the account,
// service and jax client of the base fixture. Tests prepare items on the service, run an
// operation, and compare the result with what jax or the service's listing says. Call counts
// include the calls a test makes through jax itself.
class ItemServerWebTest : public JaxOperationsTest {
 protected:
  ItemServerWebTest() {
    InitMyWebPool(6);
    InstallItemServer();
  }
  // Undoes the constructor in reverse: the item server is taken out before the pool it works
  // through is reset.
  ~ItemServerWebTest() override {
    SetItemServer(nullptr);
    ResetMyWebPool();
  }

  // An item that knows only its id and its kind, so any name, parent or link found on it later was
  // put there by the test or by the operation under test.
  TOwnedRef<TMyItem> ServerItem(std::int64_t id, bool isFile) {
    TOwnedRef<TMyItem> item(new TMyItem);
    item->id = id;
    item->isFile = isFile;
    return item;
  }
  // Puts the root node into the account's list by hand. It counts as one entry in Dirs, which
  // matters where a test checks the total.
  TMyDir* RootNode() {
    auto item = ServerItem(root, false);
    auto* dir = new TMyDir(item.get());
    account->List.Dirs.Add(dir);
    return dir;
  }
  // "name:parent" of every node below the root, in list order.
  std::vector<std::string> ChildNodes() {
    // Goes through the whole flat list and not just the direct children, so a deeper folder that
    // was loaded by mistake would show up with its own parent id.
    std::vector<std::string> nodes;
    auto& dirs = account->List.Dirs;
    for (int i = 0; i < dirs.Count(); ++i) {
      const TMyDir* dir = dirs.GetItems(i);
      if (dir->id != root) nodes.push_back(dir->name + ":" + std::to_string(dir->parentId));
    }
    return nodes;
  }
  // Waits (bounded) for the end step a worker posts to the main window.
  ::testing::AssertionResult EndPosted() {
    // The end step is the status message with both parameters 0; other messages of the same kind
    // are passed over.
    return Eventually(
        [this] {
          for (const Message& m : mainWindow->Messages(WM_PROCESSING_STATUS)) {
            if (m.wParam == 0 && m.lParam == 0) return true;
          }
          return false;
        },
        std::chrono::seconds(30));
  }

  ScriptedDialogs dialogs;
};

TEST_F(ItemServerWebTest, ProgramStartInstallsTheOperations) {
  // Removes what the fixture installed, so the object found below can only come from
  // InitMyWebPool. The cast also gives null when nothing is installed, so one check covers both a
  // missing and a wrong server.
  SetItemServer(nullptr);
  InitMyWebPool();
  EXPECT_NE(std::dynamic_pointer_cast<TItemServerWeb>(ItemServer()), nullptr);
}

TEST_F(ItemServerWebTest, InfoAndLinksOfRealItems) {
  const std::int64_t file = Service().CreateFile(login, root, "a.txt");
  const std::int64_t docs = Service().CreateFolder(login, root, "Docs");
  auto item = ServerItem(file, true);
  ASSERT_TRUE(UpdateInfo(*item));
  EXPECT_EQ(item->name, "a.txt");
  EXPECT_EQ(item->parentId, root);

  auto fresh = ServerItem(file, true);
  const std::string link = GetDownloadLink(*fresh);
  EXPECT_EQ(link, jax.getFileDownloadLink(file));
  EXPECT_NE(link.find("/download/" + std::to_string(file)), std::string::npos);
  // The link fetched by GetDownloadLink is already on the item, so neither GetDirectLink call asks
  // for it again. That is why the count below is 2: one request from GetDownloadLink and one from
  // the jax call in this test.
  EXPECT_EQ(GetDirectLink(*fresh), jax.getDirectLink(link));
  EXPECT_NE(GetDirectLink(*fresh).find("?direct=1"), std::string::npos);

  // A folder's link comes with its description.
  auto folder = ServerItem(docs, false);
  bool isError = false;
  const auto info = jax.getItemInfo(docs, false, isError);
  ASSERT_TRUE(info);
  EXPECT_EQ(GetDownloadLink(*folder), info->downloadLink);
  EXPECT_EQ(Calls("getFileDownloadLink"), 2u);
  // One each for UpdateInfo, the jax call above, and the folder's GetDownloadLink, which takes the
  // link from the description and does not use getFileDownloadLink.
  EXPECT_EQ(Calls("getItemInfo"), 3u);
}

TEST_F(ItemServerWebTest, RenameStoresTheNameTheServerGave) {
  const std::int64_t file = Service().CreateFile(login, root, "a.txt");
  Service().CreateFile(login, root, "b.txt");
  auto item = ServerItem(file, true);
  item->name = "a.txt";
  // The wanted name is already taken by the second file, so the server has to choose another:
  // "b.txt" becomes "b (2).txt".
  ASSERT_TRUE(Rename(*item, "b.txt", nullptr, false));
  // A worker finishes the rename, so the name on the item may be read only after its end step has
  // been posted.
  ASSERT_TRUE(EndPosted());
  EXPECT_EQ(item->name, "b (2).txt");
  EXPECT_EQ(dialogs.Count(), 0u);
  EXPECT_THAT(Listing(root), UnorderedElementsAre("b.txt", "b (2).txt"));
  const std::int64_t docs = Service().CreateFolder(login, root, "Docs");
  // Called directly on the item server, this returns the name the server gave instead of storing
  // it on an item. The false marks a folder, which leads to renameFolderEx, as the counts below
  // show.
  EXPECT_EQ(ItemServer()->renameEx(docs, false, "Papers"), "Papers");
  EXPECT_EQ(Calls("renameFileEx"), 1u);
  EXPECT_EQ(Calls("renameFolderEx"), 1u);
}

TEST_F(ItemServerWebTest, FolderCreationWaitingAnswersTheServersNewId) {
  TMyDir* node = RootNode();
  // The waiting form hands the new id back as its result, so the listing and the tree can be
  // checked straight away without waiting for a message.
  const std::int64_t made = node->StartCreateFolder("Made", false, true);
  ASSERT_GT(made, 0);
  EXPECT_THAT(Listing(root), ElementsAre("Made"));
  int index = -1;
  TMyDir* joined = account->List.GetMyDirById(made, index);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->name, "Made");
  EXPECT_EQ(joined->parentId, root);

  // A shared folder takes its sharing properties back with share mode 1.
  const auto sharing = CreateFolderRun(node, "Team", true);
  ASSERT_GT(sharing->id, 0);
  ASSERT_TRUE(sharing->MyItem);
  EXPECT_TRUE(sharing->MyItem->shared);
  // Exactly one of each for the two folders created so far: the plain folder "Made" caused no
  // permission calls.
  EXPECT_EQ(Calls("getFolderPermissions"), 1u);
  EXPECT_EQ(Calls("setFolderPermissions"), 1u);

  // The folder limit answers the waiting caller 0 and adds no node.
  Service().ScriptFault("createNewFolder", "fault", 1, "Max folders count reached");
  EXPECT_EQ(node->StartCreateFolder("Made", false, true), 0);
  // The root, "Made" and "Team"; the refused folder would have been a fourth.
  EXPECT_EQ(account->List.Dirs.Count(), 3);
}

TEST_F(ItemServerWebTest, RefreshBuildsTheNodesFromTheRealListing) {
  const std::int64_t a = Service().CreateFolder(login, root, "A");
  Service().CreateFolder(login, root, "B");
  Service().CreateFolder(login, a, "Deeper");
  Service().CreateFile(login, root, "f.txt");
  TMyDir* node = RootNode();
  // The nodes are checked right after this returns, so the refresh has to be complete by then.
  // "Deeper" and f.txt must not appear: a refresh adds one level, and only folders become nodes.
  node->Update(true, true);
  EXPECT_TRUE(node->isDownloaded);
  EXPECT_THAT(ChildNodes(),
              UnorderedElementsAre("A:" + std::to_string(root), "B:" + std::to_string(root)));

  // A folder gone on the server leaves the tree on the next refresh.
  EXPECT_TRUE(jax.deleteFolder(a));
  node->Update(true, true);
  EXPECT_THAT(ChildNodes(), ElementsAre("B:" + std::to_string(root)));
  // One request for each refresh, which also shows that the listing of a subfolder is not fetched
  // along with its parent's.
  EXPECT_EQ(Calls("getItems"), 2u);
}

TEST_F(ItemServerWebTest, RecycleBinListingAndPaste) {
  const std::int64_t docs = Service().CreateFolder(login, root, "Docs");
  const std::int64_t a = Service().CreateFile(login, root, "a.txt");
  const std::int64_t b = Service().CreateFile(login, root, "b.txt");
  auto server = ItemServer();
  // The result is empty on success and the server's error text otherwise. The second argument
  // chooses copying: a.txt is moved and leaves the root, while b.txt is copied and stays in both
  // places.
  EXPECT_EQ(server->pasteFilesDirs(docs, false, {a}, {}), "");
  EXPECT_EQ(server->pasteFilesDirs(docs, true, {b}, {}), "");
  EXPECT_THAT(Listing(docs), UnorderedElementsAre("a.txt", "b.txt"));
  EXPECT_THAT(Listing(root), UnorderedElementsAre("Docs", "b.txt"));
  EXPECT_EQ(server->pasteFilesDirs(docs, false, {}, {docs}), "Cannot move a folder into itself");

  // Deletes the original in the root; the copy in "Docs" is another file, so the bin holds one
  // entry.
  EXPECT_TRUE(jax.deleteFile(b));
  const auto bin = server->getRecycleBinItems();
  ASSERT_NE(bin, nullptr);
  ASSERT_EQ(bin->Count(), 1);
  EXPECT_EQ(bin->GetItems(0)->name, "b.txt");
  // A listing the server never answers is nil, not an empty folder.
  Service().ScriptFault("getFavorites", "fault", 5, "busy");
  EXPECT_EQ(server->getFavorites(), nullptr);
}

TEST_F(ItemServerWebTest, DownloadTasksTakeTheDirectAddressTheServersGive) {
  // The stand-in service is the download helper too.
  desktop->SetServer("127.0.0.1:" + std::to_string(Service().Port()));
  const std::string helperPage = Service().BaseUrl() + "/download/abc123";
  struct Case {
    TUrlType type;
    bool helper;
    // How many requests each address type may cost: the helper type asks the helper once, the URL
    // type asks for a direct link once, and utNone asks for nothing and keeps the page as its
    // address.
    std::size_t helperCalls, directLinkCalls;
  } cases[] = {
      {TUrlType::utDownloadHelper, true, 1, 0},
      {TUrlType::utUrlDownload, false, 0, 1},
      {TUrlType::utNone, false, 0, 0},
  };
  for (const auto& c : cases) {
    // A file of its own each time: a second task for one file is a duplicate.
    const std::int64_t file = Service().CreateFile(login, root, "setup.bin");
    const std::string page = c.helper ? helperPage : jax.getFileDownloadLink(file);
    const std::string expected = c.helper ? Service().BaseUrl() + "/download/abc123?direct=1"
                                 : c.type == TUrlType::utUrlDownload ? jax.getDirectLink(page)
                                                                     : page;
    ASSERT_FALSE(expected.empty());
    // Must come after expected is worked out: jax.getDirectLink above is itself a counted request,
    // and without the clearing the URL case would show 2 calls instead of 1.
    Service().Admin("/admin/requests/clear");
    auto item = ServerItem(file, true);
    item->name = "setup.bin";
    // The link is given in advance, so the task starts from the page this case chose.
    item->downloadLink = page;
    TOwnedRef<TDownloadTask> task(
        AddAsDTask(*item, "/d", 0, true, c.type, TProcessType::ptDownload));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->URL, expected);
    EXPECT_EQ(PathCalls("/downloadhelper/flink"), c.helperCalls);
    EXPECT_EQ(Calls("getDirectLink"), c.directLinkCalls);
  }
}

TEST_F(ItemServerWebTest, FilePropertiesOfARealFile) {
  const std::int64_t file = Service().CreateFile(login, root, "a.txt");
  auto item = ServerItem(file, true);
  EXPECT_EQ(GetFileProperties(*item).fileID, file);
  EXPECT_EQ(Calls("getFilePropertiesInfo"), 1u);
}

TEST_F(ItemServerWebTest, SharedWithMeListsTheAcceptedFoldersLastFirst) {
  // A second account that shares its folders with the test's own; its name is built from the
  // login, so it differs wherever the login does.
  const std::string owner = "owner-" + login;
  const std::int64_t theirs = Service().CreateAccount(owner, kPassword).root;
  const std::int64_t first = Service().CreateFolder(owner, theirs, "First");
  const std::int64_t second = Service().CreateFolder(owner, theirs, "Second");
  const std::int64_t waiting = Service().CreateFolder(owner, theirs, "Waiting");
  // None accepted yet: an empty list, not a failure.
  const auto none = ItemServer()->getSharedWithMeItems();
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Count(), 0);

  // The jax calls act for whoever is in FLogin, so the invitations are sent as the owner. It is
  // set back before the invitations are read, since those belong to the invited user.
  account->FLogin = owner;
  for (const std::int64_t dir : {first, second, waiting}) {
    ASSERT_EQ(jax.startSharingForDir({login}, "", dir), "");
  }
  account->FLogin = login;
  const auto invites = jax.getActiveInvitesForUser();
  ASSERT_TRUE(invites);
  for (const auto& invite : *invites) {
    // One invitation stays unanswered, to show that an offered folder is not listed until it is
    // accepted.
    if (invite.EntityID != waiting) {
      ASSERT_EQ(jax.acceptInviteForDirectory(invite.ID), "");
    }
  }
  // The accepted folders in the reverse order of the invitations.
  std::vector<std::int64_t> expected;
  const auto accepted = jax.getSharedDirsByInvitedEmail();
  ASSERT_TRUE(accepted);
  for (const auto& invite : *accepted) {
    if (invite.Status == eSharedEntityInviteStatus::seisAccepted) {
      // Inserting at the front reverses the order: invitations that come as first, second are
      // expected as second, first.
      expected.insert(expected.begin(), invite.EntityID);
    }
  }
  Service().Admin("/admin/requests/clear");
  const auto shared = ItemServer()->getSharedWithMeItems();
  ASSERT_NE(shared, nullptr);
  std::vector<std::int64_t> ids;
  for (int i = 0; i < shared->Count(); ++i) ids.push_back(shared->GetItems(i)->id);
  EXPECT_EQ(ids, expected);
  EXPECT_THAT(ids, UnorderedElementsAre(first, second));
  // One description for each accepted folder; the pending one is not asked for.
  EXPECT_EQ(Calls("getItemInfo"), 2u);

  // The tree's pseudo folder is refreshed from the same listing.
  auto pseudo = ServerItem(kSharedWithMeFolderId, false);
  // Stands for the shared folders in the tree. Its id is a constant of the program and not an id
  // the service gave out.
  auto* node = new TMyDir(pseudo.get());
  account->List.Dirs.Add(node);
  node->Update(true, true);
  EXPECT_TRUE(node->isDownloaded);
  int index = -1;
  EXPECT_NE(account->List.GetMyDirById(first, index), nullptr);
  // The pending folder must be missing from the tree too, not just from the listing above.
  EXPECT_EQ(account->List.GetMyDirById(waiting, index), nullptr);
}

TEST_F(ItemServerWebTest, PreviewAsksTheServiceForItsLinkAndPassesTheRealGate) {
  const std::int64_t file = Service().CreateFile(login, root, "photo.jpg");
  auto item = ServerItem(file, true);
  item->name = "photo.jpg";
  // Set by the end handler on the preview thread; waiting for it makes sure the attempts are over
  // before the link and the log are read.
  std::promise<bool> done;
  StartGetPreview(*item, 0, [&](TThread& t) {
    done.set_value(static_cast<TGetMyItemPreviewThread&>(t).myStream != nullptr);
  });
  // The stand-in service keeps no preview images: every attempt fails.
  EXPECT_FALSE(done.get_future().get());
  EXPECT_EQ(item->previewLink, jax.getPreviewLink(file));
  const auto lines = LogUpToNow();
  // Five failed attempts give five log lines, and the line for the fifth appears once, so there is
  // no sixth try and no second round.
  EXPECT_EQ(CountOf(lines, "TGetMyItemPreviewThread.GetPreview"), 5);
  EXPECT_EQ(CountOf(lines, "attempt=5"), 1);
  // The thread gives back its count after its end handler; the state goes with the test.
  EXPECT_TRUE(Eventually([this] { return desktop->previewThreadCount.load() == 0; }));
}

TEST_F(ItemServerWebTest, ASyncedFilesLinksAreFetchedByIdIntoItsRow) {
  const std::int64_t file = Service().CreateFile(login, root, "a.txt");
  // Set up before the task is saved and freed only after the thread count is back to zero, so the
  // worker does not run past the end of it.
  gSync.Set(std::make_unique<TSync>());
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->id = file;
  item->name = "a.txt";
  item->directory = sandbox.Dir("Vexil").string();
  item->SFolder_id = root;
  // Stores the row that the thread later finds by id; the links it fetches are written to that row
  // and not to this object.
  ASSERT_TRUE(item->Save({}, true));
  std::promise<std::string> result;
  StartGetDirectLink(*item, [&](TThread& t) {
    result.set_value(static_cast<TGetItemDirectLinkThread&>(t).directLink);
  });
  const std::string direct = result.get_future().get();
  // The thread gives back its count after its end handler.
  ASSERT_TRUE(Eventually([] { return gThreadCount.GetItemDirectLink.load() == 0; }));
  gSync.Free();
  EXPECT_FALSE(direct.empty());
  const auto row = GlobalDB()->GetSTaskById(0, file, true);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->directLink, direct);
  EXPECT_EQ(row->downloadLink, jax.getFileDownloadLink(file));
  // Ties the two stored links together: the direct one has to be derived from the download link in
  // the same row.
  EXPECT_EQ(direct, jax.getDirectLink(row->downloadLink));
  EXPECT_TRUE(item->directLink.empty()) << "the thread read the row for itself";
}

}  // namespace
}  // namespace vexil::test
