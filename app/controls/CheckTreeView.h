#pragma once

#include <QImage>
#include <QRect>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexil {

// The record a node of the check-box tree carries.
struct TNodeData {
  bool Checked = false;
  std::string DataStr;       // a text of the owner's choice
  void* Data = nullptr;      // an object or value of the owner's choice
  std::int64_t EmptyID = 0;  // the owner's; the tree never reads it
};

// A folder tree with a check box in front of each node. Every node may carry
// a TNodeData record, made on the first write (unchecked, empty text, no
// pointer, 0) and freed with its node; a node without one reads as
// unchecked with empty data. The box is the node's state picture: index 1
// of StateImages unchecked, 2 checked (a window may add more, such as a
// partial state); each row draws, from its left edge, the state picture,
// TextShift pixels, the node picture (node image index role) and the text.
// A left click on a box gives the node the other state with its subtree,
// then lets the ancestors follow (CheckedWhenAllChildren) or checks an
// unchecked parent, and fires OnCheckNode; such a click raises no OnClick.
// Every operation takes a nil node and answers False or empty. Main thread.
class TsCheckTreeView : public QTreeWidget {
 public:
  using TCheckNodeEvent = std::function<void(TsCheckTreeView* Sender, QTreeWidgetItem* Node)>;
  using TNotifyEvent = std::function<void()>;
  // Item data roles: the state picture's index and the node picture's index.
  static constexpr int kStateIndexRole = Qt::UserRole + 40;
  static constexpr int kImageIndexRole = Qt::UserRole + 41;

  explicit TsCheckTreeView(QWidget* parent = nullptr);
  ~TsCheckTreeView() override;

  bool EnabledCheckBoxes = true;
  int CheckBoxShift = 0;
  int TextShift = 3;
  bool CheckedWhenAllChildren = false;
  bool CheckRootNodes = true;
  TCheckNodeEvent OnCheckNode;
  // A click on the tree that was not on a box.
  TNotifyEvent OnClick;

  // The pictures of the boxes (index 0 is no box) and of the nodes; empty:
  // the tree has none.
  void SetStateImages(std::vector<QImage> Images);
  const std::vector<QImage>& StateImages() const { return FStateImages; }
  void SetImages(std::vector<QImage> Images);
  const std::vector<QImage>& Images() const { return FImages; }

  // The node's state picture; -1 until it is given one.
  static int StateIndex(const QTreeWidgetItem* Node);
  static void SetStateIndex(QTreeWidgetItem* Node, int Index);

  // Gives a node without record one checked as AChecked; whether the node exists.
  bool AddNodeChecked(QTreeWidgetItem* Node, bool AChecked);
  bool IsNodeChecked(const QTreeWidgetItem* Node) const;
  // A node with a record and children whose children are mixed, or one of
  // them is partially checked.
  bool IsNodePartiallyChecked(const QTreeWidgetItem* Node) const;
  // -1 without state pictures; 0 for a root node when CheckRootNodes is
  // off; else 1 unchecked, 2 checked.
  int StateToIndex(const QTreeWidgetItem* Node) const;
  // Sets the state; with AWithChildren each child of another state follows
  // with its subtree (a child that has the state already keeps its own).
  bool SetNodeChecked(QTreeWidgetItem* Node, bool AChecked, bool AWithChildren);
  // The node and each ancestor: partially checked becomes unchecked, else
  // a node with children takes its first child's state.
  void TestNodeParentsPartiallyChecked(QTreeWidgetItem* ANode);
  // The click rule at a point of the viewport; true when it is on a box.
  bool CheckClickNode(int X, int Y);
  // The box of a node in viewport coordinates; empty when it has none.
  QRect CheckBoxRect(const QTreeWidgetItem* Node) const;
  // The node's text rectangle in viewport coordinates.
  QRect TextRect(const QTreeWidgetItem* Node) const;

  // A child of Parent (a root node for nil) with its record.
  QTreeWidgetItem* AddNode2(QTreeWidgetItem* Parent, const std::string& S, bool AChecked);
  // The node with its subtree and their records.
  bool DeleteNode2(QTreeWidgetItem* Node);
  std::string GetNodeDataStr(const QTreeWidgetItem* Node) const;
  void* GetNodeData(const QTreeWidgetItem* Node) const;
  bool SetNodeDataStr(QTreeWidgetItem* Node, const std::string& ADataStr);
  bool SetNodeData(QTreeWidgetItem* Node, void* AData);
  // The record; nil without one.
  static TNodeData* NodeData(const QTreeWidgetItem* Node);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  class Delegate;
  static TNodeData& EnsureData(QTreeWidgetItem* Node);

  std::vector<QImage> FStateImages;
  std::vector<QImage> FImages;
  bool FPressed = false;       // a left press on the tree waits for its release
  bool FSwallowClick = false;  // the release was on a box
};

}  // namespace vexil
