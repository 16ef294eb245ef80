#pragma once

#include <cstdint>
#include <string>

#include "sync/SyncQueueHost.h"

namespace vexil {

// The local change actions: one change the user made on the disk applied
// to one synced item on the server (folders created and items renamed at
// once, deletions and moves handed to the background queues, new and
// changed files handed to the transfer engine). Stateless; the sync-queue
// threads, the analyses and the item operations call it, several at a
// time. Each answers true when the change is dealt with (a stopped item
// included) and false when it must be tried again; failures are logged
// under the action's name and, where the action says so, count against the
// item (its third failure stops it).
class TLocalChangeActions : public ILocalChangeActions {
 public:
  bool OnAddLocalSTask(TSyncFolder* SFolder, TSyncTask& STask, bool handleShortcut,
                       bool addSubItems, bool isNew) override;
  bool OnDeleteLocalSTask(TSyncTask& STask, const std::string& callerTag, bool reload) override;
  bool OnRenameLocalSTask(TSyncTask& STask, const std::string& newName) override;
  bool OnMoveLocalSTask(TSyncTask& STask, const std::string& newDirectory,
                        std::int64_t newParentId) override;
  bool OnUpdateLocalSTask(TSyncTask& STask, const std::string& MD5, TDateTime date,
                          std::int64_t size) override;
};

// Before a server rename, move or folder creation inside a folder: waits in
// 100 ms steps while the delete queue holds deletions filed under that
// parent folder (TExitException once the program stops).
void WaitForDeleteQueue(std::int64_t parentId);

// Installs the actions in gLocalChangeActions and the item's server
// operations they provide.
void RegisterSynchronization();

}  // namespace vexil
