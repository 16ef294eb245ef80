// The sync queue: the operations of a queued row and the facade over the
// queue's table.
#include "sync/SyncQueue.h"

#include <memory>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/MyProcPaths.h"
#include "model/SyncController.h"
#include "model/SyncQueueRow.h"
#include "sync/SyncQueueHost.h"

namespace vexil {
namespace {

using A = TSyncHistoryTaskAction;

}  // namespace

// ---- the row ----------------------------------------------------------------

bool SetAction(TSyncQueueTask& row, A AAction, bool ClearFirstAction) {
  // The object changes before the database is asked, so it keeps the new action even when the
  // write fails and false comes back. In TSyncQueueThread, Finish ignores this result and
  // IsFinished reads the object.
  row.Action = AAction;
  return CatchAndLog("TSyncQueueTask.SetAction", false, [&] {
    // Only the stored first action can be overwritten here. A row first queued as added and turned
    // into an update with ClearFirstAction false is stored as updated with first action added.
    // With true, the object still holds its old first action, so a later call with false on the
    // same object writes that old one back.
    return GlobalDB()->SetSQTActionById(row.Id, AAction,
                                        ClearFirstAction ? AAction : row.FirstAction);
  });
}

bool SetActionFile(TSyncQueueTask& row, A AAction, bool AIsFile, bool ClearFirstAction) {
  // Both fields are set ahead of the write, as in SetAction, and stay set if it fails.
  row.Action = AAction;
  row.isFile = AIsFile;
  return CatchAndLog("TSyncQueueTask.SetActionFile", false, [&] {
    return GlobalDB()->SetSQTActionFileById(row.Id, AAction, AIsFile,
                                            ClearFirstAction ? AAction : row.FirstAction);
  });
}

bool SetActionNewValue(TSyncQueueTask& row, A AAction, const std::string& ANewValue,
                       bool ClearFirstAction) {
  row.Action = AAction;
  row.NewValue = ANewValue;
  return CatchAndLog("TSyncQueueTask.SetActionNewValue", false, [&] {
    return GlobalDB()->SetSQTActionNewValueById(row.Id, AAction, ANewValue,
                                                ClearFirstAction ? AAction : row.FirstAction);
  });
}

bool Rename(TSyncQueueTask& row, const std::string& newName) {
  return CatchAndLog("TSyncQueueTask.Rename", false, [&] {
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    bool done = false;
    // Begun outside the try block: when this raises, no transaction is open and none must be
    // ended. An immediate SQLite transaction takes the write lock at once, so no other writer gets
    // between the two updates.
    db->BeginTransaction("TSyncQueueTask.Rename", TTableList::tlSyncQueue,
                         TSQLBeginTransactionType::btImmediate);
    try {
      done = db->UpdateSQTaskName(row, newName);
      if (done && !row.isFile) {
        // row.Path() must still give the old path here, which is why row.Name is assigned only at
        // the end. Renaming folder x in /a to y takes the rows inside it from /a/x to /a/y. A file
        // has nothing below it and skips this.
        done = db->UpdateSQTaskDirectory(row.Path(), TMyProc::ToPath(row.Directory, newName), 0);
      }
    } catch (...) {
      // The transaction is closed on failure too; the exception then goes on to CatchAndLog, which
      // answers false, and the object keeps its old name.
      db->EndTransaction(TTableList::tlSyncQueue);
      throw;
    }
    db->EndTransaction(TTableList::tlSyncQueue);
    // Reached whenever no statement raised, so the object takes the new name even if done is
    // false.
    row.Name = newName;
    return done;
  });
}

void SetIcon(const TSyncQueueTask& row, TOverlayIconType overlayIcon, TSyncFolder* PSFolder,
             bool toUpdate) {
  if (overlayIcon != TOverlayIconType::oitLoading && overlayIcon != TOverlayIconType::oitDisabled)
    return;
  // There is no result to answer, so a failure is logged and swallowed here: a missing overlay
  // does not stop the caller's work.
  try {
    SyncQueueHost()->SetIcon(overlayIcon, PSFolder, true, toUpdate, row.Path(), "");
  } catch (...) {
    LogCurrentException("TSyncQueueTask.SetIcon");
  }
}

std::unique_ptr<TSyncQueueTask> GetQueueNext(const TSyncQueueTask& row) {
  // A temporary facade will do because TSyncQueue has no data members. A failure is logged under
  // the facade's name for the lookup, and a null answer can mean either the last row or a failure.
  return TSyncQueue().GetTaskNextOfID(row.Id, 1);
}

TOwnedRef<TSyncTask> GetSTask(const TSyncQueueTask& row) {
  // The kind goes with the id into the lookup. A failed lookup gives the same empty reference as
  // an item that is not found.
  return CatchAndLog("TSyncQueueTask.GetSTask", TOwnedRef<TSyncTask>(),
                     [&] { return GlobalDB()->GetSTaskById(0, row.STask_Id, row.isFile); });
}

// ---- the table ----------------------------------------------------------------

TSyncQueue& SyncQueueOf(const TSyncFolder& /*folder*/) {
  // Initialised on the first call; C++ makes that safe when several threads arrive together.
  static TSyncQueue queue;
  return queue;
}

bool TSyncQueue::SaveTask(const TSyncQueueTask& ASyncQueueTask) {
  // Refused before the database is reached and without a log entry, so false does not by itself
  // mean a failed insert.
  if (ASyncQueueTask.Source == TSyncQueueSource::sqsSite) return false;
  return CatchAndLog("TSyncQueue.SaveTask", false,
                     [&] { return GlobalDB()->AddSQTask(ASyncQueueTask); });
}

int TSyncQueue::TasksCount() {
  // A failed count also reads as 0. TSyncQueueThread::Pass takes 0 as nothing to do and returns,
  // leaving the rows in the table.
  return CatchAndLog("TSyncQueue.TasksCount", 0, [&] { return GlobalDB()->SQTCount(); });
}

std::unique_ptr<TSyncQueueTask> TSyncQueue::GetTaskFirst() {
  return CatchAndLog("TSyncQueue.GetTaskFirst", std::unique_ptr<TSyncQueueTask>(),
                     [&] { return GlobalDB()->GetSQTFirst(); });
}

std::unique_ptr<TSyncQueueTask> TSyncQueue::GetTaskByID(std::int64_t AID) {
  return CatchAndLog("TSyncQueue.GetTaskByID", std::unique_ptr<TSyncQueueTask>(),
                     [&] { return GlobalDB()->GetSQTById(AID); });
}

std::unique_ptr<TSyncQueueTask> TSyncQueue::GetTaskNextOfID(std::int64_t AID, int Step) {
  return CatchAndLog("TSyncQueue.GetTaskNextOfID", std::unique_ptr<TSyncQueueTask>(),
                     [&] { return GlobalDB()->GetSQTNextOfID(AID, Step); });
}

bool TSyncQueue::GetTaskNextOfID(std::int64_t AID, std::unique_ptr<TSyncQueueTask>& ANextTask,
                                 int Step) {
  // Emptied first, so the caller never keeps a stale row when nothing is found. AID is a copy, so
  // passing the id of the very row being freed works.
  ANextTask.reset();
  ANextTask = GetTaskNextOfID(AID, Step);
  return ANextTask != nullptr;
}

std::unique_ptr<TSyncQueueTaskList> TSyncQueue::GetTasksNextOfID(std::int64_t AID, int ALimit) {
  // Null stands for a failure, so callers test the pointer before reading Count, as
  // TSyncQueueThread::ApplyAdd does.
  return CatchAndLog("TSyncQueue.GetTasksNextOfID", std::unique_ptr<TSyncQueueTaskList>(),
                     [&] { return GlobalDB()->GetSQTNextOfID2(AID, ALimit); });
}

std::unique_ptr<TSyncQueueTask> TSyncQueue::GetTaskPrevUnknown(std::int64_t AID,
                                                               const std::string& AName,
                                                               const std::string& ADirectory) {
  return CatchAndLog("TSyncQueue.GetTaskPrevUnknown", std::unique_ptr<TSyncQueueTask>(),
                     [&] { return GlobalDB()->GetSQTPrevUnknown(AID, AName, ADirectory); });
}

std::unique_ptr<TSyncQueueTask> TSyncQueue::GetTaskPrevAdd(std::int64_t ID, const std::string& Name,
                                                           const std::string& Directory) {
  return CatchAndLog("TSyncQueue.GetTaskPrevAdd", std::unique_ptr<TSyncQueueTask>(),
                     [&] { return GlobalDB()->GetSQTPrevAdd(ID, Name, Directory); });
}

std::unique_ptr<TSyncQueueTask> TSyncQueue::GetQueueTask(std::int64_t AID, A AAction,
                                                         TSyncQueueSource ASource,
                                                         const std::string& ADirectory,
                                                         const std::string& AName) {
  return CatchAndLog("TSyncQueue.GetQueueTask", std::unique_ptr<TSyncQueueTask>(), [&] {
    return GlobalDB()->GetSQTask(AID, AAction, ASource, ADirectory, AName);
  });
}

std::unique_ptr<TSyncQueueTaskList> TSyncQueue::GetTaskNear(std::int64_t AID, A AAction,
                                                            TDateTime ATime,
                                                            TSyncQueueSource ASource,
                                                            const std::string& AName) {
  return CatchAndLog("TSyncQueue.GetTaskNear", std::unique_ptr<TSyncQueueTaskList>(),
                     [&] { return GlobalDB()->GetSQTNear(AID, AAction, ATime, ASource, AName); });
}

bool TSyncQueue::SetTaskUpdatedToNone(std::int64_t AID, TSyncQueueSource ASource,
                                      const std::string& AName, const std::string& ADirectory) {
  return CatchAndLog("TSyncQueue.SetTaskUpdatedToNone", false, [&] {
    // The number from the database is reduced to a yes or no: 0 gives false, the same answer as a
    // failure.
    return GlobalDB()->SetSQTUpdatedToNone(AID, ASource, AName, ADirectory) > 0;
  });
}

bool TSyncQueue::ExchangeTasks(const TSyncQueueTask& ATask1, const TSyncQueueTask& ATask2) {
  // Both rows are const, so a caller that goes on with one must correct its id. With an add at 5
  // and a delete at 8, the delete ends up at 5; TSyncQueueThread::DeletedInOtherFolder therefore
  // copies the delete and gives the copy id 5.
  return CatchAndLog("TSyncQueue.ExchangeTasks", false,
                     [&] { return GlobalDB()->ExchangeTasksSQTasks(ATask1, ATask2); });
}

bool TSyncQueue::DeleteActionNone() {
  // Finished rows count as steps in GetTaskNextOfID, so removing them in mid-walk would shift its
  // offsets. TSyncQueueThread::Pass calls this after the walk, and only when nothing raised.
  return CatchAndLog("TSyncQueue.DeleteActionNone", false,
                     [&] { return GlobalDB()->DeleteSQTNone(); });
}

bool TSyncQueue::ClearTasks(std::int64_t SFolderID) {
  // The id must be a real folder's to limit the deletion; TSyncQueueThread::WithdrawForMissingRoot
  // passes the id of its own folder.
  return CatchAndLog("TSyncQueue.ClearTasks", false,
                     [&] { return GlobalDB()->DeleteSQTBySFolderId(SFolderID); });
}

}  // namespace vexil
