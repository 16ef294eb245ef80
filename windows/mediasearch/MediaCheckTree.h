#pragma once

#include <vector>

#include "app/controls/CheckTreeView.h"
#include "app/mediasearch/MediaTree.h"

namespace vexil {

// The media search's result tree on the program's check-box tree: each node
// with its record (ticked, path, kind) and its picture; the box follows the
// node's state. Numbers the nodes in the order they were added; Clear
// forgets them with the tree's nodes. Main thread.
class TMediaCheckTree : public IMediaTree {
 public:
  explicit TMediaCheckTree(TsCheckTreeView& Tree) : FTree(Tree) {}

  void BeginUpdate() override;
  void EndUpdate() override;
  int AddNode(int Parent, const TMediaNode& Node, int ImageIndex) override;
  void Expand(int Node) override;
  void Select(int Node) override;
  void MakeSelectionVisible() override;

  void Clear();
  QTreeWidgetItem* Item(int Node) const;

 private:
  TsCheckTreeView& FTree;
  std::vector<QTreeWidgetItem*> FNodes;
};

}  // namespace vexil
