// The account's folder tree: refreshes from listings, pseudo folders, folder
// creation and the copy buffer.
#include <gmock/gmock.h>

#include <future>

#include "foundation/AccountTree.h"
#include "foundation/tests/FakeAccountTree.h"
#include "foundation/tests/NamingTextTable.h"
#include "serverapi/tests/ItemsTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using P = TProcessingFormStatus;

class AccountListTest : public ItemsTest {
 protected:
  TMyDir* AddDir(std::int64_t id, std::int64_t parentId, const std::string& name) {
    // The item is freed when this helper returns, while the node made from it lives on in the
    // list. The node must not lean on the item afterwards.
    auto folder = Item(id, name, false, parentId);
    auto* dir = new TMyDir(folder.get());
    account->List.Dirs.Add(dir);
    return dir;
  }
  // id:parent of every node, in list order.
  std::vector<std::string> Nodes() {
    std::vector<std::string> nodes;
    auto& dirs = account->List.Dirs;
    for (int i = 0; i < dirs.Count(); ++i) {
      nodes.push_back(std::to_string(dirs.GetItems(i)->id) + ":" +
                      std::to_string(dirs.GetItems(i)->parentId));
    }
    return nodes;
  }
  // The index that the lookup also reports is dropped. An unknown id yields nullptr, so tests
  // dereference the result only for nodes they expect to be there.
  TMyDir* Node(std::int64_t id) {
    int index = -1;
    return account->List.GetMyDirById(id, index);
  }
};

// Children are matched by parent id alone: 2 and 3 hang on folder 1 and go, while 30 stays
// although its parent 3 is gone, and 7 belongs to 9. The listing's folder 4 is appended at the
// end; file 5 gets no node.
TEST_F(AccountListTest, RefreshReplacesTheChildNodesByTheListingsFolders) {
  TMyDir* root = AddDir(1, 0, "");
  AddDir(2, 1, "Old A");
  AddDir(3, 1, "Old B");
  AddDir(30, 3, "Grandchild");
  AddDir(7, 9, "Elsewhere");
  server->listing = Listing({Item(4, "New", false).release(), Item(5, "f.txt").release()});
  root->page = 3;
  // Page 3 falls back to 1 because the refreshed folder is also the account's current one.
  account->currentDirId = 1;
  root->Update(false, true);
  EXPECT_THAT(Nodes(), ElementsAre("1:0", "30:3", "7:9", "4:1"));
  EXPECT_FALSE(Node(4)->removed);
  EXPECT_EQ(Node(4)->name, "New");
  EXPECT_TRUE(root->isDownloaded);
  EXPECT_EQ(root->page, 1);  // the user looks at it
  EXPECT_THAT(server->Calls(), ElementsAre("getItems 1"));
  EXPECT_THAT(Steps(), ElementsAre(Pair(WParam(P::pfsGetFolderItems), 1), Pair(0, 0)));
}

TEST_F(AccountListTest, PseudoFoldersAreReadFromTheirOwnListings) {
  AddDir(1, 0, "");
  TMyDir* recycle = AddDir(kRecycleBinFolderId, 1, "Recycle Bin");
  TMyDir* favourites = AddDir(kFavouritesFolderId, 1, "Favourites");
  TMyDir* shared = AddDir(kSharedWithMeFolderId, 1, "Shared with me");
  AddDir(8, kRecycleBinFolderId, "kept");
  AddDir(9, kSharedWithMeFolderId, "gone");
  for (TMyDir* dir : {recycle, favourites, shared}) {
    // Each folder gets a listing with a child of its own, so a mix-up would show in the ids. For
    // shared-with-me the child is 2147483636 + 20 = 2147483656, which is past the 32-bit range, so
    // ids must stay 64 bits wide.
    server->listing = Listing({Item(20 + dir->id, "Sub", false, dir->id).release()});
    // A sort order is set beforehand so that its return to sbNone can be seen.
    dir->sortBy = TSortBy::sbName;
    dir->Update(true, true);
    EXPECT_TRUE(dir->isDownloaded);
    EXPECT_EQ(dir->sortBy, TSortBy::sbNone);
  }
  EXPECT_THAT(server->Calls(),
              ElementsAre("getRecycleBinItems", "getFavorites", "getSharedWithMeItems"));
  // Only the shared-with-me listing refreshes the nodes below it.
  EXPECT_THAT(Nodes(),
              ElementsAre("1:0", "-2:1", "-3:1", "2147483636:1", "8:-2", "2147483656:2147483636"));
  EXPECT_THAT(Steps(), IsEmpty());  // silent
}

