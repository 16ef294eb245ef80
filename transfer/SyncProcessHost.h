#pragma once

#include <memory>

#include "foundation/MyObjects.h"
#include "foundation/ServiceSlot.h"
#include "platform/MessageBus.h"

namespace vexil {

class TActiveTasks;
class TDownloadTask;

// What the sync transfer process uses of the transfer task's own operations
// and of the sync controller. Start-up installs the object that answers
// (SetSyncProcessHost); until then every operation answers its safe default
// and says so once in the log. Called on the scheduler thread and on the
// threads that call TSyncProcess::Finish.
class ISyncProcessHost {
 public:
  virtual ~ISyncProcessHost() = default;

  // Starts the task's file thread; false when a thread cap refused it
  // (default: refused, so the task stays ready).
  virtual bool StartLoad(TDownloadTask& task, TProcessType processType,
                         WindowHandle sourceHandle) = 0;
  // Ends a task without direction as loaded (default: nothing).
  virtual void SetLoaded(TDownloadTask& task, TProcessType processType,
                         WindowHandle sourceHandle) = 0;
  // Makes the folder of a folder task (default: nothing).
  virtual void CreateDir(TDownloadTask& task, TProcessType processType) = 0;
  // Asks a task to stop (default: nothing).
  virtual void Stop(TDownloadTask& task, TProcessType processType) = 0;

  // The lock of the sync controller's active lists, held while a task is
  // handed to its thread (default: none).
  virtual void LockActiveTasks() = 0;
  virtual void UnlockActiveTasks() = 0;
  // Stops every task of the active lists, downloads first (default: nothing).
  virtual void StopActiveTasks() = 0;
  // Shows the summary of the sync run that just ended (default: nothing).
  virtual void ShowSummary() = 0;
};

void SetSyncProcessHost(std::shared_ptr<ISyncProcessHost> host);
// The installed host, or the default one.
std::shared_ptr<ISyncProcessHost> SyncProcessHost();
// Installs the host the running engine uses: the tasks' own operations and
// the sync controller's active lists.
void RegisterSyncProcessHost();

// Asks every running download, then every upload, of the sync controller's
// active lists to stop (transfer/SyncProcessHost.cpp); failures are logged
// under "TActiveTasks.StopDTasks".
void StopDTasks(TActiveTasks& tasks);

}  // namespace vexil
