/*
 * Starts the worker threads of a transfer by the direction of its task, and keeps the task in the
 * matching active list of the sync controller. The file thread comes first, as a segment thread
 * needs it as its parent. ActiveListOf turns the direction into a list for both adding and
 * removing, so a task's action must not change in between, or the removal looks in the wrong list.
 */
#include "transfer/TransferThreads.h"

#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "transfer/DownloadFile.h"
#include "transfer/DownloadSegment.h"
#include "transfer/UploadFile.h"
#include "transfer/UploadSegment.h"

namespace vexil {

bool TTransferThreads::StartFileThread(TDownloadTask& task, TProcessType processType,
                                       WindowHandle sourceHandle) {
  // false stands for a task without direction and for an exception caught on the way; true says
  // only that the start call returned.
  return CatchAndLog("TTransferThreads.StartFileThread", false, [&] {
    switch (task.Action) {
      case TSyncTaskAction::staDownload:
        TDownloadFileThread::Start(task, processType, sourceHandle);
        return true;
      case TSyncTaskAction::staUpload:
        TUploadFileThread::Launch(task, processType, sourceHandle);
        return true;
      default:
        return false;
    }
  });
}

bool TTransferThreads::StartSegmentThread(TDownloadTask& task, const TSegment& segment,
                                          TThread* parentThread, const std::string& cookies) {
  return CatchAndLog("TTransferThreads.StartSegmentThread", false, [&] {
    switch (task.Action) {
      case TSyncTaskAction::staDownload: {
        auto* parent = dynamic_cast<TDownloadFileThread*>(parentThread);
        // A parent of the wrong kind, or none, fails the cast, and no thread is made.
        if (parent == nullptr) return false;
        auto* thread = new TDownloadSegmentThread(&task);
        // The range is copied and the fields are set before Start, because the new thread may read
        // them as soon as it runs.
        thread->Segment.Start = segment.Start;
        thread->Segment.Finish = segment.Finish;
        thread->Segment.DTask_Id = segment.DTask_Id;
        thread->Segment._Current = segment._Current;
        thread->Segment.IsUpdate = segment.IsUpdate;
        thread->parentThread = parent;
        thread->cookies = cookies;
        thread->Start();
        return true;
      }
      case TSyncTaskAction::staUpload: {
        auto* parent = dynamic_cast<TUploadFileThread*>(parentThread);
        return parent != nullptr && TUploadSegmentThread::Launch(task, segment, *parent);
      }
      default:
        return false;
    }
  });
}

TSyncHistoryTaskAction ActiveListOf(TSyncTaskAction action) {
  switch (action) {
    case TSyncTaskAction::staUpload:
      return TSyncHistoryTaskAction::shtaUploaded;
    case TSyncTaskAction::staDownload:
      return TSyncHistoryTaskAction::shtaDownloaded;
    // Both callers take shtaNone as having no list and leave the lists alone.
    default:
      return TSyncHistoryTaskAction::shtaNone;
  }
}

void AddToActiveTasks(TDownloadTask& task) {
  CatchAndLog("TDownloadTask.AddToActiveTasks", false, [&] {
    TSync* sync = gSync.Get();
    const TSyncHistoryTaskAction list = ActiveListOf(task.Action);
    // Folders are not listed, and a task found in the list is not added twice.
    if (sync == nullptr || !task.isFile || list == TSyncHistoryTaskAction::shtaNone ||
        sync->ActiveTasks.GetTaskById(list, task.id, task.isFile)) {
      return false;
    }
    // This reference belongs to the list, apart from the caller's own; DeleteTaskById hands it
    // back on removal.
    task.AddRef();
    return sync->ActiveTasks.AddTask(list, TOwnedRef<TSharedObject>(&task));
  });
}

void TTransferThreads::RemoveFromActiveLists(TDownloadTask& task) {
  CatchAndLog("TTransferThreads.RemoveFromActiveLists", false, [&] {
    TSync* sync = gSync.Get();
    const TSyncHistoryTaskAction list = ActiveListOf(task.Action);
    if (sync == nullptr || list == TSyncHistoryTaskAction::shtaNone) return false;
    // The entry's reference goes with the returned one.
    return static_cast<bool>(sync->ActiveTasks.DeleteTaskById(list, task.id, task.isFile));
  });
}

}  // namespace vexil
