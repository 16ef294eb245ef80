/*
 * Lets a caller build a check-box tree by node number instead of by item pointer. AddNode appends
 * the new item to a list and returns its index; the other methods turn a number back into its item
 * through Item, which gives null outside the list. Numbers hold until Clear.
 */
#include "windows/mediasearch/MediaCheckTree.h"

namespace vexil {

void TMediaCheckTree::BeginUpdate() {
  FTree.setUpdatesEnabled(false);
}

void TMediaCheckTree::EndUpdate() {
  FTree.setUpdatesEnabled(true);
}

int TMediaCheckTree::AddNode(int Parent, const TMediaNode& Node, int ImageIndex) {
  QTreeWidgetItem* item = FTree.AddNode2(Item(Parent), Node.Text, Node.Checked);
  TsCheckTreeView::NodeData(item)->DataStr = Node.DataStr;
  TsCheckTreeView::NodeData(item)->EmptyID = Node.EmptyID;
  item->setData(0, TsCheckTreeView::kImageIndexRole, ImageIndex);
  TsCheckTreeView::SetStateIndex(item, FTree.StateToIndex(item));
  FNodes.push_back(item);
  return static_cast<int>(FNodes.size()) - 1;
}

void TMediaCheckTree::Expand(int Node) {
  if (QTreeWidgetItem* item = Item(Node)) item->setExpanded(true);
}

void TMediaCheckTree::Select(int Node) {
  FTree.setCurrentItem(Item(Node));
}

void TMediaCheckTree::MakeSelectionVisible() {
  if (QTreeWidgetItem* item = FTree.currentItem()) FTree.scrollToItem(item);
}

void TMediaCheckTree::Clear() {
  while (FTree.topLevelItemCount() > 0) FTree.DeleteNode2(FTree.topLevelItem(0));
  // The items are deleted by now, so their pointers must go too; numbering restarts at 0.
  FNodes.clear();
}

QTreeWidgetItem* TMediaCheckTree::Item(int Node) const {
  return Node >= 0 && static_cast<size_t>(Node) < FNodes.size() ? FNodes[static_cast<size_t>(Node)]
                                                                : nullptr;
}

}  // namespace vexil
