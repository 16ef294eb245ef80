/*
 * Queues the server work of one kind of transfer, and finds, stops or waits for what is running.
 * An add puts an item into a slot and starts a worker if the slot has none; the worker leaves the
 * slot once it is empty, and a later add makes a new one. A cancel that the server refused comes
 * back through KeepFailedCancel and is sent again with the next cancel. The slots and the failed
 * list have separate locks, and no server call is made under them.
 */
#include "transfer/LoadProcess.h"

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/MyProcThreads.h"
#include "model/TransferRow.h"
#include "transfer/QueueThread.h"
#include "transfer/SyncProcessHost.h"

namespace vexil {

TLoadProcess::TLoadProcess() = default;

TLoadProcess::~TLoadProcess() {
  ActiveTasks.ClearItems();
}

void TLoadProcess::LeaveJob(std::atomic<int>& jobs) {
  // Counted out before the event is set, so a scheduler woken by it already finds the place free.
  jobs.fetch_sub(1);
  jobEnded_.SetEvent();
}

void TLoadProcess::WaitForJobEnd(int MSec) {
  TMyProc::MyWait(MSec, [&](std::chrono::milliseconds slice) { return jobEnded_.WaitFor(slice); });
}

template <class Thread>
void TLoadProcess::Enqueue(TQueueSlot& slot, std::unique_ptr<TQueueItem> item,
                           const char* context) {
  Thread* unstarted = nullptr;
  try {
    std::lock_guard lock(slot.cs);
    Thread* fresh = slot.thread == nullptr ? new Thread(shared_from_this(), slot) : nullptr;
    if (fresh != nullptr) slot.thread = fresh;
    // Pushed before Start, so that a new thread finds work in its first Next instead of leaving at
    // once. A thread already in the slot cannot leave between the test above and this push, as it
    // needs the same lock.
    slot.thread->Tasks.push_back(std::move(item));
    if (fresh != nullptr) {
      try {
        fresh->Start();
      } catch (...) {
        // No thread takes the slot's items; the next add makes a new one.
        slot.thread = nullptr;
        unstarted = fresh;
        throw;
      }
    }
  } catch (...) {
    LogCurrentException(context);
  }
  delete unstarted;  // outside the slot's lock, which its destructor takes
}

void TLoadProcess::AddToCancelUploadQueue(std::int64_t id, const std::string& name, bool addToDB) {
  if (id <= 0) return;
  try {
    if (addToDB) GlobalDB()->AddCancelQueueItem(id, name);
  } catch (...) {
    LogCurrentException("TLoadProcess.AddToCancelUploadQueue");
    return;
  }
  // The next round: the cancels that failed before go along again.
  for (auto& [failedId, failedName] : TakeFailedCancels()) {
    // The added id is queued once, below. With 7 and 9 failed earlier and 9 added now, the loop
    // queues 7 and the last call queues 9.
    if (failedId == id) continue;
    Enqueue<TCancelUploadFileQueueThread>(
        CancelUploadFileQueue, std::make_unique<TCancelUploadFileTask>(failedId, failedName),
        "TLoadProcess.AddToCancelUploadQueue");
  }
  Enqueue<TCancelUploadFileQueueThread>(CancelUploadFileQueue,
                                        std::make_unique<TCancelUploadFileTask>(id, name),
                                        "TLoadProcess.AddToCancelUploadQueue");
}

void TLoadProcess::ResumeCancelUploadQueue() {
  try {
    // Every kept row goes now, the failed ones among them.
    TakeFailedCancels();
    const auto rows = GlobalDB()->GetCancelQueue();
    if (!rows) return;
    // addToDB is false because these rows come from the table already.
    for (const RCancelQueueItem& row : *rows) AddToCancelUploadQueue(row.FileID, row.Name, false);
  } catch (...) {
    LogCurrentException("TLoadProcess.ResumeCancelUploadQueue");
  }
}

void TLoadProcess::AddToDownloadFinishedQueue(std::int64_t id) {
  Enqueue<TDownloadFinishedQueueThread>(DownloadFinishedQueue,
                                        std::make_unique<TDownloadFinishedTask>(id),
                                        "TLoadProcess.AddToDownloadFinishedQueue");
}

void TLoadProcess::AddToGetItemInfoQueue(std::int64_t id, bool isFile) {
  Enqueue<TGetItemInfoQueueThread>(GetItemInfoQueue, std::make_unique<TGetItemInfoTask>(id, isFile),
                                   "TLoadProcess.AddToGetItemInfoQueue");
}

std::vector<std::pair<std::int64_t, std::string>> TLoadProcess::TakeFailedCancels() {
  std::lock_guard lock(csFailedCancels);
  // Emptied in one step, so the caller can queue the cancels without this lock while a worker
  // keeps new failures.
  return std::exchange(failedCancels_, {});
}

void TLoadProcess::KeepFailedCancel(std::int64_t id, const std::string& name) {
  std::lock_guard lock(csFailedCancels);
  // An id is kept once, however often its cancel fails.
  for (const auto& kept : failedCancels_) {
    if (kept.first == id) return;
  }
  failedCancels_.emplace_back(id, name);
}

TOwnedRef<TDownloadTask> TLoadProcess::GetActiveTaskByID(std::int64_t id, bool isFile,
                                                         bool ignoreIsFile) {
  ActiveTasks.RWLock(TLockType::ltLockForRead, "ActiveTasks");
  TOwnedRef<TDownloadTask> found;
  for (int i = 0; i < ActiveTasks.Count() && !found; ++i) {
    TDownloadTask* task = ActiveTasks.GetItems(i);
    if (task != nullptr && CheckObject(task) && task->id == id &&
        (ignoreIsFile || task->isFile == isFile)) {
      // The reference is taken under the read lock, while the list's own reference still keeps the
      // task alive; after the unlock the task may leave the list.
      task->AddRef();
      found.reset(task);
    }
  }
  ActiveTasks.RWUnLock(TLockType::ltLockForRead, "ActiveTasks");
  return found;
}

void TLoadProcess::StopDTasks() {
  const auto host = SyncProcessHost();
  ActiveTasks.RWLock(TLockType::ltLockForRead, "ActiveTasks");
  // Caught here so that the unlock below is reached even when Stop raises.
  try {
    for (int i = ActiveTasks.Count() - 1; i >= 0; --i) {
      if (TDownloadTask* task = ActiveTasks.GetItems(i)) host->Stop(*task, TProcessType::ptSync);
    }
  } catch (...) {
    LogCurrentException("TLoadProcess.StopDTasks");
  }
  ActiveTasks.RWUnLock(TLockType::ltLockForRead, "ActiveTasks");
}

void TLoadProcess::StopReadyAndFailedRows() {
  const TDesktop* desktop = gDesktop.Get();
  if (desktop != nullptr && desktop->FLoggedIn.load()) GlobalDB()->SetStoppedForAllDTask();
}

void TLoadProcess::Finish() {
  try {
    StopReadyAndFailedRows();
    StopDTasks();
  } catch (...) {
    LogCurrentException("TLoadProcess.Finish");
  }
}

bool TLoadProcess::WaitForQueues(std::chrono::milliseconds bound) {
  // One deadline for all three queues, not one each: with a bound of 5 s, a first queue that takes
  // 3 s leaves 2 s for the other two together.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (TQueueSlot* slot : {&CancelUploadFileQueue, &DownloadFinishedQueue, &GetItemInfoQueue}) {
    std::unique_lock lock(slot->cs);
    // The predicate is tested before any wait, so a slot with no thread passes at once, even after
    // the deadline.
    if (!slot->ended.wait_until(lock, deadline, [&] { return slot->thread == nullptr; })) {
      return false;
    }
  }
  return true;
}

}  // namespace vexil
