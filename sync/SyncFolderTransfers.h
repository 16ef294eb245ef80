#pragma once

#include <cstdint>
#include <memory>

#include "model/SyncFolderRow.h"

namespace vexil {

// A sync folder's transfers, rows of sync.db read on demand
// (sync/SyncFolderTransfers.cpp); every list or object handed out belongs
// to the caller. Any thread. Failures are logged under
// "TSyncFolder.<operation>" and answer the neutral value (false, nil).

TOwnedRef<TDownloadTask> GetDTaskById(TSyncFolder& folder, std::int64_t DTask_id, bool IsFile);
std::unique_ptr<TDownloadTaskList> GetDTasks(TSyncFolder& folder, bool includeSubSFolders,
                                             TDTPSet DTaskParams, std::int64_t FParentId,
                                             TDTSSet Statuses, bool IsFile, TSyncTaskAction Action);
std::unique_ptr<TDownloadTaskList> GetDTasks(TSyncFolder& folder, TDTPSet DTaskParams,
                                             std::int64_t FParentId, TDTSSet Statuses, bool IsFile,
                                             TSyncTaskAction Action);
TOwnedRef<TDownloadTask> GetDTask(TSyncFolder& folder, TDTPSet DTaskParams, std::int64_t FParentId,
                                  TDTSSet Statuses, bool IsFile, TSyncTaskAction Action);
// The file uploads (shtaUploaded) or downloads (shtaDownloaded) in work;
// nil for other actions.
std::unique_ptr<TDownloadTaskList> GetActiveTasks(TSyncFolder& folder,
                                                  TSyncHistoryTaskAction Action);
// Deletes the finished ranges and the rows of the folder's transfers.
void ClearDTasks(TSyncFolder& folder);
bool SaveDTasks(TDownloadTaskList& DTasks, bool toAdd, bool saveSegmentsOK);
void StartDTasks(TSyncFolder& folder, bool startAll);
void StopAllDTasks(TSyncFolder& folder);

}  // namespace vexil
