#pragma once

#include "model/SyncFolderRow.h"

namespace vexil {

// The root item of a sync root as its row starts: the folder's name and id,
// in the parent of its local root, synced (sync/SyncList.cpp).
TOwnedRef<TSyncTask> NewRootItem(const TSyncFolder& folder);

}  // namespace vexil
