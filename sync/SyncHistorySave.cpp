/*
 * Stores one sync history entry as a database row; a raised failure becomes a logged false.
 */
#include "sync/SyncHistorySave.h"

#include "database/DB.h"
#include "foundation/CatchAndLog.h"

namespace vexil {

bool Save(const TSyncHistoryTask& task) {
  return CatchAndLog("TSyncHistoryTask.Save", false,
                     [&] { return GlobalDB()->AddItem(TTableList::tlSHistory, &task); });
}

}  // namespace vexil
