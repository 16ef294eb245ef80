/*
 * Fills a recording fake tree from flat folder lists and checks which folders end up as nodes,
 * under which parent and in what order, then looks nodes up by folder id. The tree is cleared by
 * each fill, so one tree can serve several fills in a row.
 */
#include <algorithm>

#include "foundation/InterfaceController.h"
#include "foundation/tests/ControllerTestSupport.h"
#include "foundation/tests/FakeAccountTree.h"

namespace vexil {
namespace {

using test::FakeTree;
using AccountTreeTest = test::ControllerTest;
using Lines = std::vector<std::string>;

TEST_F(AccountTreeTest, FoldersHangUnderTheirParentsAndPseudoFoldersUnderTheRoot) {
  // Entry 13 precedes its parent 12, 21 hangs under the flagged 20, and 30 names a parent that no
  // entry has, so placement can't rely on list order.
  const std::vector<TAccountFolder> folders = {
      {11, 10, "Docs", false},       {10, 0, "", false},       {-2, 10, "Recycle Bin", false},
      {-3, 10, "Favourites", false}, {-4, 10, "Media", false}, {13, 12, "Late child", false},
      {12, 11, "Reports", false},    {20, 10, "Extra", true},  {21, 20, "Below extra", false},
      {30, 99, "Orphan", false},
  };
  FakeTree tree;
  tree.nodes.push_back({-1, "stale", 0, 0, {}});
  controller.FillAccountTree(tree, folders, false);
  EXPECT_EQ(tree.Lines(),
            (Lines{"Vexil <  1/1", "Recycle Bin < Vexil 50/50", "Favourites < Vexil 65/65",
                   "Media < Vexil 70/70", "Docs < Vexil 0/2", "Reports < Docs 0/2",
                   "Late child < Reports 0/2"}));
  EXPECT_TRUE(tree.sorted);
  EXPECT_EQ(tree.updates, 0);

  // With true the flagged folder 20 comes in and brings its child 21 along: 7 nodes become 9,
  // while the orphan 30 stays out.
  controller.FillAccountTree(tree, folders, true);
  EXPECT_EQ(tree.Count(), 9);
  EXPECT_EQ(tree.Lines()[5], "Below extra < Extra 0/2");
  EXPECT_EQ(controller.GetMyNodeIndexByID(12, tree), 7);
  EXPECT_EQ(controller.GetMyNodeIndexByID(30, tree), -1);
  EXPECT_EQ(controller.GetMyListItemIndexByID(-3, tree), 2);

  // No entry has parent 0, so there is no root to hang anything under, and adding a single node
  // gives -1.
  FakeTree empty;
  controller.FillAccountTree(empty, {{11, 10, "Docs", false}}, false);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_FALSE(empty.sorted);
  EXPECT_EQ(controller.AddAsNode(empty, {-2, 10, "Recycle Bin", false}), -1);
}

}  // namespace
}  // namespace vexil
