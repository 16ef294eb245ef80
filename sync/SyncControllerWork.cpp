// The sync controller's engine: the periodic folder check, the server-history
// check's thread, missing folders, the restart of items in error and the
// summary.
#include "sync/SyncControllerWork.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "database/DB.h"
#include "database/DTaskTableLock.h"
#include "database/SyncListLookups.h"
#include "foundation/CatchAndLog.h"
#include "foundation/DateTime.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcPaths.h"
#include "foundation/UserOptions.h"
#include "model/SyncController.h"
#include "platform/Clock.h"
#include "serverapi/Account.h"
#include "serverapi/LimitStatus.h"
#include "sync/AnalyzeSTaskThread.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncFolderBreak.h"
#include "sync/SyncFolderHistory.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncFolderTransfers.h"
#include "sync/SyncTaskOperations.h"
#include "sync/SyncThreads.h"
#include "transfer/SyncProcess.h"

namespace vexil {
namespace {

using FS = TSyncFolderStatus;
using A = TSyncHistoryTaskAction;

// Used both for the gap between restart runs and for the age of a single entry.
constexpr int kRestartMinutes = 20;

// Whole minutes between two times.
int MinutesBetween(TDateTime a, TDateTime b) {
  // Times count in days, so the difference is multiplied by 24 * 60. The small addend absorbs
  // rounding: a gap stored as 19.99999999 minutes counts as 20, while 20 minutes 59 seconds is
  // still 20.
  return static_cast<int>(std::floor(std::fabs(a - b) * 24 * 60 + 1e-7));
}

bool Stopping() {
  return CheckExit(false, true);
}

// The folder at that place of the list, held, taken under the list's read
// lock; empty when the list has shrunk meanwhile.
TSyncFolderRef FolderAt(TSyncList& list, int index) {
  const TListLock<TSyncList> reading(list, TLockType::ltLockForRead, "Folders");
  return TSyncFolderRef(index < list.Count() ? list.GetItems(index) : nullptr);
}

bool ProcessActive() {
  // The local copy keeps the process object alive while it is asked, even if the controller drops
  // it meanwhile.
  const std::shared_ptr<TSyncProcess> process = Sync().Process;
  return process && process->Active();
}

bool NeedsSync(const TSyncTask& root) {
  using S = TSyncTaskStatus;
  return root.Status == S::stsNew || root.Status == S::stsUpdated ||
         root.Status == S::stsConflicted;
}

TSTaskError* ErrorAt(TActiveList& list, int index) {
  return dynamic_cast<TSTaskError*>(list.GetItems(index));
}

// Drops the entry at that place; the list's reference goes with it.
void DropEntry(TActiveList& list, int index) {
  // The pointer is fetched before Delete, because the place then belongs to another entry. Callers
  // hold the list's write lock.
  TSharedObject* entry = list.GetItems(index);
  list.Delete(index);
  entry->Free();
}

// Re-analyses the entry's item now; false when the item is gone.
bool Restart(TSTaskError& entry) {
  // A false result leaves the entry in place, and the caller must drop it.
  const TOwnedRef<TSyncTask> item = GetSTask(Sync().List, entry.STask_id, entry.isFile);
  if (!item) return false;
  entry.lastCheck = Now();
  StartAnalyze(*item);
  return true;
}

}  // namespace

// ---- Folders ----

bool HandleFolderMissing(TSync& sync, TSyncFolderRef& ASFolder) {
  TSyncFolder* folder = ASFolder.get();
  if (folder == nullptr) return true;
  bool owner = false;
  // CheckMissing answers true while the folder is there. Otherwise it sets owner for the one
  // caller that has to remove the folder.
  if (CheckMissing(*folder, owner)) return false;
  if (folder->ParentID != 0) return true;  // a linked folder waits, paused
  if (!owner) {
    ASFolder = TSyncFolderRef();  // its monitor found it first and frees it
    return true;
  }
  sync.RemoveSFolder(folder);
  // The caller's own reference must go before the delete, which waits for the holders and would
  // otherwise wait for this one.
  ASFolder = TSyncFolderRef();
  delete folder;  // waits for the other holders
  return true;
}

void ShowSummary(TSync& sync) {
  CatchAndLog("TSync.ShowSummary", 0, [&] {
    if (Stopping()) return 0;
    if (sync.showSyncSummaryThread) {
      sync.showSyncSummaryThread->ShowSummary();
    } else {
      ReportMissingFactory("summary thread");
    }
    return 0;
  });
}

// One pass under the list's read lock, with each folder held while it is looked at. An analysed
// linked folder (ParentID not 0) gets no queue of its own.
void CheckSFolders(TSyncList& list) {
  CatchAndLog("TSyncList.CheckSFolders", 0, [&] {
    const TListLock<TSyncList> reading(list, TLockType::ltLockForRead, "Folders");
    for (int i = 0; i < list.Count(); ++i) {
      const TSyncFolderRef held(list.GetItems(i));
      TSyncFolder& folder = *held.get();
      if (folder.Paused()) continue;
      const FS status = folder.Status();
      if (status == FS::sfsAnalyzed) {
        if (folder.ParentID == 0) StartQueue(folder);
      } else if (status == FS::sfsNew || status == FS::sfsError || status == FS::sfsNewReanalize) {
        // The count is read again for each folder. A folder passed over here keeps its status and
        // is considered again by the next check.
        if (gThreadCount.AnalyzeSFolder.load() == 0) {
          StartFolderAnalysis(folder);
        }
      }
    }
    return 0;
  });
}

void CheckSiteHistory(WindowHandle FSourceHandle, std::function<void()> FOnFinished) {
  CatchAndLog("TSyncList.CheckSiteHistory", 0, [&] {
    TSync& sync = Sync();
    const std::shared_ptr<TCheckSiteHistorySlot> slot = sync.CheckSiteHistoryThread;
    // The slot's lock covers the whole hand-over, so a thread just started waits in WaitForResume
    // until the handler and the resume flag are both set.
    const std::lock_guard guard(slot->lock);
    if (!slot->exists) {
      auto* thread = new TCheckSiteHistoryThread(slot);
      slot->exists = true;
      // Marks the new thread as idle, so that the code below wakes it just like one that already
      // waits.
      slot->suspended = true;
      sync.ActiveThreads.Add(thread);
      // Start comes last, since the thread frees itself and its pointer must not be used
      // afterwards.
      thread->Start();
    }
    // Not suspended means a pass is under way. The request is dropped together with its handler.
    if (!slot->suspended) return 0;
    slot->sourceHandle = FSourceHandle;
    slot->OnFinishedEvent = std::move(FOnFinished);
    slot->suspended = false;
    slot->resume = true;
    slot->resumed.notify_all();
    return 0;
  });
}

// ---- The history check's thread ----

TCheckSiteHistoryThread::TCheckSiteHistoryThread(std::shared_ptr<TCheckSiteHistorySlot> slot)
    : slot_(std::move(slot)) {
  SetFreeOnTerminate(true);
}

// Resets the shared slot, so the next CheckSiteHistory makes a new thread. The slot outlives the
// thread because both sides hold it by shared pointer.
TCheckSiteHistoryThread::~TCheckSiteHistoryThread() {
  const std::lock_guard guard(slot_->lock);
  slot_->exists = false;
  slot_->suspended = false;
  slot_->resume = false;
}

// True means a pass was requested. Flags are read and changed under the slot's lock, and the loop
// tests resume again after each wake-up, so a wake-up without a request starts nothing.
bool TCheckSiteHistoryThread::WaitForResume() {
  std::unique_lock guard(slot_->lock);
  // A resume already asked for (the first one) starts the pass at once.
  if (!slot_->resume) slot_->suspended = true;
  while (!slot_->resume) {
    if (Terminated() || Stopping()) return false;
    // The stop flags are polled: nothing signals them.
    slot_->resumed.wait_for(guard, std::chrono::milliseconds(100));
  }
  slot_->resume = false;
  slot_->suspended = false;
  return true;
}

void TCheckSiteHistoryThread::Execute() {
  try {
    if (!WaitForResume()) return;
    // Runs once in the thread's life, before its first pass.
    CheckSFolders(Sync().List);
    do {
      try {
        Pass();
      } catch (const TEmptyException&) {
      } catch (...) {
        LogCurrentException("TCheckSiteHistoryThread.Execute");
      }
      Finished();
    } while (!Terminated() && !Stopping() && WaitForResume());
  } catch (...) {
    LogCurrentException("TCheckSiteHistoryThread.Execute (2)");
  }
}

void TCheckSiteHistoryThread::Pass() {
  TSyncList& list = Sync().List;
  // Goes from the end down because Visit may remove the folder at this place, which leaves the
  // lower places unchanged.
  for (int i = list.Count() - 1; i >= 0; --i) {
    CheckExit(true);
    if (Terminated()) throw TEmptyException();
    TSyncFolderRef folder = FolderAt(list, i);
    if (folder.get() != nullptr) Visit(folder);
  }
}

void TCheckSiteHistoryThread::Visit(TSyncFolderRef& held) {
  TSyncFolder& folder = *held.get();
  bool runManually = false;
  {
    const std::lock_guard guard(slot_->lock);
    runManually = slot_->runManually;
  }
  if (folder.Paused() || !folder.IsActive()) return;
  // A manual run also checks folders that are not in the analysed state.
  if (!runManually && folder.Status() != FS::sfsAnalyzed) return;
  // After true the folder may already be freed, so the reference above must not be used again.
  if (HandleFolderMissing(Sync(), held)) return;
  CheckExit(true);
  bool isUpdate = false;
  TSyncFolderHistory::Of(folder)->Check(isUpdate);
  CheckExit(true);
  // Without automatic sync the history is still checked, but no synchronization or transfer is
  // started.
  if (!UserOptions().Sync.AutomaticSync) return;
  if (folder.Status() != FS::sfsDeleted && !folder.startSyncActive && !ProcessActive()) {
    if (const TOwnedRef<TSyncTask> root = GetRoot(folder); root && NeedsSync(*root)) {
      StartSync(*root, false);
    }
  }
  StartDTasks(folder, false);
}

void TCheckSiteHistoryThread::Finished() {
  std::function<void()> handler;
  {
    const std::lock_guard guard(slot_->lock);
    // The handler is copied and runs without the lock. Were the lock held, a handler calling
    // CheckSiteHistory on the main thread would block on it while this thread waits for the
    // handler.
    handler = slot_->OnFinishedEvent;
  }
  if (!handler) return;
  Synchronize([&] {
    try {
      handler();
    } catch (...) {
      LogCurrentException("TCheckSiteHistoryThread.OnFinished");
    }
  });
}

// ---- Items in error ----

bool RestartDue(const TActiveTasks& tasks) {
  return MinutesBetween(Now(), tasks.lastRestart.load()) >= kRestartMinutes;
}

void RestartErrors(TActiveTasks& tasks) {
  CatchAndLog("TSyncList.RestartErrors", 0, [&] {
    // Avoids a needless thread. The thread's constructor repeats the count check, since two
    // callers could both pass this one.
    if (gThreadCount.RestartErrors.load() > 0 || tasks.Error.Count() == 0) return 0;
    auto* thread = new TRestartErrorsThread();
    Sync().ActiveThreads.Add(thread);
    thread->Start();
    return 0;
  });
}

void RestartError(TActiveTasks& tasks, const std::string& APath, bool isFile) {
  CatchAndLog("TActiveTasks.RestartError", 0, [&] {
    // A write lock, because restarting an entry whose item is gone removes it from the list.
    const TListLock<TActiveList> locked(tasks.Error, TLockType::ltLockForWrite, "TActiveTasks");
    const auto restart = [&](int i) {
      try {
        if (!Restart(*ErrorAt(tasks.Error, i))) DropEntry(tasks.Error, i);
      } catch (...) {
        LogCurrentException("Restart");
      }
    };
    if (isFile) {
      for (int i = 0; i < tasks.Error.Count(); ++i) {
        const TSTaskError* entry = ErrorAt(tasks.Error, i);
        if (entry != nullptr && entry->isFile &&
            TMyProc::ToPath(entry->directory, entry->name) == APath) {
          restart(i);
          // One file has one entry to retry. Leaving here also means that a removal cannot upset
          // the index.
          break;
        }
      }
      return 0;
    }
    // Counts down so that a dropped entry does not make the loop skip its neighbour.
    for (int i = tasks.Error.Count() - 1; i >= 0; --i) {
      const TSTaskError* entry = ErrorAt(tasks.Error, i);
      if (entry != nullptr &&
          TMyProc::PathIsAtOrBelow(TMyProc::ToPath(entry->directory, entry->name), APath)) {
        restart(i);
      }
    }
    return 0;
  });
}

int GetCount(TSyncHistoryTaskAction Action, std::int64_t& SizeSum) {
  return CatchAndLog("TActiveTasks.GetCount", -1, [&] {
    using DTS = TDownloadTaskStatus;
    using DTP = TDownloadTaskParam;
    TSyncTaskAction direction;
    if (Action == A::shtaUploaded) {
      direction = TSyncTaskAction::staUpload;
    } else if (Action == A::shtaDownloaded) {
      direction = TSyncTaskAction::staDownload;
    } else {
      // SizeSum is left untouched here.
      return -1;
    }
    const TDTSSet inWork{DTS::dtsReady,       DTS::dtsLoading,     DTS::dtsStoped,  DTS::dtsStoping,
                         DTS::dtsCheckingMD5, DTS::dtsGettingData, DTS::dtsChanging};
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    const TDTaskTableLock reading(*db, TLockType::ltLockForRead);
    return db->GetDTasksCountEx(SizeSum, {DTP::dtpStatus, DTP::dtpIsFile, DTP::dtpAction}, inWork,
                                true, direction);
  });
}

// ---- The restart thread ----

TRestartErrorsThread::TRestartErrorsThread() {
  // Adds first and then tests, so of two threads made at once only one sees 1. The loser takes its
  // count back itself, because the destructor does not run for a constructor that throws.
  if (gThreadCount.RestartErrors.fetch_add(1) + 1 > 1) {
    gThreadCount.RestartErrors.fetch_sub(1);
    throw TMyException("RestartErrors > 1");
  }
  SetFreeOnTerminate(true);
}

TRestartErrorsThread::~TRestartErrorsThread() {
  gThreadCount.RestartErrors.fetch_sub(1);
}

void TRestartErrorsThread::Execute() {
  try {
    TActiveTasks& active = Sync().ActiveTasks;
    // Set at the start, so RestartDue measures from the beginning of a run and not from its end.
    active.lastRestart = Now();
    std::vector<TOwnedRef<TSyncTask>> kept;
    {
      TActiveList& errors = active.Error;
      const TListLock<TActiveList> locked(errors, TLockType::ltLockForWrite, "TActiveTasks");
      for (int i = errors.Count() - 1; i >= 0; --i) {
        if (Terminated() || Stopping()) return;
        TSTaskError* entry = ErrorAt(errors, i);
        if (entry == nullptr || !CheckObject(entry)) {
          errors.Delete(i);
          continue;
        }
        entry->prevText = entry->text;
        // Whole minutes are compared: an entry checked 20 minutes 59 seconds ago still waits, one
        // checked 21 minutes ago goes on.
        if (MinutesBetween(Now(), entry->lastCheck) <= kRestartMinutes) continue;
        TOwnedRef<TSyncTask> item = GetSTask(Sync().List, entry->STask_id, entry->isFile);
        if (!item) {
          DropEntry(errors, i);
          continue;
        }
        entry->lastCheck = Now();
        // Items are collected here and analysed later, so the error list is not locked during the
        // analysis starts and pauses below. The held references keep them alive until then.
        if (item->stopType != TSyncStopType::sstNone) kept.push_back(std::move(item));
      }
    }
    if (!kept.empty()) {
      // Reset once, before the first item is analysed again.
      Account().LimitStatus->Reset();
      for (const TOwnedRef<TSyncTask>& item : kept) {
        StartAnalyze(*item);
        Clock().Sleep(std::chrono::milliseconds(50));
      }
    }
    // The error display waits for the running analyses, so that it shows their outcome.
    // Termination or program exit ends the wait early.
    while (gThreadCount.AnalyzeSTask.load() > 0 && !Terminated() && !Stopping()) {
      Clock().Sleep(std::chrono::milliseconds(100));
    }
    active.ShowErrorsInfo();
  } catch (...) {
    LogCurrentException("TRestartErrorsThread.Execute");
  }
}

}  // namespace vexil
