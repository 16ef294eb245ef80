// The check-box tree as a real tree under the offscreen platform, its boxes
// clicked with the mouse.
#include "app/controls/CheckTreeView.h"

#include <QPainter>
#include <QTest>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ScreenGrab.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

constexpr int kBox = 13;

// A box picture: a frame, filled for checked, half filled for partial.
QImage Box(int fill) {
  QImage image(kBox, kBox, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(QColor(60, 60, 60));
  // The outline of a rectangle is one pixel wider and higher than the size passed, so kBox - 1
  // fills the picture exactly.
  painter.drawRect(0, 0, kBox - 1, kBox - 1);
  // The inside is 13 - 6 = 7 pixels wide. Multiplying first gives 7 for fill 2 and 3 for fill 1;
  // halving the fill first would leave nothing of the partial box.
  if (fill > 0) painter.fillRect(3, 3, (kBox - 6) * fill / 2, kBox - 6, QColor(30, 110, 200));
  return image;
}

class CheckTreeViewTest : public QtTest {
 protected:
  CheckTreeViewTest() {
    tree.resize(260, 220);
    // The position is the state index: 0 is no box, 1 unchecked, 2 checked and 3 partial.
    tree.SetStateImages({QImage(), Box(0), Box(2), Box(1)});
  }
  // Builds the tree from lines "name" indented by one blank per level, a
  // "+" after the name for checked; each node gets its box.
  void Build(const std::vector<std::string>& lines) {
    // The path from the root to the last added node. Cutting it to the depth of the new line
    // leaves that line's parent at the back, so a line may be at most one level deeper than the
    // one before it. After "A", " a1" a following "B" cuts the path to nothing and becomes a root.
    std::vector<QTreeWidgetItem*> parents;
    for (const std::string& line : lines) {
      const std::size_t depth = line.find_first_not_of(' ');
      std::string name = line.substr(depth);
      const bool checked = name.back() == '+';
      if (checked) name.pop_back();
      parents.resize(depth);
      QTreeWidgetItem* node = tree.AddNode2(depth ? parents.back() : nullptr, name, checked);
      // AddNode2 records the state but leaves the box unset, so the box is set here. The last
      // argument keeps the call from touching other nodes below.
      tree.SetNodeChecked(node, checked, false);
      parents.push_back(node);
    }
    // Rows under a collapsed node have no place on screen, and the clicks need one.
    tree.expandAll();
  }
  QTreeWidgetItem* Node(const std::string& name) {
    const auto found =
        tree.findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
    // The first match wins, so the names within one tree have to be unique.
    return found.isEmpty() ? nullptr : found.front();
  }
  // "name+" or "name-" for every node, depth first.
  std::string States() {
    std::string out;
    // A std::function, because the walk has to call itself by name.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* node) {
      if (!out.empty()) out += " ";
      out += node->text(0).toStdString() + (tree.IsNodeChecked(node) ? "+" : "-");
      for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i));
    return out;
  }
  // The middle of the node's box, as the row lays it out: the box first.
  QPoint BoxCentre(const std::string& name) {
    const QRect row = tree.visualItemRect(Node(name));
    return {row.left() + kBox / 2, row.center().y()};
  }
  // An item view gets its mouse events on the viewport, and the row rectangles are in the
  // viewport's coordinates too.
  void Click(const QPoint& at) { QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at); }

  TsCheckTreeView tree;
};

