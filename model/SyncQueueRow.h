#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "model/SyncFolderRow.h"

namespace vexil {

// One local change waiting in the sync queue, as its row holds it. The data
// part lives here; the sync engine declares the operations on the row
// (sync/SyncQueue.h).
class TSyncQueueTask {
 public:
  std::int64_t Id = 0;  // given by the database; ascending in arrival order
  std::string Name;
  std::string Directory;  // the folder that holds the item
  bool isFile = false;
  TSyncHistoryTaskAction Action = TSyncHistoryTaskAction::shtaNone;  // none: finished
  TDateTime Time = 0;  // local time of the change, stored to the second
  std::string NewValue;
  TSyncQueueSource Source = TSyncQueueSource::sqsLocal;
  std::int64_t STask_Id = 0;
  bool isTempFile = false;
  bool Unknown = false;  // neither a file nor a folder was at the path
  std::int64_t SFolderID = 0;
  bool isHidden = false;
  TSyncHistoryTaskAction FirstAction = TSyncHistoryTaskAction::shtaNone;
  TDateTime DB_TimeOfAdd = 0;  // not stored

  std::string Path() const;
  // A copy without FirstAction, isHidden and DB_TimeOfAdd, which keep their
  // defaults.
  std::unique_ptr<TSyncQueueTask> CopyTo() const;
};

using TSyncQueueTaskList = TMyOwnedList<TSyncQueueTask>;

}  // namespace vexil
