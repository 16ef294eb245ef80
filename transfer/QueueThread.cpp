/*
 * Worker threads that empty one slot of a TLoadProcess, one item at a time, and free themselves at
 * the end. Execute gets the front item from Next, lets the derived Handle work on it without the
 * slot's lock, so that adds are not held up by a server call, and then pops it. A Handle that
 * raises ends the thread.
 */
#include "transfer/QueueThread.h"

#include <filesystem>
#include <system_error>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "model/MyItem.h"
#include "model/SyncedItemRow.h"
#include "transfer/SyncProcess.h"

namespace vexil {

TQueueThread::TQueueThread(std::shared_ptr<TLoadProcess> parent, TQueueSlot& slot,
                           std::atomic<int> TThreadCount::*kind)
    : counter_(kind), Parent(std::move(parent)), slot_(slot) {
  SetFreeOnTerminate(true);
}

TQueueThread::~TQueueThread() {
  // A thread that never ran (its start failed) still leaves the slot free.
  LeaveSlot();
}

void TQueueThread::LeaveSlot() {
  std::lock_guard lock(slot_.cs);
  // Execute and the destructor can both come here; the flag makes the second call do nothing.
  if (!inSlot_) return;
  inSlot_ = false;
  // After a failed start Enqueue has emptied the slot, which may already hold a newer thread that
  // must stay.
  if (slot_.thread == this) slot_.thread = nullptr;
  slot_.ended.notify_all();
}

TQueueItem* TQueueThread::Next() {
  std::lock_guard lock(slot_.cs);
  if (Tasks.empty()) {
    // Under the lock that adding takes: an item added from now on makes a
    // new thread, so none is left behind in this one.
    inSlot_ = false;
    if (slot_.thread == this) slot_.thread = nullptr;
    slot_.ended.notify_all();
    return nullptr;
  }
  // Tasks goes on owning the item until Execute pops it, so the pointer holds while Handle runs.
  return Tasks.front().get();
}

void TQueueThread::Execute() {
  try {
    while (!Terminated() && !CheckExit(false) && Parent) {
      TQueueItem* item = Next();
      if (item == nullptr) return;
      Handle(*item);
      std::lock_guard lock(slot_.cs);
      Tasks.pop_front();
    }
    LeaveSlot();
  } catch (...) {
    LeaveSlot();
    LogCurrentException(Context());
  }
}

IMyWeb& TQueueThread::Web() {
  if (!FMyWeb) FMyWeb = AcquireMyWeb();
  return FMyWeb;
}

void TDownloadFinishedQueueThread::Handle(TQueueItem& item) {
  // The cast relies on Enqueue's callers, which pair this thread type with this task type.
  const auto& task = static_cast<TDownloadFinishedTask&>(item);
  if (task.id > 0) Web()->downloadFinished(task.id);
}

void DeleteUploadPartFiles(std::int64_t id) {
  namespace fs = std::filesystem;
  // The underscore ends the id: for 12, a file 12_0.part matches and 123_0.part does not.
  const std::string prefix = std::to_string(id) + "_";
  std::error_code error;
  // With the error code, a missing directory gives an empty range instead of raising.
  for (const auto& entry : fs::directory_iterator(Desktop().Path.partsDir, error)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(error) || !name.starts_with(prefix) || !name.ends_with(".part")) {
      continue;
    }
    if (!InterfaceController()->DeleteToRecycleBin(entry.path().string(), false)) {
      Log().AddText("Cannot delete " + entry.path().string(), "TCancelUploadFileQueueThread",
                    false);
    }
  }
}

void TCancelUploadFileQueueThread::Handle(TQueueItem& item) {
  const auto& task = static_cast<TCancelUploadFileTask&>(item);
  const bool cancelled = Web()->uploadCancelFile(task.id);
  // The part files are of no use either way.
  DeleteUploadPartFiles(task.id);
  // The database row goes only once the server has confirmed; a refused cancel joins the list that
  // the next add queues again.
  if (cancelled) {
    GlobalDB()->DeleteCancelQueueItem(task.id);
  } else {
    // Dropping the row would leave the unfinished upload on the server for good.
    Parent->KeepFailedCancel(task.id, task.name);
  }
}

void TGetItemInfoQueueThread::Handle(TQueueItem& item) {
  const auto& task = static_cast<TGetItemInfoTask&>(item);
  if (task.id <= 0 || dynamic_cast<TSyncProcess*>(Parent.get()) == nullptr) return;
  const std::shared_ptr<TSQLiteDB> db = GlobalDB();
  TOwnedRef<TSyncTask> synced = db->GetSTaskById(0, task.id, task.isFile);
  // The stored row is checked first, so a deleted or stopped item costs no server call.
  if (!synced || synced->Status == TSyncTaskStatus::stsDeleted ||
      synced->stopType != TSyncStopType::sstNone) {
    return;
  }
  bool isError = false;
  TOwnedRef<TMyItem> online = Web()->getItemInfo(task.id, task.isFile, isError);
  if (!online || isError) return;
  synced->date = online->date;
  synced->size = online->size;
  synced->downloadLink = online->downloadLink;
  db->UpdateSTaskEx(
      *synced, {TSyncTaskParam::stpSize, TSyncTaskParam::stpDate, TSyncTaskParam::stpDownloadLink},
      0);
}

}  // namespace vexil
