#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/SharedObject.h"
#include "model/SyncFolderRow.h"
#include "model/SyncQueueRow.h"
#include "model/SyncedItemRow.h"

namespace vexil {

// The operations on a queued row, over its row of the sync queue's table.
// Any thread, on a row it holds. Each logs its failure under
// "TSyncQueueTask.<operation>" and answers false or nil.

// The row's action becomes AAction, in the object and in its row; the
// row's first action becomes AAction too when ClearFirstAction, else it is
// written as the object holds it (the object's FirstAction never changes).
bool SetAction(TSyncQueueTask& row, TSyncHistoryTaskAction AAction, bool ClearFirstAction);
// The same, also setting the kind.
bool SetActionFile(TSyncQueueTask& row, TSyncHistoryTaskAction AAction, bool AIsFile,
                   bool ClearFirstAction);
// The same, also setting the new value.
bool SetActionNewValue(TSyncQueueTask& row, TSyncHistoryTaskAction AAction,
                       const std::string& ANewValue, bool ClearFirstAction);
// In one transaction: every queued change of this name and directory (in
// any sync folder) takes the new name; for a folder the changes inside it
// follow to the new path. The object takes the new name. The result of
// the last statement; false on failure.
bool Rename(TSyncQueueTask& row, const std::string& newName);
// Shows the row's path loading or not synced through the icon queue;
// other overlay kinds are not the queue's to show.
void SetIcon(const TSyncQueueTask& row, TOverlayIconType overlayIcon, TSyncFolder* PSFolder,
             bool toUpdate);
// The row after this one, of any action; nil when there is none.
std::unique_ptr<TSyncQueueTask> GetQueueNext(const TSyncQueueTask& row);
// The synced item the row names by STask_Id and kind; nil when none.
TOwnedRef<TSyncTask> GetSTask(const TSyncQueueTask& row);

// The sync queue's table, as the sync-queue thread merges its rows: a
// stateless facade over the database's rows of the table, which holds the
// changes of every sync folder (each row names its folder). Any thread may
// call it; the database serialises the statements. Objects and lists it
// answers belong to the caller. Every failure is logged under
// "TSyncQueue.<operation>" and answers the neutral value (nil, false, 0).
class TSyncQueue {
 public:
  // Inserts the row (the database numbers it); a site row is never stored.
  bool SaveTask(const TSyncQueueTask& ASyncQueueTask);
  // Every row, finished ones included.
  int TasksCount();
  // The first unfinished row in arrival order.
  std::unique_ptr<TSyncQueueTask> GetTaskFirst();
  std::unique_ptr<TSyncQueueTask> GetTaskByID(std::int64_t AID);
  // The Step-th row after AID (Step > 0), before it (Step < 0) or AID itself
  // (0), finished rows counted like the others.
  std::unique_ptr<TSyncQueueTask> GetTaskNextOfID(std::int64_t AID, int Step);
  // The same into ANextTask (freed first); true when found.
  bool GetTaskNextOfID(std::int64_t AID, std::unique_ptr<TSyncQueueTask>& ANextTask, int Step);
  // Up to ALimit rows after AID.
  std::unique_ptr<TSyncQueueTaskList> GetTasksNextOfID(std::int64_t AID, int ALimit);
  // The latest row before AID of that name and directory whose Unknown flag is set.
  std::unique_ptr<TSyncQueueTask> GetTaskPrevUnknown(std::int64_t AID, const std::string& AName,
                                                     const std::string& ADirectory);
  // The latest row before ID of that name and directory first queued as added.
  std::unique_ptr<TSyncQueueTask> GetTaskPrevAdd(std::int64_t ID, const std::string& Name,
                                                 const std::string& Directory);
  // The first row after AID of that action, source and directory (and name
  // unless empty).
  std::unique_ptr<TSyncQueueTask> GetQueueTask(std::int64_t AID, TSyncHistoryTaskAction AAction,
                                               TSyncQueueSource ASource,
                                               const std::string& ADirectory,
                                               const std::string& AName);
  // The rows after AID of that action, source and name (in any directory)
  // queued at most 4 seconds after ATime, in arrival order; possibly empty.
  std::unique_ptr<TSyncQueueTaskList> GetTaskNear(std::int64_t AID, TSyncHistoryTaskAction AAction,
                                                  TDateTime ATime, TSyncQueueSource ASource,
                                                  const std::string& AName);
  // Finishes the later updates of that item; true when one was.
  bool SetTaskUpdatedToNone(std::int64_t AID, TSyncQueueSource ASource, const std::string& AName,
                            const std::string& ADirectory);
  // The two changes trade places in the order; the objects keep their ids.
  bool ExchangeTasks(const TSyncQueueTask& ATask1, const TSyncQueueTask& ATask2);
  // Deletes every finished row.
  bool DeleteActionNone();
  // Deletes the rows of that sync folder (every row for 0 or less).
  bool ClearTasks(std::int64_t SFolderID);
};

// The folder's view of the sync queue. Every folder's rows share one table
// and the facade keeps no state, so one facade serves every folder: the
// answer is the same object for any folder, alive for the whole program.
TSyncQueue& SyncQueueOf(const TSyncFolder& folder);

}  // namespace vexil
