// The account-tree filler thread: the stand-in service's folders of the
// signed-in account reach a real tree, the end handler runs on the main
// thread.
#include "app/controller/FillAccountDirThread.h"

#include <QTreeWidget>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/controls/CheckTreeView.h"
#include "app/tests/MainThreadLoop.h"
#include "serverapi/AccountList.h"
#include "serverapi/ItemServer.h"
#include "serverapi/ItemServerWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "windows/QtWindowHelpers.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

class FillAccountDirThreadTest : public ServiceApiTest {
 protected:
  FillAccountDirThreadTest() {
    EnsureQtApplication();
    InstallItemServer();  // the folder listings come from the service
  }
  ~FillAccountDirThreadTest() override { SetItemServer(nullptr); }
  // The account's folder list read from the service: the root's listing
  // and that of each folder named.
  void LoadFolders(std::int64_t rootId, const std::vector<std::string>& deeper = {}) {
    auto* root = new TMyDir();
    root->id = rootId;
    account->List.Dirs.Add(root);
    root->Update(true, true);
    for (const std::string& name : deeper) {
      for (int i = 0; i < account->List.Dirs.Count(); ++i) {
        TMyDir* dir = account->List.Dirs.GetItems(i);
        if (dir->name == name) dir->Update(true, true);
      }
    }
  }
  // Starts the thread over the tree and pumps the main loop until its end
  // handler ran; the thread that ran it.
  std::thread::id Fill(IAccountTreeView& tree) {
    MainThreadLoop main;  // only now: the folder list's refresh runs its own end handlers
    std::atomic<bool> ended{false};
    std::thread::id where;
    FillAccountTree(
        [&](TThread&) {
          where = std::this_thread::get_id();
          ended = true;
        },
        &tree, false);
    EXPECT_EQ(gThreadCount.FillAccountDir.load(), 1);
    EXPECT_TRUE(Eventually([&] {
      main.Pump();
      return ended.load();
    }));
    EXPECT_TRUE(Eventually([] { return gThreadCount.FillAccountDir.load() == 0; }));
    return where;
  }
};

TEST_F(FillAccountDirThreadTest, TheServicesFoldersFillTheTreeAndTheHandlerRunsOnTheMainThread) {
  const auto owner = Service().CreateAccount("tree@example.com", kPassword);
  account->FLogin = "tree@example.com";
  const std::int64_t docs = Service().CreateFolder("tree@example.com", owner.root, "Docs");
  Service().CreateFolder("tree@example.com", docs, "Reports");
  Service().CreateFolder("tree@example.com", owner.root, "Photos");
  Service().CreateFile("tree@example.com", owner.root, "notes.txt");
  LoadFolders(owner.root, {"Docs"});

  TsCheckTreeView widget;
  TQtAccountTree tree(&widget);
  EXPECT_EQ(Fill(tree), std::this_thread::get_id());
  ASSERT_EQ(widget.topLevelItemCount(), 1);
  QTreeWidgetItem* root = widget.topLevelItem(0);
  EXPECT_EQ(root->text(0), "Vexil");
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), "Docs");
  EXPECT_EQ(root->child(0)->child(0)->text(0), "Reports");
  EXPECT_EQ(root->child(1)->text(0), "Photos");
  EXPECT_EQ(tree.Data(0).id, owner.root);
}

TEST_F(FillAccountDirThreadTest, AnAccountWithoutFoldersGivesAnEmptyTree) {
  const auto owner = Service().CreateAccount("empty@example.com", kPassword);
  account->FLogin = "empty@example.com";
  QTreeWidget widget;
  TQtAccountTree tree(&widget);
  new QTreeWidgetItem(&widget, QStringList("left over"));
  EXPECT_EQ(Fill(tree), std::this_thread::get_id());  // no folder list at all
  EXPECT_EQ(widget.topLevelItemCount(), 0);
  LoadFolders(owner.root);  // only the root
  Fill(tree);
  ASSERT_EQ(widget.topLevelItemCount(), 1);
  EXPECT_EQ(widget.topLevelItem(0)->childCount(), 0);
}

TEST_F(FillAccountDirThreadTest, AFailureIsLoggedAndTheHandlerStillRuns) {
  // The main thread refuses the first piece of work handed to it: the fill.
  std::atomic<int> handed{0};
  SetThreadSynchronizer([&](const std::function<void()>& work) {
    if (handed++ == 0) throw std::runtime_error("no main thread");
    work();
  });
  QTreeWidget widget;
  TQtAccountTree tree(&widget);
  std::atomic<bool> ended{false};
  FillAccountTree([&](TThread&) { ended = true; }, &tree, false);
  EXPECT_TRUE(Eventually([&] { return ended.load(); }));
  EXPECT_TRUE(Eventually([] { return gThreadCount.FillAccountDir.load() == 0; }));
  SetThreadSynchronizer(nullptr);
  const auto lines = WaitForText("TFillAccountDirThread.Execute");
  EXPECT_FALSE(lines.empty());
}

}  // namespace
}  // namespace vexil::test
