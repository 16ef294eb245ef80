#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"

namespace vexil {

// One local change waiting in the sync queue, as its row holds it. The data
// part lives here; the sync engine defines the operations on the row
// (sync/SyncQueue.cpp). Those log their failures and answer false or nil.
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

  // ---- Defined by the sync engine (sync/SyncQueue.cpp) ----

  // The row's action becomes AAction, in the object and in its row; the
  // row's first action becomes AAction too when ClearFirstAction, else it is
  // written as the object holds it (the object's FirstAction never changes).
  bool SetAction(TSyncHistoryTaskAction AAction, bool ClearFirstAction);
  // The same, also setting the kind.
  bool SetActionFile(TSyncHistoryTaskAction AAction, bool AIsFile, bool ClearFirstAction);
  // The same, also setting the new value.
  bool SetActionNewValue(TSyncHistoryTaskAction AAction, const std::string& ANewValue,
                         bool ClearFirstAction);
  // In one transaction: every queued change of this name and directory (in
  // any sync folder) takes the new name; for a folder the changes inside it
  // follow to the new path. The object takes the new name. The result of
  // the last statement; false on failure.
  bool Rename(const std::string& newName);
  // Shows the row's path loading or not synced through the icon queue;
  // other overlay kinds are not the queue's to show.
  void SetIcon(TOverlayIconType overlayIcon, TSyncFolder* PSFolder, bool toUpdate) const;
  // The row after this one, of any action; nil when there is none.
  std::unique_ptr<TSyncQueueTask> GetQueueNext() const;
  // The synced item the row names by STask_Id and kind; nil when none.
  TOwnedRef<TSyncTask> GetSTask() const;
};

using TSyncQueueTaskList = TMyOwnedList<TSyncQueueTask>;

}  // namespace vexil
