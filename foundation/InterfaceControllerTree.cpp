// The account tree of the controller.
#include <list>

#include "foundation/CatchAndLog.h"
#include "foundation/InterfaceController.h"

namespace vexil {
namespace {

constexpr const char* kProductName = "Vexil";

// Pictures of the tree's image list.
constexpr int kFolderImage = 0;
constexpr int kRootImage = 1;
constexpr int kOpenFolderImage = 2;
struct TPseudoFolder {
  std::int64_t id;
  int image;
};
// A folder with one of these ids goes directly below the first node with its own picture, whatever
// its nonzero parentId says.
constexpr TPseudoFolder kPseudoFolders[] = {
    {kRecycleBinFolderId, 50}, {kFavouritesFolderId, 65}, {kMediaSearchFolderId, 70}};

// A linear walk that returns the first match, so of two items with the same id the one with the
// lower index answers.
int IndexByID(std::int64_t id, const IFolderItems& items) {
  for (int i = 0; i < items.Count(); ++i) {
    if (items.Data(i).id == id) return i;
  }
  return -1;
}

}  // namespace

// Returns the new node's index, or -1 when the folder has no place yet because its parent is not
// in the tree. FillAccountTree reads -1 as "try again later", so a folder can come before its
// parent.
int TInterfaceController::AddAsNode(IAccountTreeView& TreeView, const TAccountFolder& MyDir) {
  return CatchAndLog("TMyDir.AddAsNode", -1, [&] {
    if (MyDir.parentId == 0) {
      const std::string text = MyDir.name.empty() ? kProductName : MyDir.name;
      return TreeView.AddNode(-1, text, kRootImage, kRootImage, MyDir);
    }
    // The pseudo folders below hang from node 0, which an empty tree does not have.
    if (TreeView.Count() == 0) return -1;
    for (const auto& pseudo : kPseudoFolders) {
      if (MyDir.id == pseudo.id) {
        return TreeView.AddNode(0, MyDir.name, pseudo.image, pseudo.image, MyDir);
      }
    }
    const int parent = GetMyNodeIndexByID(MyDir.parentId, TreeView);
    return parent < 0 ? -1
                      : TreeView.AddNode(parent, MyDir.name, kFolderImage, kOpenFolderImage, MyDir);
  });
}

void TInterfaceController::FillAccountTree(IAccountTreeView& Sender,
                                           const std::vector<TAccountFolder>& Folders,
                                           bool ShowExtraFolders) {
  CatchAndLog("TInterfaceController.FillAccountTree", 0, [&] {
    Sender.BeginUpdate();
    // The destructor pairs BeginUpdate with EndUpdate on every way out of the lambda, an exception
    // included.
    struct TEndUpdate {
      IAccountTreeView& tree;
      ~TEndUpdate() { tree.EndUpdate(); }
    } endUpdate{Sender};
    Sender.Clear();
    // The pointers refer into Folders, which outlives this call's use of them; a list lets one
    // entry be erased while the walk goes on.
    std::list<const TAccountFolder*> pending;
    for (const auto& folder : Folders) {
      if ((ShowExtraFolders || !folder.extraFolder) && AddAsNode(Sender, folder) < 0) {
        pending.push_back(&folder);
      }
    }
    // Repeats until a whole pass adds nothing. With C below B, B below A and A below the root,
    // given as C, B, A, root, the first loop adds only the root; the passes then add A, B and C in
    // turn. Folders whose parent never turns up stay out, and the loop still ends.
    for (bool added = true; added && !pending.empty();) {
      added = false;
      for (auto it = pending.begin(); it != pending.end();) {
        const bool now = AddAsNode(Sender, **it) >= 0;
        added = added || now;
        it = now ? pending.erase(it) : std::next(it);
      }
    }
    if (Sender.Count() > 0) Sender.SortAndExpandFirst();
    return 0;
  });
}

int TInterfaceController::GetMyNodeIndexByID(std::int64_t id, const IFolderItems& TreeView) {
  return CatchAndLog("TInterfaceController.GetMyNodeIndexByID", -1,
                     [&] { return IndexByID(id, TreeView); });
}

int TInterfaceController::GetMyListItemIndexByID(std::int64_t id, const IFolderItems& ListView) {
  return CatchAndLog("TInterfaceController.GetMyListItemIndexByID", -1,
                     [&] { return IndexByID(id, ListView); });
}

}  // namespace vexil
