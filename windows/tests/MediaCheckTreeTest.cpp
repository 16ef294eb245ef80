// The media search's result tree filled into the program's real check-box
// tree under the offscreen platform.
#include "windows/mediasearch/MediaCheckTree.h"

#include <gtest/gtest.h>

#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

// Fills a real check-box tree with one found folder through the media tree adapter, then reads the
// result back from the widget. The fill yields four kind nodes, with the folder under the one
// matching its type. Clearing through the adapter must empty both the widget and the adapter's own
// item lookup.
class MediaCheckTreeTest : public QtTest {};

TEST_F(MediaCheckTreeTest, TheFillOnTheRealCheckTree) {
  TsCheckTreeView tree;
  tree.SetStateImages(
      {QImage(), QImage(13, 13, QImage::Format_ARGB32), QImage(13, 13, QImage::Format_ARGB32)});
  tree.resize(300, 240);
  tree.show();
  TMediaCheckTree media(tree);
  TFSItem holiday;
  holiday.FullPath = "/media/d/Trips/2010/Holiday/";
  // Type 3 lands under the third top-level item, whose EmptyID is also 3.
  holiday.GlobalType = 3;
  const std::vector<TMountedDrive> drives = {
      {"/media/d", "ext4", "/dev/sdb1", TDriveKind::Removable, {}, "8:17", "/", false}};
  FillTree(
      media, {holiday}, drives,
      [](const TMediaNode& node, bool, int& image) {
        // Kind nodes take their EmptyID as image; a folder's EmptyID is -1, so it gets 4.
        image = node.EmptyID >= 0 ? static_cast<int>(node.EmptyID) : 4;
      },
      false);
  ASSERT_EQ(tree.topLevelItemCount(), 4);
  const std::vector<std::string> kinds = {"My Music", "My Video", "My Photo", "My Media"};
  for (int i = 0; i < 4; ++i) {
    QTreeWidgetItem* kind = tree.topLevelItem(i);
    EXPECT_EQ(kind->text(0).toStdString(), kinds[static_cast<size_t>(i)]);
    EXPECT_TRUE(tree.IsNodeChecked(kind));
    EXPECT_EQ(TsCheckTreeView::StateIndex(kind), 2) << "the box shows the tick";
    // Only the kind that received a folder is opened.
    EXPECT_EQ(kind->isExpanded(), i == 2);
  }
  QTreeWidgetItem* photo = tree.topLevelItem(2);
  ASSERT_EQ(photo->childCount(), 1);
  QTreeWidgetItem* folder = photo->child(0);
  // The mount point and last folder stay; "Trips/2010" between them shrinks to dots.
  EXPECT_EQ(folder->text(0).toStdString(), "/media/d/.../Holiday");
  EXPECT_EQ(tree.GetNodeDataStr(folder), holiday.FullPath);
  EXPECT_EQ(TsCheckTreeView::NodeData(folder)->EmptyID, -1);
  EXPECT_EQ(TsCheckTreeView::NodeData(photo)->EmptyID, 3);
  EXPECT_EQ(folder->data(0, TsCheckTreeView::kImageIndexRole).toInt(), 4);
  EXPECT_EQ(tree.currentItem(), photo);
  EXPECT_TRUE(tree.updatesEnabled());

  media.Clear();
  EXPECT_EQ(tree.topLevelItemCount(), 0);
  EXPECT_EQ(media.Item(0), nullptr);
}

}  // namespace
}  // namespace vexil::test
