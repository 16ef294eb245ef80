#pragma once

#include <cstdint>
#include <string>

#include <memory>

#include "foundation/Globals.h"
#include "foundation/SharedObject.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"

namespace vexil::test {

// A synced item of the sync folder `folderId` as a row to store.
inline TOwnedRef<TSyncTask> SyncedRow(std::int64_t id, std::int64_t parent, const std::string& name,
                                      bool isFile, const std::string& directory,
                                      std::int64_t folderId) {
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->id = id;
  item->parentId = parent;
  item->name = name;
  item->isFile = isFile;
  item->directory = directory;
  item->SFolder_id = folderId;
  item->Status = TSyncTaskStatus::stsSynced;
  return item;
}

// A sync controller holding one sync folder of that id and local root, made
// the program's; the folder is the controller's.
inline TSyncFolder* InstallSyncFolder(std::int64_t id, const std::string& localRoot) {
  auto sync = std::make_unique<TSync>();
  auto* folder = new TSyncFolder();
  folder->ID = id;
  folder->PCFolder = localRoot;
  sync->List.Add(folder);
  gSync.Set(std::move(sync));
  return folder;
}

}  // namespace vexil::test
