#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/RowSql.h"
#include "foundation/DateTime.h"
#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "model/SyncQueueRow.h"

namespace vexil {

class TSQLiteDB;
class TLumoSqlTable;

// The rows of the sync queue (SyncQueue, alone in sync_queue.db): walking
// it in id order, finding earlier and later events of the same item,
// collapsing updates, changing actions in place, swapping events and
// renaming queued paths. Objects and lists returned belong to the caller; a
// failure is logged and answers nil, false, 0 or -1.
class TSyncQueueRows {
 public:
  explicit TSyncQueueRows(TSQLiteDB& db) : FDB(db) {}

  std::unique_ptr<TSyncQueueTask> GetSQTById(std::int64_t Id);
  int SQTCount();
  // The first event not cancelled, in id order.
  std::unique_ptr<TSyncQueueTask> GetSQTFirst();
  // The Step-th event after Id (Step > 0) or before it (Step < 0), or event
  // Id itself (0); cancelled events count like the others.
  std::unique_ptr<TSyncQueueTask> GetSQTNextOfID(std::int64_t Id, int Step);
  // Up to ALimit events after Id; nil when there is none.
  std::unique_ptr<TSyncQueueTaskList> GetSQTNextOfID2(std::int64_t Id, int ALimit);
  // The latest earlier event of that item whose Unknown flag is set.
  std::unique_ptr<TSyncQueueTask> GetSQTPrevUnknown(std::int64_t Id, const std::string& AName,
                                                    const std::string& ADirectory);
  // The latest earlier event of that item queued as added.
  std::unique_ptr<TSyncQueueTask> GetSQTPrevAdd(std::int64_t ID, const std::string& Name,
                                                const std::string& Directory);
  // The first later event of that action, source and place (any name when empty).
  std::unique_ptr<TSyncQueueTask> GetSQTask(std::int64_t Id, TSyncHistoryTaskAction AAction,
                                            TSyncQueueSource ASource, const std::string& ADirectory,
                                            const std::string& AName);
  // The later events of that action, source and name (in any folder) queued
  // no more than 4 seconds after ATime.
  std::unique_ptr<TSyncQueueTaskList> GetSQTNear(std::int64_t Id, TSyncHistoryTaskAction AAction,
                                                 TDateTime ATime, TSyncQueueSource ASource,
                                                 const std::string& AName);
  // Cancels the later update events of that item; their number, -1 on failure.
  int SetSQTUpdatedToNone(std::int64_t Id, TSyncQueueSource ASource, const std::string& AName,
                          const std::string& ADirectory);
  bool SetSQTActionById(std::int64_t Id, TSyncHistoryTaskAction AAction,
                        TSyncHistoryTaskAction FirstAction);
  bool SetSQTActionFileById(std::int64_t Id, TSyncHistoryTaskAction AAction, bool AIsFile,
                            TSyncHistoryTaskAction FirstAction);
  bool SetSQTActionNewValueById(std::int64_t Id, TSyncHistoryTaskAction AAction,
                                const std::string& ANewValue, TSyncHistoryTaskAction FirstAction);
  bool DeleteSQTNone();
  bool DeleteSQTByID(std::int64_t Id);
  // The events of one sync folder; every event for an id of 0 or less.
  bool DeleteSQTBySFolderId(std::int64_t SFolderId);
  // Every event of that item (in any folder) takes the new name.
  bool UpdateSQTaskName(const TSyncQueueTask& SQTask, const std::string& newName);
  // Events in oldDir or below it move to newDir (of one sync folder when
  // SFolder_Id > 0); a sibling whose name only begins like oldDir stays.
  bool UpdateSQTaskDirectory(const std::string& oldDir, const std::string& newDir,
                             std::int64_t SFolder_Id);
  // The two events trade places in queue order; the rows keep their ids.
  bool ExchangeTasksSQTasks(const TSyncQueueTask& ATask1, const TSyncQueueTask& ATask2);

  // The sync-queue cases of the generic row operations.
  bool AddSQTask(const TSyncQueueTask& SQTask);
  // Row OldId receives the event's values.
  bool UpdateSQTask(const TSyncQueueTask& SQTask, std::int64_t OldId);
  void DeleteSQTasksByIds(const std::vector<std::int64_t>& Ids, bool IsFile);

  static std::unique_ptr<TSyncQueueTask> CreateSQTask(TSQLiteDB& db, TLumoSqlTable& row);

 private:
  std::unique_ptr<TSyncQueueTask> ReadOne(const RowSql::TBoundSql& where, const char* context);
  std::unique_ptr<TSyncQueueTaskList> ReadMany(const RowSql::TBoundSql& where, const char* context);
  bool Exec(const RowSql::TBoundSql& sql, const char* context);
  std::string Select() const;

  TSQLiteDB& FDB;
  // Every change the monitor sees is one insert.
  RowSql::TInsertStatement FInsert;
};

}  // namespace vexil
