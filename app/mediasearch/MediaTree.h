#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/mediasearch/SearchRules.h"
#include "platform/Thread.h"

namespace vexil {

// A node of the result tree: a kind node has an empty DataStr and its media
// kind as EmptyID; a folder node its path and -1. Every node starts ticked.
struct TMediaNode {
  std::string Text;
  std::string DataStr;
  std::int64_t EmptyID = -1;
  bool Checked = true;
};

// The result tree as the fill sees it; the window's check tree answers it.
// Nodes are numbered by the tree; -1 is none (a top-level parent). Main thread.
class IMediaTree {
 public:
  virtual ~IMediaTree() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // A child of Parent (top level for -1) with the picture ImageIndex (-1 none).
  virtual int AddNode(int Parent, const TMediaNode& Node, int ImageIndex) = 0;
  virtual void Expand(int Node) = 0;
  virtual void Select(int Node) = 0;
  virtual void MakeSelectionVisible() = 0;
};

// The picture of a node; IsDrive is always false here.
using TGetNodeImageIndex =
    std::function<void(const TMediaNode& Node, bool IsDrive, int& ImageIndex)>;

// The kind nodes "My Music", "My Video", "My Photo", "My Media" in this
// order, each chosen folder under its kind (see ResultNodeText), then the
// selection: the first media kind with folders, each such kind expanded,
// else "My Media" when it has folders, else the first node. Nothing for no
// folders. Without ShowProcess the work is one update of the tree.
void FillTree(IMediaTree& Tree, const TFSItems& Picked, const std::vector<TMountedDrive>& Drives,
              const TGetNodeImageIndex& GetNodeImageIndex, bool ShowProcess);

// Chooses among the found folders (PrepareResults) and fills the tree on the
// main thread, then runs OnTerminate there; it frees itself. The tree must
// outlive the thread.
class TZFillListThread : public TThread {
 public:
  TZFillListThread(IMediaTree* ATreeView, TFSItems AFirstItem,
                   TGetNodeImageIndex AGetNodeImageIndex, bool AShowProcess);

 protected:
  void Execute() override;

 private:
  IMediaTree* FTreeView;
  TFSItems FFSItems;
  TGetNodeImageIndex FGetNodeImageIndex;
  bool FShowProcess;
};

}  // namespace vexil