TEST_F(CheckTreeViewTest, NodesCarryRecordsMadeOnTheFirstWrite) {
  EXPECT_TRUE(tree.EnabledCheckBoxes);
  EXPECT_EQ(tree.CheckBoxShift, 0);
  EXPECT_EQ(tree.TextShift, 3);
  EXPECT_FALSE(tree.CheckedWhenAllChildren);
  EXPECT_TRUE(tree.CheckRootNodes);

  QTreeWidgetItem* root = tree.AddNode2(nullptr, "Vexil", true);
  QTreeWidgetItem* docs = tree.AddNode2(root, "Docs", false);
  ASSERT_NE(TsCheckTreeView::NodeData(root), nullptr);
  EXPECT_TRUE(tree.IsNodeChecked(root));
  EXPECT_EQ(TsCheckTreeView::StateIndex(docs), -1);  // AddNode2 leaves the box alone
  // Succeeds without overwriting: the node already has a record, so the false is dropped and the
  // root stays checked.
  EXPECT_TRUE(tree.AddNodeChecked(root, false));     // the record stays
  EXPECT_TRUE(tree.IsNodeChecked(root));

  // A node made past AddNode2 has no record. The reads that follow answer with defaults, and it is
  // the first write that creates the record, unchecked and with empty fields.
  auto* plain = new QTreeWidgetItem(docs, QStringList("Reports"));
  EXPECT_EQ(TsCheckTreeView::NodeData(plain), nullptr);
  EXPECT_FALSE(tree.IsNodeChecked(plain));
  EXPECT_EQ(tree.GetNodeDataStr(plain), "");
  EXPECT_EQ(tree.GetNodeData(plain), nullptr);
  int value = 0;
  EXPECT_TRUE(tree.SetNodeData(plain, &value));
  const TNodeData* made = TsCheckTreeView::NodeData(plain);
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(made->Checked);
  EXPECT_EQ(made->DataStr, "");
  EXPECT_EQ(made->EmptyID, 0);
  EXPECT_EQ(tree.GetNodeData(plain), &value);
  EXPECT_TRUE(tree.SetNodeDataStr(plain, "/Docs/Reports"));
  EXPECT_EQ(tree.GetNodeDataStr(plain), "/Docs/Reports");
  auto* other = new QTreeWidgetItem(docs, QStringList("Other"));
  EXPECT_TRUE(tree.AddNodeChecked(other, true));
  EXPECT_TRUE(tree.IsNodeChecked(other));

  // A nil node: nothing, no crash.
  EXPECT_FALSE(tree.AddNodeChecked(nullptr, true));
  EXPECT_FALSE(tree.IsNodeChecked(nullptr));
  EXPECT_FALSE(tree.IsNodePartiallyChecked(nullptr));
  EXPECT_FALSE(tree.SetNodeChecked(nullptr, true, true));
  EXPECT_FALSE(tree.SetNodeData(nullptr, &value));
  EXPECT_FALSE(tree.SetNodeDataStr(nullptr, "x"));
  EXPECT_EQ(tree.GetNodeDataStr(nullptr), "");
  EXPECT_EQ(tree.GetNodeData(nullptr), nullptr);
  EXPECT_FALSE(tree.DeleteNode2(nullptr));
  EXPECT_EQ(tree.StateToIndex(nullptr), -1);
  tree.TestNodeParentsPartiallyChecked(nullptr);

  EXPECT_TRUE(tree.DeleteNode2(docs));  // with the records below it
  EXPECT_EQ(root->childCount(), 0);
  // Added after the deletion of a checked record, the new node still starts unchecked.
  QTreeWidgetItem* next = tree.AddNode2(root, "Next", false);
  EXPECT_FALSE(tree.IsNodeChecked(next));
}

TEST_F(CheckTreeViewTest, TheBoxIsTheStatePicture) {
  Build({"R+", " a", " b+"});
  EXPECT_EQ(tree.StateToIndex(Node("R")), 2);
  EXPECT_EQ(tree.StateToIndex(Node("a")), 1);
  EXPECT_EQ(TsCheckTreeView::StateIndex(Node("b")), 2);
  // Takes the box away from roots only: R drops to index 0 while its child b keeps 2.
  tree.CheckRootNodes = false;
  EXPECT_EQ(tree.StateToIndex(Node("R")), 0);
  EXPECT_EQ(tree.StateToIndex(Node("b")), 2);
  tree.SetStateImages({});
  EXPECT_EQ(tree.StateToIndex(Node("a")), -1);
}

