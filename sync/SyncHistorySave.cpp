#include "model/SyncHistoryRow.h"

#include "database/DB.h"
#include "foundation/CatchAndLog.h"

namespace vexil {

bool TSyncHistoryTask::Save() const {
  return CatchAndLog("TSyncHistoryTask.Save", false,
                     [&] { return GlobalDB()->AddItem(TTableList::tlSHistory, this); });
}

}  // namespace vexil
