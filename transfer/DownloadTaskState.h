#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "model/TransferRow.h"

namespace vexil {

class TSyncTask;

// The transfer task's rows, column setters and status machine
// (transfer/DownloadTaskState.cpp). Every operation catches and logs its
// failures under "TDownloadTask.<name>" and answers false or nil, except
// where stated. Any thread may call them; the task's `cs` guards the changes
// named on each operation.

// -- Server object ------------------------------------------------------
// The task's own web object, made on first use under `cs` (write): the file
// and segment threads make their server calls through it. Empty when there
// is no server object to be had.
IMyWeb AcquireMyWeb(TDownloadTask& task);

// -- Rows -----------------------------------------------------------------
// Stores the task: a ptUpdate task never; a finished or deleted file task
// loses its row, its started ranges and their files (and an emptied parent
// folder task); a folder task loses its row once nothing is below it. With
// toAdd the row is inserted, else the columns of Params (all when empty)
// are written to the row of OldId (or of the task's id). A database failure
// is logged and raised again (TDBException); any other answers false.
bool Save(TDownloadTask& task, TProcessType processType, TDTPSet Params, int AListPos = 0,
          bool toAdd = false, std::int64_t OldId = 0);
// The synced item whose transfer id is oldId (the task's id for 0), of the
// task's kind; owned by the caller; nil for id 0, none or an error.
TOwnedRef<TSyncTask> GetSTask(const TDownloadTask& task, std::int64_t oldId = 0);
// The task of parentID, of either kind; nil when none.
TOwnedRef<TDownloadTask> GetParent(const TDownloadTask& task, TProcessType processType);
// The tasks directly below this one, neither deleted nor loaded, in row
// order (under the DTask table's read lock for ptSync); nil on an error.
std::unique_ptr<TMyOwnedList<TDownloadTask>> GetSubTasks(const TDownloadTask& task,
                                                         TProcessType processType);

// -- Column setters: each assigns the field and saves exactly its column --
void SetSize(TDownloadTask& task, TProcessType processType,
             std::int64_t newSize);  // -1: unknown, ignored
void SetURL(TDownloadTask& task, TProcessType processType, const std::string& newUrl);
// Under the task's lock: the segment threads of one task report their
// failed attempts at the same time.
void SetErrorText(TDownloadTask& task, TProcessType processType, const std::string& text);
void SetUploadId(TDownloadTask& task, TProcessType processType, std::int64_t newUploadId);
void SetUpdateFileName(TDownloadTask& task, TProcessType processType, const std::string& newName);
void SetUpdateId(TDownloadTask& task, TProcessType processType, std::int64_t newId);
void SetId(TDownloadTask& task, TProcessType processType, std::int64_t newId);
bool Move(TDownloadTask& task, TProcessType processType, const std::string& newDir,
          std::int64_t newParentId);
void Rename(TDownloadTask& task, TProcessType processType, const std::string& newDir,
            const std::string& newName);
inline void UpdatePos(TDownloadTask& /*task*/, TProcessType /*processType*/, int /*ANewListPos*/) {}
void UpdateParentID(TDownloadTask& task, TProcessType processType, std::int64_t AOldParentId);

// -- Status -------------------------------------------------------------
// Ready again (not when loaded or deleted); a sync task joins the active
// totals once and wakes the sync scheduler.
void Start(TDownloadTask& task, TProcessType processType);
// Ready or failed tasks stop; running ones are asked to stop.
void Stop(TDownloadTask& task, TProcessType processType);
// Assigns and saves the status; for ptSync under the DTask table's write
// lock, and a stopped sync task leaves the active totals.
void SetStatus(TDownloadTask& task, TProcessType processType, TDownloadTaskStatus newStatus);
bool GetStopped(const TDownloadTask& task);
// Raises TEmptyException when the task is stopped.
void CheckStopped(const TDownloadTask& task);
// A sync file task asks the task windows to reload.
void Update(TDownloadTask& task, TProcessType processType);

// -- Removal helpers ----------------------------------------------------
// Deletes a download's started ranges and their segment files.
bool DeleteSegmentsOk(TDownloadTask& task, TProcessType processType);
// No task has folderId as its parent.
bool IsEmptyFolder(std::int64_t folderId);
// Removes the folder task of folderId and then its emptied parents, as
// long as nothing is below them; false while the folder has sub-tasks.
bool DeleteEmptyFolder(std::int64_t folderId);

}  // namespace vexil
