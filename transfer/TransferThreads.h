#pragma once

#include <string>

#include "model/SyncFolderRow.h"
#include "transfer/TransferTaskHooks.h"

namespace vexil {

// The transfer threads of the engine behind the task's hooks: a file thread
// and segment threads for each direction. The other hooks reach parts above
// this layer; here they do nothing, and the program's start-up installs a
// subclass that answers them. Called on any thread.
class TTransferThreads : public ITransferTaskHooks {
 public:
  // The download (or upload) file thread of the task; false when none could
  // be made (logged) or the task has no direction.
  bool StartFileThread(TDownloadTask& task, TProcessType processType,
                       WindowHandle sourceHandle) override;
  // One segment thread of the task's direction with its own copy of the range.
  bool StartSegmentThread(TDownloadTask& task, const TSegment& segment, TThread* parentThread,
                          const std::string& cookies) override;
  void UpdateTaskWindows() override {}
  void MoveErrorIcon(const std::string&, const std::string&) override {}
  void SyncItemOutcome(TSyncTask&, TSyncItemOutcome, const std::exception&, bool) override {}
  // The task leaves the sync controller's list of running transfers.
  void RemoveFromActiveLists(TDownloadTask& task) override;
};

// The list of running transfers a sync transfer of that direction is kept
// in: shtaUploaded or shtaDownloaded (shtaNone without a direction).
TSyncHistoryTaskAction ActiveListOf(TSyncTaskAction action);
// A sync transfer that starts is listed among the sync controller's running
// uploads or downloads (once, holding a reference); it leaves the list when
// its file thread ends (RemoveFromActiveLists).
void AddToActiveTasks(TDownloadTask& task);

}  // namespace vexil
