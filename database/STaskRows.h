#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/RowSql.h"
#include "foundation/MyList.h"
#include "foundation/SharedObject.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"

namespace vexil {

class TSQLiteDB;
class TLumoSqlTable;
class TLumoSqlView;

using TSyncTaskList = TMyOwnedList<TSyncTask>;
using TSyncFolderList = TMyOwnedList<TSyncFolder>;

// The rows of the sync folders (SFolder) and of the synced items (STask):
// what the sync engine loads at sign-in, looks up and saves after each
// change. Lists and objects returned belong to the caller; a failure is
// logged and answers nil, false or -1.
class TSTaskRows : public ISyncTaskStore {
 public:
  explicit TSTaskRows(TSQLiteDB& db) : FDB(db) {}

  // Every item, or those of `where` (which may end in a LIMIT clause).
  std::unique_ptr<TSyncTaskList> GetSTasks(const RowSql::TBoundSql& where, bool dontcreate = false);
  // The items that pass the filter the parameters name; without stpStatus
  // deleted items are left out.
  std::unique_ptr<TSyncTaskList> GetSTasksEx(std::int64_t SFolder_id, int Count,
                                             TSTPSet STaskParams, std::int64_t ParentId,
                                             TSTSSet Statuses, bool IsFile, TSyncStopType stopType,
                                             std::int64_t DTask_id);
  // A live item of that kind (of that folder unless 0).
  TOwnedRef<TSyncTask> GetSTaskById(std::int64_t SFolder_id, std::int64_t Id, bool IsFile);
  // Any row of that id, kind and status.
  TOwnedRef<TSyncTask> GetSTaskByID(std::int64_t ID);
  TOwnedRef<TSyncTask> GetSTaskByMD5(const std::string& MD5);
  // The first live item of that name and directory; an item new on the
  // other side does not count for the side being analysed.
  TOwnedRef<TSyncTask> GetSTaskByName(const std::string& Name, const std::string& Directory,
                                      bool IsFile, const TSyncFolder* SFolder,
                                      TSyncAnalysisType syncType, std::int64_t ExcludeId);
  // The row with the next greater id, of any kind and status.
  TOwnedRef<TSyncTask> GetSTaskNextID(std::int64_t ID);
  std::int64_t GetLowestSTaskID();
  bool SetSTSFolderId(std::int64_t SFolderId, std::int64_t newSFolderId);
  // Writes the named columns of the item's row (keyed by OldId unless 0).
  bool UpdateSTaskEx(const TSyncTask& STask, TSTPSet STaskParams, std::int64_t OldId) override;

  // The synced-item cases of the generic row operations.
  bool AddSTask(const TSyncTask& STask) override;
  bool UpdateSTask(const TSyncTask& STask, std::int64_t OldId) override;
  bool DeleteSTask(std::int64_t Id, bool IsFile) override { return DeleteSTask(Id, IsFile, 0); }
  // True when the row is gone (or was not there); false, logged, when the
  // statement failed.
  bool DeleteSTask(std::int64_t Id, bool IsFile, std::int64_t SFolderId);
  void DeleteSTasksByIds(const std::vector<std::int64_t>& Ids, bool IsFile);
  // Every item (Id 0), or those of folder Id, keeping its root item unless deleteRoot.
  bool DeleteSTasks(std::int64_t Id, bool deleteRoot);

  // The sync-folder cases.
  std::unique_ptr<TSyncFolderList> GetSFolders();
  // The folder unless deleted.
  std::unique_ptr<TSyncFolder> GetSFolderById(std::int64_t Id);
  bool AddSFolder(const TSyncFolder& SFolder);
  bool UpdateSFolder(const TSyncFolder& SFolder);
  bool DeleteSFolder(std::int64_t Id);
  bool DeleteSFolders();

  // The row readers.
  static std::unique_ptr<TSyncFolder> CreateSyncFolder(TSQLiteDB& db, TLumoSqlTable& row);
  static TOwnedRef<TSyncTask> CreateSTask(TSQLiteDB& db, TLumoSqlTable& row);

 private:
  std::unique_ptr<TSyncTaskList> ReadSTasks(const RowSql::TBoundSql& sql, const char* context);
  TOwnedRef<TSyncTask> ReadSTask(const RowSql::TBoundSql& sql, const char* context);
  std::unique_ptr<TSyncFolder> ReadSFolder(const RowSql::TBoundSql& sql, const char* context);
  bool Exec(const RowSql::TBoundSql& sql);
  std::string SelectAll() const;

  TSQLiteDB& FDB;
  // The most frequent insert.
  RowSql::TInsertStatement FInsert;
};

}  // namespace vexil
