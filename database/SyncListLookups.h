#pragma once

#include <cstdint>
#include <string>

#include "foundation/SharedObject.h"
#include "model/SyncController.h"

namespace vexil {

// The lookups of a synced item across every sync folder of the list
// (database/SyncListLookups.cpp). They read only sync.db, so the server
// layer, below the sync engine, asks them too (the synced item of a direct
// link). Any thread. The item handed out belongs to the caller.

// The live row of that id and kind in any sync folder; nil when there is
// none or it cannot be read (logged under "TSyncList.GetSTask").
TOwnedRef<TSyncTask> GetSTask(TSyncList& list, std::int64_t ID, bool isFile);
// The first row of that MD5; database errors reach the caller.
TOwnedRef<TSyncTask> GetSTask(TSyncList& list, const std::string& MD5);
// The live item of that name, directory and kind in any folder, for the
// side syncType analyses; with ASearchWithShortcuts a linked folder's item
// is tried too. Nil when none or on a failure (logged under
// "TSyncList.GetSTask2").
TOwnedRef<TSyncTask> GetSTask(TSyncList& list, const std::string& name,
                              const std::string& directory, bool isFile, TSyncAnalysisType syncType,
                              bool ASearchWithShortcuts);

}  // namespace vexil
