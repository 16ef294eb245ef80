#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/AccountTree.h"

#include "foundation/MyList.h"
#include "model/MyItem.h"

namespace vexil {

enum class TSortBy : int { sbNone, sbName, sbSize, sbType, sbDate };

// One folder of the account's in-memory tree, or a pseudo folder (recycle
// bin, favourites, media-search results, folders shared with the user).
class TMyDir {
 public:
  // Defaults; with an item also its id, parent, name, removed and shared.
  explicit TMyDir(const TMyItem* PItem = nullptr);

  std::int64_t parentId = 0;
  std::int64_t id = 0;
  std::string name;
  bool downloadDuplicated = false;
  bool isDownloaded = false;  // the folder's content has been fetched
  int page = 1;
  bool extraFolder = false;
  TSortBy sortBy = TSortBy::sbNone;
  bool sortAsc = true;
  // In the recycle bin; also the mark of a node a refresh is about to drop.
  bool removed = false;
  bool Synced = false;
  bool SyncedDB = false;
  bool shared = false;

  // A node keeps no item of its own and knows no names of its content.
  TMyItem* GetMyItem() const { return nullptr; }
  std::int64_t MyItemNameExists(const std::string& name, bool isFile) const;
  // Adds Count to the size of the node's item and of its parents' items.
  void IncFilesCount(int Count);
  // The first free "name(n).ext" for a copy; oldName after an error.
  std::string RenameDuplicateItem(const std::string& oldName, bool isFile);
  // Sets the flag on this node and every node below it.
  bool SetSynced(bool FSynced);
  // Creates the folder FName on the server below this node. With FWaitFor
  // the new folder's id once done (0 on failure), else 0 at once.
  std::int64_t StartCreateFolder(const std::string& FName, bool FShared, bool FWaitFor);
  void StartUnshare() {}
  // The synced folder of this node's id, when there is one and it is not
  // stopped, takes the node's shared flag and its local folder the icon
  // that goes with it (through the updater the sync engine installs).
  void UpdateSharedIcon();
  // Reads the folder's listing again and replaces its child nodes.
  void Update(bool silent, bool wait);
};

// Gives the synced folder of that id the shared flag; installed by the sync
// engine at start-up. Until then UpdateSharedIcon logs once and does nothing.
void SetSharedIconUpdater(std::function<void(std::int64_t id, bool shared)> updater);

// The account's folders as a flat list of nodes linked by parent ids.
class TAccountList {
 public:
  TAccountList() = default;
  TAccountList(const TAccountList&) = delete;
  TAccountList& operator=(const TAccountList&) = delete;

  TMyOwnedList<TMyDir> Dirs;

  // The first node with that id and its index; nil and -1 when none.
  TMyDir* GetMyDirById(std::int64_t id, int& listId);
  // Lookups of single items and of folders as items: the tree keeps none.
  TMyDir* GetMyDirById(std::int64_t /*id*/) { return nullptr; }
  TMyItem* GetMyItemById(std::int64_t /*id*/, bool /*isFile*/) { return nullptr; }
  bool DeleteMyDirById(std::int64_t id);
  // Re-parents every item of the list.
  bool MoveItems(TMyList<TMyItem>* MyItems, std::int64_t toParentId);
  // The nodes as the account views' tree takes them, in list order.
  std::vector<TAccountFolder> Folders();
};

}  // namespace vexil
