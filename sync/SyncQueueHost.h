#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/ServiceSlot.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"

namespace vexil {

// The actions that apply one local change to a synced item on the server.
// Each answers true when the change is dealt with and false when it must be
// tried again later; the silent TEmptyException means the same. Called on
// the sync-queue threads (and the analyses), several at a time.
class ILocalChangeActions {
 public:
  virtual ~ILocalChangeActions() = default;
  // SFolder may be nil (the item's folder is gone): false.
  virtual bool OnAddLocalSTask(TSyncFolder* SFolder, TSyncTask& STask, bool handleShortcut,
                               bool addSubItems, bool isNew) = 0;
  virtual bool OnDeleteLocalSTask(TSyncTask& STask, const std::string& callerTag, bool reload) = 0;
  virtual bool OnRenameLocalSTask(TSyncTask& STask, const std::string& newName) = 0;
  virtual bool OnMoveLocalSTask(TSyncTask& STask, const std::string& newDirectory,
                                std::int64_t newParentId) = 0;
  // Unknown values: an empty MD5, a date of 0, a size of -1.
  virtual bool OnUpdateLocalSTask(TSyncTask& STask, const std::string& MD5, TDateTime date,
                                  std::int64_t size) = 0;
};

// What the sync queue asks of the rest of the sync engine besides the
// actions: the move queue, the folder's analysis display, the icon queue
// and the upload of a new folder's content. Called on the queue threads.
class ISyncQueueHost {
 public:
  virtual ~ISyncQueueHost() = default;
  // Starts the move queue and returns once it has applied what it holds.
  virtual void StartMoving() = 0;
  // The phase and progress (0 to 100) the folder's analysis shows.
  virtual void SetAnalysisStatus(TSyncFolder& folder, TAnalyzeFolderStatus status, int done) = 0;
  // Queues an overlay change of `path` (with its parents when addParent).
  virtual void SetIcon(TOverlayIconType overlayIcon, TSyncFolder* folder, bool addParent,
                       bool toUpdate, const std::string& path, const std::string& comment) = 0;
  // Adds every local item below the folder item as new on the server;
  // false when that failed.
  virtual bool AddLocalSubltemsOnSite(TSyncTask& folderItem) = 0;
};

// The engine's start-up installs both; until then every action answers
// false (the change stays queued), the host does nothing, and each says so
// once in the log.
inline TServiceSlot<ILocalChangeActions> gLocalChangeActions("LocalChangeActions");
inline TServiceSlot<ISyncQueueHost> gSyncQueueHost("SyncQueueHost");
std::shared_ptr<ILocalChangeActions> LocalChangeActions();
std::shared_ptr<ISyncQueueHost> SyncQueueHost();
// Installs the host the running engine uses: the move queue and the item
// operations through their seams, the folder's analysis state, the icon
// queue.
void RegisterSyncQueueHost();

}  // namespace vexil
