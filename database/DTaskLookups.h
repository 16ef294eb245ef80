#pragma once

#include <cstdint>
#include <string>

#include "database/RowSql.h"
#include "foundation/MyList.h"
#include "foundation/SharedObject.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"

namespace vexil {

class TSQLiteDB;

// Lookups of transfer tasks by id, parent, name and address, their
// re-parenting, and the synced item of a running transfer. A task found is
// handed to the caller in AItem; a failure is logged and answers false, nil,
// 0 or -1.
class TDTaskLookups {
 public:
  explicit TDTaskLookups(TSQLiteDB& db) : FDB(db) {}

  // The synced item of a transfer: by its own id, or by the upload id of
  // its transfer task (an upload whose item still has its temporary id).
  TOwnedRef<TSyncTask> GetActiveSTask(std::int64_t Id, bool IsFile);
  bool TasksByParentIDExist(std::int64_t AParentID, bool AIsFile, bool AIgnoreIsFile);
  bool GetTaskByID(std::int64_t AID, bool AIsFile, TOwnedRef<TDownloadTask>& AItem,
                   bool AIgnoreIsFile = false);
  bool UpdateChildTasksParentID(std::int64_t AOldParentID, std::int64_t ANewParentID);
  // Appends every task of that action to AItems; false for no list.
  bool GetAllTasks(TSyncTaskAction AAction, TMyList<TDownloadTask>* AItems);
  bool DeleteAllTasks(TSyncTaskAction AAction);
  // The lowest id of the action's tasks (of all for staNone); -1 for none.
  std::int64_t GetTaskLowestID(TSyncTaskAction AAction);
  // Name and directory compare without regard to case; the directory is
  // taken with a trailing "/".
  bool GetTaskByName(TSyncTaskAction AAction, const std::string& ADir, const std::string& AName,
                     bool AIsFile, TOwnedRef<TDownloadTask>& AItem);
  bool GetTaskByName(TSyncTaskAction AAction, const std::string& AFullName, bool AIsFile,
                     TOwnedRef<TDownloadTask>& AItem);
  // A task whose address is AClearURL, as it stands or with a query behind it.
  bool GetTaskByClearURL(TSyncTaskAction AAction, const std::string& AClearURL, bool AIsFile,
                         TOwnedRef<TDownloadTask>& AItem);
  bool GetTaskByURL(TSyncTaskAction AAction, const std::string& AURL, bool AIsFile,
                    TOwnedRef<TDownloadTask>& AItem);
  bool TaskExistsByID(TSyncTaskAction AAction, std::int64_t AID, bool AIsFile);
  bool TaskExistsByName(TSyncTaskAction AAction, const std::string& ADir, const std::string& AName,
                        bool AIsFile);
  bool TaskExistsByFullName(TSyncTaskAction AAction, const std::string& AFullName, bool AIsFile);
  bool TaskExistsByClearURL(TSyncTaskAction AAction, const std::string& AClearURL, bool AIsFile);
  bool TaskExistsByURL(TSyncTaskAction AAction, const std::string& AURL, bool AIsFile);
  int GetTaskLastListPos() const { return 0; }

 private:
  // The first task of `where` into AItem.
  bool FindTask(const RowSql::TBoundSql& where, TOwnedRef<TDownloadTask>& AItem,
                const char* context);
  std::string ActionIs(TSyncTaskAction AAction) const;

  TSQLiteDB& FDB;
};

}  // namespace vexil
