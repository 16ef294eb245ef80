#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/SyncController.h"
#include "platform/MessageBus.h"

namespace vexil {

// The sync controller's engine (sync/SyncControllerWork.cpp): the periodic
// folder check, the server-history check's thread, the summary and the
// restart of items in error. Any thread. Failures are logged under the
// class and operation ("TSyncList.CheckSFolders", "TActiveTasks.GetCount")
// and answer the neutral value. The history check and the transfer count
// read the controller and the database only, so they take no list.

// True when the caller must skip the folder: none, or its local folder is
// missing. A missing sync root (its synchronization already ended) leaves
// the list and is freed, and the reference is emptied; a missing linked
// folder is kept.
bool HandleFolderMissing(TSync& sync, TSyncFolderRef& ASFolder);

// The periodic folder check: analysed sync roots start their queue; new,
// failed and re-analysis folders their analysis while none runs.
void CheckSFolders(TSyncList& list);
// Resumes the history check's thread (made on first use) for one pass
// when it is idle; nothing while a pass runs. FOnFinished runs on the main
// thread after the pass.
void CheckSiteHistory(WindowHandle FSourceHandle, std::function<void()> FOnFinished);

// Wakes the summary thread unless the program stops or nobody is signed in.
void ShowSummary(TSync& sync);

// True when the last error restart began 20 or more whole minutes ago.
bool RestartDue(const TActiveTasks& tasks);
// Starts the error restart (TRestartErrorsThread) unless one runs or the
// error list is empty.
void RestartErrors(TActiveTasks& tasks);
// The user's retry: the error entry of the file at APath, or every entry
// at or below the folder APath, re-analysed now (an entry whose item is
// gone leaves the list).
void RestartError(TActiveTasks& tasks, const std::string& APath, bool isFile);
// The file uploads (shtaUploaded) or downloads (shtaDownloaded) still to
// do or in work, with their total size; -1 for another action.
int GetCount(TSyncHistoryTaskAction Action, std::int64_t& SizeSum);

}  // namespace vexil
