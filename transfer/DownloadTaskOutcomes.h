#pragma once

#include <exception>
#include <string>

#include "model/TransferRow.h"
#include "platform/MessageBus.h"

namespace vexil {

// How a transfer task ends or is judged: failures, removal, and the final
// checks of an upload and of a download address
// (transfer/DownloadTaskOutcomes.cpp). Failures are logged under
// "TDownloadTask.<name>" and answer false, except where stated. Any thread.

// Marks the task failed with `error` under `cs` (write); the first failure
// wins: false, with nothing changed, when it failed or was deleted before.
// A folder that could not be made on the server fails its pending sub-tasks.
bool SetError(TDownloadTask& task, TProcessType processType, const std::string& error);
// Records a failure reported by a thread and, for a sync task, hands the
// synced item its outcome (retry, stop, delete ...); nothing once the task
// failed already, or while the program stops or nobody is signed in.
void HandleError(TDownloadTask& task, TProcessType processType, const std::exception& E,
                 WindowHandle sourceHandle, bool DisableMsg);
// Drops the task with its row, ranges, files, server-side upload and
// upload record; false after a logged failure.
bool Delete(TDownloadTask& task, TProcessType processType);
// An upload's server-side cancel is queued; a download's joined file is
// deleted (5 attempts, 10 s apart, abortable).
void RemoveIncompleteFile(TDownloadTask& task, bool wait);
void CancelUpload(TDownloadTask& task, bool wait);
void DeleteUploadInfo(TDownloadTask& task);
void RemoveFromActiveTasks(TDownloadTask& task);

// The final check of an upload against the server's item: empty when the
// file is complete with that MD5, else the failure's text.
std::string CheckUploadSuccess(TDownloadTask& task, TProcessType processType,
                               const std::string& md5);
// An upload as new whose file the sync engine saw change while it went
// (Modified, here or in its row).
bool ChangedDuringUploadAsNew(const TDownloadTask& task);
// Fetches a missing direct link (ptSync) and completes the address; false
// when there is none.
bool CheckURL(TDownloadTask& task, TProcessType processType);
// Reads the local file's size again; raises TUploadException when it
// cannot be read (FileSize kept).
void CheckFileSize(TDownloadTask& task, TProcessType processType);

}  // namespace vexil