TEST_F(AccountListTest, TheViewsTreeIsBuiltFromTheRefreshedNodes) {
  TMyDir* root = AddDir(1, 0, "");
  AddDir(kRecycleBinFolderId, 1, "Recycle Bin");
  AddDir(kFavouritesFolderId, 1, "Favourites");
  server->listing = Listing({Item(2, "Docs", false).release(), Item(3, "x.txt").release()});
  root->Update(true, true);
  // The server double answers with whatever listing is set at the moment, so it is exchanged
  // before the second refresh. Parent 2 is named here because an item made without one lands under
  // folder 1.
  server->listing = Listing({Item(4, "Reports", false, 2).release()});
  Node(2)->Update(true, true);

  FakeTree tree;
  InterfaceController()->FillAccountTree(tree, account->List.Folders(), false);
  EXPECT_THAT(tree.Lines(),
              ElementsAre("Vexil <  1/1", "Recycle Bin < Vexil 50/50", "Favourites < Vexil 65/65",
                          "Docs < Vexil 0/2", "Reports < Docs 0/2"));
}

TEST_F(AccountListTest, FailedListingShowsOneBoxAndKeepsTheNodes) {
  NamingTextTable texts;
  dialogs.Answer(1);
  TMyDir* root = AddDir(1, 0, "");
  AddDir(2, 1, "A");
  // The listing is empty as well as failed. Taken at face value it would remove node 2, so the
  // surviving node shows that the error code is heeded before any node is touched.
  server->listing = Listing({});
  server->itemsErrorCode = 3;
  root->Update(false, true);
  EXPECT_THAT(Nodes(), ElementsAre("1:0", "2:1"));
  EXPECT_FALSE(root->isDownloaded);
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().text, "Errors.getFolderContent");
}

// The node is built from a second request, which asks for the new id's details. It counts as
// downloaded at once without a listing of its own, as the two calls show.
TEST_F(AccountListTest, CreateFolderWaitingAnswersTheNewIdAndTheNodeJoins) {
  TMyDir* root = AddDir(1, 0, "");
  server->newFolderId = 44;
  server->itemInfo = [](std::int64_t id) { return Item(id, "Made", false, 1); };
  EXPECT_EQ(root->StartCreateFolder("Made", false, true), 44);
  EXPECT_THAT(Nodes(), ElementsAre("1:0", "44:1"));
  EXPECT_TRUE(Node(44)->isDownloaded);
  EXPECT_FALSE(Node(44)->shared);
  EXPECT_THAT(server->Calls(), ElementsAre("createNewFolder 1 Made", "getItemInfo 44 folder"));
}

TEST_F(AccountListTest, CreateFolderWithoutWaitingAnswersAtOnce) {
  TMyDir* root = AddDir(1, 0, "");
  server->newFolderId = 45;
  server->itemInfo = [](std::int64_t id) { return Item(id, "Later", false, 1); };
  // Zero here means that the id is not known yet, not that the creation failed.
  EXPECT_EQ(root->StartCreateFolder("Later", false, false), 0);
  // The nodes may be read only after the worker's counter is back at zero; before that the worker
  // may still be adding to the list.
  ASSERT_TRUE(WaitForZero(gThreadCount.CreateFolder));
  EXPECT_THAT(Nodes(), ElementsAre("1:0", "45:1"));
}

