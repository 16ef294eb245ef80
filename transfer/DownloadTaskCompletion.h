#pragma once

#include <string>

#include "model/TransferRow.h"
#include "platform/MessageBus.h"

namespace vexil {

class TSyncFolder;

// How a transfer task ends well: completion and its history record, the
// folder tasks, the MD5 of the local file and the overlay of the task's path
// (transfer/DownloadTaskCompletion.cpp). Failures are logged under
// "TDownloadTask.<name>". Any thread.

// The end of a successful transfer: the row goes in one transaction with
// the synced item, which takes its server id, link or local date and
// becomes synced; then the history of the process gets its entry and the
// account, the update state and the windows hear of it. Nothing for a
// task deleted meanwhile.
void SetLoaded(TDownloadTask& task, TProcessType processType, WindowHandle sourceHandle);
// Records the finished task in the history of its process: the task
// itself in a manual history, a new entry in the sync history.
void AddAsHTask(TDownloadTask& task, TProcessType processType);
// Reports a finished download to the server through its process's queue.
void DownloadFinished(TDownloadTask& task, TProcessType processType);
// A picture in the active sync folder's "My Screenshots".
bool isScreenshot(const TDownloadTask& task);

// Makes the folder of a folder task: an upload on the server in its parent
// (whose own task goes first when the parent has no server id yet), a
// download on disk; then SetLoaded, or SetError with the reason.
void CreateDir(TDownloadTask& task, TProcessType processType);
// Makes the parent task's folder first and takes its server id as
// parentID; false when the task has no parent task.
bool CreateParentDir(TDownloadTask& task, TProcessType processType);

// The MD5 of the task's file: a sync file's item's, else computed and
// stored with the task (and the item). inThread: a thread of its own reads
// the row again and does it; the answer is then empty.
std::string GetMD5(TDownloadTask& task, TProcessType processType, bool inThread);

// Overlay changes of the task's path for the sync engine's icon queue
// (dropped while there is none); SetIcon raises TExitException while the
// program stops.
void SetIcon(TDownloadTask& task, TOverlayIconType overlayIcon, TSyncFolder* syncFolder,
             bool addParent);
void UpdateIcon(TDownloadTask& task, TOverlayIconType overlayIcon, const std::string& oldPath);
void RemoveIcon(TDownloadTask& task, TOverlayIconType overlayIcon);

}  // namespace vexil