TEST_F(CheckTreeViewTest, MixedChildrenOrAPartialGrandchildMakeANodePartial) {
  // B is checked itself but its children agree, so it is not partial. C's two children are both
  // unchecked, so C is partial only through c1, whose own children differ. D and a1 have no
  // children that could differ.
  Build({"A", " a1+", " a2", "B+", " b1", " b2", "C", " c1", "  c11+", "  c12", " c2", "D+", "E",
         " e1"});
  new QTreeWidgetItem(Node("E"), QStringList("e2"));  // no record: unchecked beside e1
  tree.SetNodeChecked(Node("e1"), true, false);
  const std::vector<std::pair<std::string, bool>> cases = {{"A", true},  {"B", false}, {"C", true},
                                                           {"c1", true}, {"D", false}, {"E", true},
                                                           {"a1", false}};
  for (const auto& [name, partial] : cases) {
    EXPECT_EQ(tree.IsNodePartiallyChecked(Node(name)), partial) << name;
  }
}

TEST_F(CheckTreeViewTest, ASubtreeFollowsItsNodeButAChildAlreadyInTheStateKeepsItsOwn) {
  Build({"P", " a+", "  a1", " b", "  b1"});
  EXPECT_TRUE(tree.SetNodeChecked(Node("P"), true, true));
  // a was checked before the call, so it is passed over together with a1 below it. b had to
  // change, and so b1 was changed with it.
  EXPECT_EQ(States(), "P+ a+ a1- b+ b1+");
  EXPECT_EQ(TsCheckTreeView::StateIndex(Node("b1")), 2);
  // Without the subtree flag only P changes, which leaves it at odds with its two checked children
  // for the next step.
  tree.SetNodeChecked(Node("P"), false, false);
  EXPECT_EQ(States(), "P- a+ a1- b+ b1+");
  tree.TestNodeParentsPartiallyChecked(Node("b1"));  // P's children agree: P takes a's state
  EXPECT_EQ(States(), "P+ a+ a1- b+ b1+");
}

TEST_F(CheckTreeViewTest, AClickOnABoxChecksTheSubtreeAndTheAncestorsFollowTheRule) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool allChildren;
    std::vector<std::string> clicks;
    std::string states;
  };
  // In the first case c1 is already checked, so g1 below it stays unchecked, while R follows P.
  // Without allChildren a click on a leaf reaches its parent P but not G. With allChildren an
  // ancestor is checked only when all its children are: a second click on a restores P, and G
  // follows when Q is checked but not when Q is unchecked.
  const std::vector<Case> cases = {
      {"an unchecked parent with a checked child",
       {"R", " P", "  c1+", "   g1", "  c2"},
       false,
       {"P"},
       "R+ P+ c1+ g1- c2+"},
      {"a leaf under unchecked ancestors checks its parent only",
       {"G", " P", "  l", "  m"},
       false,
       {"l"},
       "G- P+ l+ m-"},
      {"unchecking one of three",
       {"G+", " P+", "  a+", "  b+", "  c+", " Q+"},
       true,
       {"a"},
       "G- P- a- b+ c+ Q+"},
      {"checking it again with every sibling checked",
       {"G+", " P+", "  a+", "  b+", "  c+", " Q+"},
       true,
       {"a", "a"},
       "G+ P+ a+ b+ c+ Q+"},
      {"checking it again beside an unchecked sibling",
       {"G", " P+", "  a+", "  b+", "  c+", " Q"},
       true,
       {"a", "a"},
       "G- P+ a+ b+ c+ Q-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.clear();
    Build(c.lines);
    tree.CheckedWhenAllChildren = c.allChildren;
    tree.show();
    // The rows must be laid out on a shown window before the box positions are asked for and
    // clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    for (const std::string& name : c.clicks) Click(BoxCentre(name));
    EXPECT_EQ(States(), c.states);
  }
}