TEST_F(AccountListTest, CreateFolderFailuresAnswerZeroAndSharingIsOnlyTakenWhenDone) {
  NamingTextTable texts;
  TMyDir* root = AddDir(1, 0, "");
  server->newFolderId = -1;
  EXPECT_EQ(root->StartCreateFolder("X", false, true), 0);
  // StartCreateFolder gives back just the zero, so the worker is run directly to get at its error
  // text.
  const auto refused = CreateFolderRun(root, "X", false);
  EXPECT_EQ(refused->id, 0);
  EXPECT_EQ(refused->resultText, "Errors.createFolderOnSite");

  server->newFolderId = 46;
  server->itemInfo = [](std::int64_t id) { return Item(id, "S", false, 1); };
  struct Case {
    bool hasProperties;
    std::string reply;
    bool shared;
  } cases[] = {{false, "", false}, {true, "not allowed", false}, {true, "", true}};
  // Sharing is taken over only in the last case, where share properties exist and the reply is
  // empty. A reply with text is a refusal, yet the folder's id is still 46 and the result still
  // carries an item.
  for (const auto& c : cases) {
    server->hasShareProperties = c.hasProperties;
    server->shareReply = c.reply;
    const auto thread = CreateFolderRun(root, "S", true);
    EXPECT_EQ(thread->id, 46);
    ASSERT_TRUE(thread->MyItem);
    EXPECT_EQ(thread->MyItem->shared, c.shared) << c.reply;
  }
  // One root plus three runs make 4. The runs all answer id 46, so the list does not merge nodes
  // with equal ids, and the two refused attempts before them added none.
  EXPECT_EQ(account->List.Dirs.Count(), 4);  // the folder stays either way
  EXPECT_EQ(server->Calls().back(), "setFolderSharingProperties 46 mode 1");
}

TEST_F(AccountListTest, PasteOfAMoveIntoItsOwnFolderStartsNothing) {
  TMyDir* from = AddDir(2, 1, "A");
  TMyDir* other = AddDir(3, 1, "B");
  TAccountBuffer& buffer = account->Buffer;
  buffer.Add(Item(9, "a.txt", true, 2).get());
  // Paste compares its target with this folder: the same folder gives false and no thread.
  buffer.FromDir = from;
  EXPECT_FALSE(buffer.Paste(from, nullptr));
  EXPECT_THAT(Steps(), IsEmpty());

  // Elsewhere the thread starts, but the tree finds no item to send.
  std::promise<void> done;
  EXPECT_TRUE(buffer.Paste(other, [&] { done.set_value(); }));
  done.get_future().get();
  // The end callback and the posted step reach the test by different ways, so the step is waited
  // for separately by pumping messages.
  ASSERT_TRUE(PumpUntil([&] { return !Steps().empty(); }));
  EXPECT_THAT(Steps(), ElementsAre(Pair(WParam(P::pfsMoveItems), 1)));
  EXPECT_EQ(buffer.ToDir, other);
  EXPECT_EQ(buffer.Items.Count(), 1);
  EXPECT_THAT(server->Calls(), IsEmpty());
  buffer.Clear();
  EXPECT_EQ(buffer.Items.Count(), 0);
}

TEST_F(AccountListTest, LookupsDeletionsSyncedFlagsAndCopyNames) {
  TMyDir* root = AddDir(1, 0, "");
  AddDir(2, 1, "A");
  AddDir(3, 2, "B");
  AddDir(4, 9, "C");
  int index = 0;
  EXPECT_EQ(account->List.GetMyDirById(3, index)->name, "B");
  EXPECT_EQ(index, 2);
  EXPECT_EQ(account->List.GetMyDirById(99, index), nullptr);
  EXPECT_EQ(index, -1);
  // The flag travels down through all levels: 3 is reached by way of 2. Node 4 hangs on the absent
  // 9 and keeps its state.
  root->SetSynced(true);
  EXPECT_TRUE(Node(3)->Synced);
  EXPECT_FALSE(Node(4)->Synced);
  // Just the named node goes. Its child 3 stays and still names 2 as parent, and a second deletion
  // of the same id answers false.
  EXPECT_TRUE(account->List.DeleteMyDirById(2));
  EXPECT_FALSE(account->List.DeleteMyDirById(2));
  EXPECT_THAT(Nodes(), ElementsAre("1:0", "3:2", "4:9"));
  // The number goes in front of the extension, or at the end when the name has none.
  EXPECT_EQ(root->RenameDuplicateItem("report.txt", true), "report(1).txt");
  EXPECT_EQ(root->RenameDuplicateItem("README", true), "README(1)");

  TMyList<TMyItem> moved;
  auto a = Item(5, "a");
  // The list gets a bare pointer and the test keeps ownership. As a is declared later, it is
  // destroyed before the list.
  moved.Add(a.get());
  EXPECT_TRUE(account->List.MoveItems(&moved, 3));
  EXPECT_EQ(a->parentId, 3);
}

}  // namespace
}  // namespace vexil::test
