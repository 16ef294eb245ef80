#pragma once

#include <cstdint>
#include <string>

#include "foundation/SharedObject.h"
#include "foundation/SyncTask.h"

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

}  // namespace vexil::test