TEST_F(CheckTreeViewTest, OnlyAClickInsideTheBoxCountsAndRaisesNoTreeClick) {
  tree.SetImages({QImage(16, 16, QImage::Format_ARGB32)});
  tree.CheckBoxShift = 2;
  Build({"R", " a", " b"});
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  std::vector<std::string> checked;
  int clicks = 0;
  tree.OnCheckNode = [&](TsCheckTreeView* sender, QTreeWidgetItem* node) {
    // The handler reads the node's state itself, so the recorded "a+" shows that the event comes
    // after the change.
    EXPECT_EQ(sender, &tree);
    checked.push_back(node->text(0).toStdString() + (tree.IsNodeChecked(node) ? "+" : "-"));
  };
  tree.OnClick = [&] { ++clicks; };

  // The box ends iw + ts = 19 pixels before the text, 13 wide, shrunk by 2.
  QTreeWidgetItem* a = Node("a");
  const QRect text = tree.TextRect(a);
  const QRect row = tree.visualItemRect(a);
  // Box, gap and picture lie before the text: 13 + 3 + 16 = 32 pixels from the left of the row.
  EXPECT_EQ(text.left(), row.left() + kBox + 3 + 16);
  // The corners belong to the rectangle, hence the extra - 1 on the right. Measured from the row's
  // left the box runs from 32 - 19 - 13 + 2 = 2 to 32 - 19 - 3 = 10, so 1 and 14 miss it below and
  // the middle at 6 hits it.
  EXPECT_EQ(tree.CheckBoxRect(a), QRect(QPoint(text.left() - 19 - kBox + 2, row.top() + 2),
                                        QPoint(text.left() - 19 - 1 - 2, row.bottom() - 2)));
  const int y = row.center().y();
  EXPECT_FALSE(tree.CheckClickNode(row.left() + 1, y));                 // in the shrunk margin
  EXPECT_FALSE(tree.CheckClickNode(row.left() + kBox + 1, y));          // past the box
  EXPECT_FALSE(tree.CheckClickNode(text.left() + 5, y));                // on the text
  EXPECT_FALSE(tree.CheckClickNode(5, tree.viewport()->height() - 2));  // empty space
  EXPECT_TRUE(checked.empty());

  Click({row.left() + kBox / 2, y});
  // The click also checked R, but the event is raised only for the node that was clicked.
  EXPECT_EQ(checked, std::vector<std::string>({"a+"}));
  EXPECT_EQ(States(), "R+ a+ b-");
  EXPECT_EQ(clicks, 0);
  Click({text.left() + 5, y});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(States(), "R+ a+ b-");

  tree.EnabledCheckBoxes = false;  // swallowed: no change, no event
  Click({row.left() + kBox / 2, y});
  EXPECT_EQ(States(), "R+ a+ b-");
  EXPECT_EQ(checked.size(), 1u);
  EXPECT_EQ(clicks, 1);

  tree.EnabledCheckBoxes = true;
  tree.CheckRootNodes = false;  // a root has no box to click
  // R is checked at this point, so a click that still counted would uncheck it.
  Click(BoxCentre("R"));
  EXPECT_TRUE(tree.IsNodeChecked(Node("R")));
  tree.SetStateImages({});  // no boxes at all
  EXPECT_FALSE(tree.CheckClickNode(row.left() + kBox / 2, y));
}

TEST_F(CheckTreeViewTest, TheGrabShowsCheckedUncheckedAndPartialBoxes) {
  Build({"Vexil", " Documents+", "  Reports+", "  Letters+", " Photos", "  2025+", "  2026",
         " Music", "  Live"});
  // The window draws a partial node with the third picture.
  for (QTreeWidgetItem* node : tree.findItems("*", Qt::MatchWildcard | Qt::MatchRecursive)) {
    // Only the picture is changed here. The test chooses it by hand, since Build gives a node just
    // the checked or the unchecked box.
    if (tree.IsNodePartiallyChecked(node)) TsCheckTreeView::SetStateIndex(node, 3);
  }
  EXPECT_EQ(TsCheckTreeView::StateIndex(Node("Vexil")), 3);
  EXPECT_EQ(TsCheckTreeView::StateIndex(Node("Photos")), 3);
  // Music has a single unchecked child, so nothing is mixed and it keeps the unchecked box.
  EXPECT_EQ(TsCheckTreeView::StateIndex(Node("Music")), 1);
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  QImage grab;
  EXPECT_TRUE(SaveScreen(tree, "TsCheckTreeView", "states", &grab));
  // The grab covers the whole widget with its frame, while the box is given in the viewport's
  // coordinates, so the point has to be mapped before the pixel is read.
  const QPoint box = tree.viewport()->mapTo(&tree, tree.CheckBoxRect(Node("Documents")).center());
  EXPECT_EQ(grab.pixelColor(box), QColor(30, 110, 200));  // a checked box is filled
}

}  // namespace
}  // namespace vexil::test
