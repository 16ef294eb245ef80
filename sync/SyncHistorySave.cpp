#include "model/SyncHistoryRow.h"

#include "database/DB.h"
#include "foundation/CatchAndLog.h"

namespace vexil {

bool TSyncHistoryTask::Save() const {
  return CatchAndLog("TSyncHistoryTask.Save", false,
                     [&] { return GlobalDB()->AddItem(TTableList::tlSHistory, this); });
}

TOwnedRef<TSyncHistoryTask> TSyncHistoryTask::Clone() const {
  TOwnedRef<TSyncHistoryTask> copy(new TSyncHistoryTask());
  copy->id = id;
  copy->size = size;
  copy->name = name;
  copy->url = url;
  copy->directory = directory;
  copy->optionalStr = optionalStr;
  copy->computerName = computerName;
  copy->isFile = isFile;
  copy->Action = Action;
  copy->Elapsed = Elapsed;
  copy->TimeFinish = TimeFinish;
  copy->Source = Source;
  return copy;
}

}  // namespace vexil
