#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/RowSql.h"
#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "model/Segment.h"
#include "model/TransferRow.h"

namespace vexil {

class TSQLiteDB;
class TLumoSqlTable;

using TDownloadTaskList = TMyOwnedList<TDownloadTask>;
using TSegmentList = TMyOwnedList<TSegment>;

// The rows of the transfer engine: transfer tasks (DTask), their finished
// ranges (SegmentOk), the server's upload answers (FileUploadInfo) and the
// cancelled uploads (CancelQueue). Lists and objects returned belong to the
// caller; a failure is logged and answers nil, false or -1.
class TDTaskRows {
 public:
  explicit TDTaskRows(TSQLiteDB& db) : FDB(db) {}

  // The tasks that synced items refer to and that pass the filter; uploads
  // newest first, others in insertion order (unless ADoNotOrder).
  std::unique_ptr<TDownloadTaskList> GetDTasksEx(std::int64_t SFolder_id, TDTPSet DTaskParams,
                                                 std::int64_t ParentId, TDTSSet Statuses,
                                                 bool IsFile, TSyncTaskAction Action, int ALimit,
                                                 bool ADoNotOrder);
  // The number of every task that passes the filter, and their total size.
  int GetDTasksCountEx(std::int64_t& SizeSum, TDTPSet DTaskParams, TDTSSet Statuses, bool IsFile,
                       TSyncTaskAction Action);
  // Writes the named columns; a renumbered task takes its synced items along.
  bool UpdateDTaskEx(const TDownloadTask* DTask, TDTPSet DTaskParams, std::int64_t OldId);
  bool UpdateDTasksStatuses(const TMyList<TDownloadTask>* AItems, TDownloadTaskStatus ANewStatus,
                            TDTSSet AExceptOf);
  void UpdateDTaskUploadURL(std::int64_t ID, std::int64_t ParentID, const std::string& AUploadURL);
  // Every task not deleted, finished or stopped becomes stopped.
  bool StopDTasks();
  // Ready and failed tasks become stopped.
  void SetStoppedForAllDTask();
  std::int64_t GetLowestDTaskID();
  // The next uploads to announce: without address and upload answer, ready
  // or getting data, newest first; ADTaskID, when given and not among them,
  // is added at the end, and when it is not eligible the answer is empty.
  std::unique_ptr<TDownloadTaskList> GetNewUploadTasks(int ALimit, std::int64_t ADTaskID);
  // The newest upload answer of a task, or of a file of a folder.
  std::unique_ptr<TFileUploadInfo> GetFileUploadInfo(std::int64_t DTaskId);
  std::unique_ptr<TFileUploadInfo> GetFileUploadInfo(std::int64_t DirId,
                                                     const std::string& FileName,
                                                     std::int64_t FullSize);
  bool DeleteFileUploadInfo(std::int64_t DTaskId);
  bool DeleteFileUploadInfo(std::int64_t DirId, const std::string& FileName, std::int64_t FullSize);
  // Empties the upload answers unless an upload task is pending.
  bool ClearFileInfos();
  // Raises what the database raises.
  bool AddCancelQueueItem(std::int64_t FileID, const std::string& FileName);
  // Every cancelled upload in table order; nil when there is none.
  std::unique_ptr<std::vector<RCancelQueueItem>> GetCancelQueue();
  void DeleteCancelQueueItem(std::int64_t FileID);

  TOwnedRef<TDownloadTask> GetDTaskById(std::int64_t Id, bool IsFile);
  // The tasks directly below ParentId, neither deleted nor loaded, in row order.
  std::unique_ptr<TDownloadTaskList> GetSubDTasks(std::int64_t ParentId);
  TOwnedRef<TDownloadTask> GetDTaskByUploadId(std::int64_t FUploadId);
  // The distinct finished ranges of a task by their end (every row for 0).
  std::unique_ptr<TSegmentList> GetSegmentOk(std::int64_t DTaskId);

  // The transfer cases of the generic row operations.
  bool AddDTask(const TDownloadTask& DTask);
  bool UpdateDTask(const TDownloadTask& DTask, std::int64_t OldId);
  bool DeleteDTask(std::int64_t Id, bool IsFile);
  void DeleteDTasksByIds(const std::vector<std::int64_t>& Ids, bool IsFile);
  // Every task (Id 0), or the tasks of folder Id's synced items.
  bool DeleteDTasks(std::int64_t Id);
  std::unique_ptr<TDownloadTaskList> GetDTasksOfFolder(std::int64_t SFolder_id);
  int GetDTasksCount(std::int64_t SFolder_id);
  bool AddSegmentOk(const TSegment& Segment);
  bool DeleteSegmentsOk(std::int64_t DTaskId);
  int GetSegmentsOkCount(std::int64_t DTaskId);
  bool AddFileUploadInfo(const TFileUploadInfoEx& Info);

  static TOwnedRef<TDownloadTask> CreateDTask(TSQLiteDB& db, TLumoSqlTable& row);

 protected:
  std::unique_ptr<TDownloadTaskList> ReadDTasks(const RowSql::TBoundSql& sql, const char* context);
  TOwnedRef<TDownloadTask> ReadDTask(const RowSql::TBoundSql& sql, const char* context);

 private:
  std::unique_ptr<TDownloadTaskList> GetDTasks(const RowSql::TBoundSql& where,
                                               const std::string& order, std::int64_t SFolder_id);
  RowSql::TBoundSql GetDTasksFilter(TDTPSet DTaskParams, TDTSSet Statuses, TSyncTaskAction Action,
                                    bool IsFile, std::int64_t ParentId) const;
  std::string NewUploadCondition() const;
  std::unique_ptr<TFileUploadInfo> ReadUploadInfo(const RowSql::TBoundSql& where,
                                                  const char* context);
  bool Exec(const RowSql::TBoundSql& sql);
  int Count(const RowSql::TBoundSql& sql);

  TSQLiteDB& FDB;
};

}  // namespace vexil
