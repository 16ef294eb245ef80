/*
 * Turns the folders a search found into the result tree: the four kind nodes first, then the
 * picked folders under their kinds. TZFillListThread takes the raw items over, and its body passes
 * both the choice by PrepareResults and the drawing by FillTree to the main thread through
 * Synchronize. FillTree attaches, expands and selects by the node numbers the tree hands back.
 */
#include "app/mediasearch/MediaTree.h"

#include <array>

#include "app/mediasearch/StructureLinks.h"
#include "foundation/ProcThreads.h"

namespace vexil {
namespace {

// The kinds in the order of their nodes: the media kinds, then the mixed one.
constexpr std::array<int, 4> kKindOrder = {1, 2, 3, 0};

}  // namespace

void FillTree(IMediaTree& Tree, const TFSItems& Picked, const std::vector<TMountedDrive>& Drives,
              const TGetNodeImageIndex& GetNodeImageIndex, bool ShowProcess) {
  // Returns before BeginUpdate, so the update pair below stays balanced.
  if (Picked.empty()) return;
  if (!ShowProcess) Tree.BeginUpdate();
  const auto add = [&](int parent, const TMediaNode& node) {
    int image = -1;
    if (GetNodeImageIndex) GetNodeImageIndex(node, false, image);
    return Tree.AddNode(parent, node, image);
  };
  std::array<int, 4> kindNode{};
  std::array<int, 4> children{};
  for (const int kind : kKindOrder) {
    kindNode[static_cast<size_t>(kind)] = add(-1, {MediaKindFolderName(kind), "", kind, true});
  }
  for (const TFSItem& item : Picked) {
    if (item.FullPath.size() <= 1) continue;
    // GlobalType must be 0 to 3, as it indexes both arrays; PrepareResults sets it.
    const auto kind = static_cast<size_t>(item.GlobalType);
    add(kindNode[kind], {ResultNodeText(item, Drives), item.FullPath, -1, true});
    ++children[kind];
  }
  int selected = -1;
  for (const int kind : kKindOrder) {
    const auto index = static_cast<size_t>(kind);
    if (children[index] == 0) continue;
    Tree.Expand(kindNode[index]);
    if (selected < 0) selected = kindNode[index];
  }
  // Reached when every picked path was skipped above as too short.
  if (selected < 0) selected = kindNode[kKindOrder[0]];
  Tree.Select(selected);
  Tree.MakeSelectionVisible();
  if (!ShowProcess) Tree.EndUpdate();
}

TZFillListThread::TZFillListThread(IMediaTree* ATreeView, TFSItems AFirstItem,
                                   TGetNodeImageIndex AGetNodeImageIndex, bool AShowProcess)
    : FTreeView(ATreeView),
      FFSItems(std::move(AFirstItem)),
      FGetNodeImageIndex(std::move(AGetNodeImageIndex)),
      FShowProcess(AShowProcess) {
  // The thread deletes itself, so its creator must not use the pointer after Start.
  SetFreeOnTerminate(true);
}

void TZFillListThread::Execute() {
  RunWorkerBody("TZFillListThread", [&] {
    Synchronize([&] {
      // Moves the items out, so the body can run only once.
      const TFSItems picked = PrepareResults(std::move(FFSItems));
      if (FTreeView)
        FillTree(*FTreeView, picked, MountedDrives(), FGetNodeImageIndex, FShowProcess);
    });
  });
}

}  // namespace vexil
