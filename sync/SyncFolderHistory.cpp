#include "sync/SyncFolderHistory.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <string>

#include "database/DB.h"
#include "database/SyncListLookups.h"
#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/DateTime.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcThreads.h"
#include "foundation/UserOptions.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "serverapi/Account.h"
#include "sync/SiteHistoryEvents.h"
#include "sync/SiteHistoryHandlers.h"
#include "sync/SyncControllerWork.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncList.h"
#include "sync/SyncQueue.h"

namespace vexil {
namespace {

using enum TSiteHistoryTaskOperation;

constexpr int kProgressFrom = 30;  // more events than this show their progress
constexpr int kQueueWaitMs = 500;
constexpr const char* kContext = "TSyncFolderHistory.Check";

// The open transaction of the event being applied, on sync.db; an event's
// effects and the cursor that passes it commit together. Whatever is still
// open when the check ends is ended too, so that what the failed event's
// actions counted against their items stays.
class TEventTransaction {
 public:
  explicit TEventTransaction(TSQLiteDB& db) : db_(db) {}
  ~TEventTransaction() {
    try {
      End();
    } catch (...) {
      LogCurrentException(kContext);
    }
  }
  TEventTransaction(const TEventTransaction&) = delete;
  TEventTransaction& operator=(const TEventTransaction&) = delete;

  void Begin() {
    if (open_) return;
    db_.BeginTransaction(kContext, TTableList::tlConfig, TSQLBeginTransactionType::btImmediate);
    open_ = true;
  }
  void End() {
    if (!open_) return;
    open_ = false;
    db_.EndTransaction(kContext, TTableList::tlConfig);
  }

 private:
  TSQLiteDB& db_;
  bool open_ = false;
};

// What every check leaves behind, however it ends: an empty SiteTask table,
// no history phase shown, and the folder free for its queue and analyses.
// Rows that wait in the folder's queue just as the check before left them
// get a pass: nothing works on them (no pass runs, the monitor wrote no
// row, no pass took one), so a start the queue missed (a pass that ended on
// a row it could not apply yet, or found the folder busy) waits no longer
// than two history intervals. Rows that move are left to whoever moves
// them, and a paused program starts nothing.
class TCheckScope {
 public:
  TCheckScope(TSyncFolder& folder, TSyncFolderHistory::TQueueMark& mark)
      : folder_(folder), mark_(mark) {}
  ~TCheckScope() {
    try {
      GlobalDB()->ClearTable(TTableList::tlSiteTask, 0);
    } catch (...) {
      LogCurrentException(kContext);
    }
    try {
      SetStatus(folder_.analysis, TAnalyzeFolderStatus::afsNone);
    } catch (...) {
    }
    folder_.CheckHistoryInProcess = false;
    try {
      StartStuckQueue();
    } catch (...) {
      LogCurrentException(kContext);
    }
  }
  TCheckScope(const TCheckScope&) = delete;
  TCheckScope& operator=(const TCheckScope&) = delete;

 private:
  void StartStuckQueue() {
    TSyncFolderHistory::TQueueMark now;
    now.count = SyncQueueOf(folder_).TasksCount();
    if (now.count > 0) {
      if (const auto first = SyncQueueOf(folder_).GetTaskFirst()) now.first = first->Id;
    }
    const bool stuck =
        now.count > 0 && now == mark_ && !folder_.QueueInProcess.load() && !Desktop().GetPaused();
    mark_ = now;
    if (stuck) StartQueue(folder_);
  }

  TSyncFolder& folder_;
  TSyncFolderHistory::TQueueMark& mark_;
};

WindowHandle MainHandle() {
  const auto controller = gInterfaceController.Get();
  return controller ? controller->MainHandle() : 0;
}

// The account's free space is asked for once per check, at the first event
// that may change it, and again at later ones while asking fails.
class TFreeSpaceRefresh {
 public:
  void Before(TSiteHistoryTaskOperation op) {
    if (done_) return;
    if (op == shtoDelete || op == shtoUpdate || op == shtoNew || op == shtoCopy) {
      done_ = Account().UpdateFreeSpace(MainHandle(), true);
    }
  }

 private:
  bool done_ = false;
};

void Skipped(int reason, const TSiteHistoryTask& e) {
  Log().AddDbgText("History skipped_" + std::to_string(reason) + ": " + std::to_string(e.ID),
                   kContext);
}

// The sync folder that receives the event: the item's own when it belongs
// to another folder, else the folder of the event's parent folder item,
// else the checked one.
TSyncFolderRef ReceivingFolder(TSyncFolder& checked, const TSyncTask* task,
                               const TSiteHistoryTask& e) {
  if (task != nullptr) {
    return task->SFolder_id != checked.ID ? task->GetSFolder() : TSyncFolderRef(&checked);
  }
  if (const TOwnedRef<TSyncTask> parent = GetSTask(Sync().List, e.parentDirId, false)) {
    return parent->GetSFolder();
  }
  return TSyncFolderRef(&checked);
}

// This computer's own changes are in its folders already, with one
// exception: an item the user restored from the recycle bin window has no
// row here (the engine's own restores keep theirs), and only its event
// brings it back into the folder.
bool OwnChange(const TSyncTask* task, const TSiteHistoryTask& e) {
  if (CaseFold(e.computerName) != CaseFold(UserOptions().ComputerNameExt())) return false;
  return e.Operation != shtoRestore || task != nullptr;
}

// A failed event is applied again after this pause, doubled with each
// further failure up to the longest.
constexpr std::chrono::seconds kFirstHeldPause{10};
constexpr std::chrono::minutes kLongestHeldPause{10};

IClock::Duration HeldPause(int failures) {
  IClock::Duration pause = kFirstHeldPause;
  for (int i = 1; i < failures && pause < kLongestHeldPause; ++i) pause *= 2;
  return std::min<IClock::Duration>(pause, kLongestHeldPause);
}

// The item of a held event among the sync errors, as the tasks window lists
// them: the local item's name and folder where this computer has it, else
// the service's name in the folder it is to come into.
void ListHeldError(TSyncFolder& checked, const TSiteHistoryTask& e, const std::string& text) {
  auto* entry = new TSTaskError;
  TOwnedRef<TSharedObject> owned(entry);
  entry->STask_id = e.fileID;
  entry->isFile = e.IsFile;
  entry->text = text;
  entry->lastCheck = Now();
  if (const TOwnedRef<TSyncTask> task = GetActiveSTask(e.fileID, e.IsFile)) {
    entry->name = task->name;
    entry->directory = task->directory;
  } else {
    const TOwnedRef<TSyncTask> parent = GetSTask(Sync().List, e.parentDirId, false);
    entry->directory = parent ? parent->Path() : checked.PCFolder;
    try {
      bool isError = false;
      if (const auto server = GetItemInfoCached(e.IsFile, isError, nullptr, e.fileID)) {
        entry->name = server->name;
      }
    } catch (const TExitException&) {
      throw;
    } catch (...) {
      // the service cannot name it now: its id stands in
    }
    if (entry->name.empty()) entry->name = std::to_string(e.fileID);
  }
  Sync().ActiveTasks.AddTask(TSyncHistoryTaskAction::shtaNone, std::move(owned));
}

void UnlistHeldError(const TSiteHistoryTask& e) {
  Sync().ActiveTasks.DeleteTaskById(TSyncHistoryTaskAction::shtaNone, e.fileID, e.IsFile);
}

void Apply(TSyncFolder& checked, TSiteHistoryHandlers& handlers, TSiteHistoryTask& e,
           const TSiteHistoryTask* previous) {
  const TOwnedRef<TSyncTask> task = GetActiveSTask(e.fileID, e.IsFile);
  if (OwnChange(task.get(), e)) {
    Skipped(1, e);
    return;
  }
  // A file this computer is creating already.
  if (task && e.IsFile && e.Operation == shtoNew && task->Status == TSyncTaskStatus::stsNew) {
    Skipped(2, e);
    return;
  }
  const TSyncFolderRef receiving = ReceivingFolder(checked, task.get(), e);
  if (receiving.get() == nullptr) {
    Skipped(3, e);
    return;
  }
  handlers.Dispatch(*receiving.get(), task.get(), e, previous);
  Log().AddDbgText("History OK: " + std::to_string(e.ID), kContext);
}

}  // namespace

std::shared_ptr<TSyncFolderHistory> TSyncFolderHistory::Of(TSyncFolder& folder) {
  if (auto history = folder.History.Get()) return history;
  auto made = std::make_shared<TSyncFolderHistory>(&folder);
  folder.History.Set(made);
  return made;
}

bool TSyncFolderHistory::Check(bool& isUpdate) {
  if (Desktop().Params.noHistory) return true;
  try {
    if (!CheckObject(Parent)) throw TEmptyException();
    const TSyncFolderRef held(Parent);
    if (Parent->Status() == TSyncFolderStatus::sfsDeleted || Parent->ParentID > 0) return true;
    const TCheckScope scope(*Parent, FQueueMark);
    bool isError = false;
    const int count = THistoryWeb()->getHistoryFromId(Parent->ID, Parent->siteSHId, isError);
    const auto now = Clock().SteadyNow();
    const bool retry = std::any_of(FHeld.begin(), FHeld.end(), [&](const THeldEvent& held) {
      return held.failures > 0 && held.due <= now;
    });
    if (count == 0 && !retry) return !isError;
    Parent->isNeedAdministratorRightShown = false;
    while (Parent->QueueInProcess.load()) {
      CheckExit(true);
      TMyProc::MySleep(kQueueWaitMs);
    }
    Parent->CheckHistoryInProcess = true;
    std::int64_t fallback = 0;
    if (count > 0) {
      const auto last = GlobalDB()->GetSHTLast();
      fallback = last ? last->ID : 0;
      RemoveMultiplyEvents();
      GetItemInfoMultiBase();
    }
    {
      const std::lock_guard tasks(Parent->csSTasks);
      // The held events are older than the new ones: they go first.
      if (retry) RetryHeld(isUpdate);
      if (count > 0) Walk(isUpdate, fallback);
    }
    if (count == 0) return !isError;
    ShowSummary(Sync());
    return true;
  } catch (const TEmptyException&) {
    return false;
  } catch (...) {
    LogCurrentException(kContext);
    return false;
  }
}

void TSyncFolderHistory::Walk(bool& isUpdate, std::int64_t fallback) {
  const std::shared_ptr<TSQLiteDB> db = GlobalDB();
  const std::string own = UserOptions().ComputerNameExt();
  const int total = db->SHTCount(own);
  const THistoryWeb web;
  TSiteHistoryHandlers handlers(*Parent, web.get(), isUpdate);
  TFreeSpaceRefresh freeSpace;
  TEventTransaction transaction(*db);
  std::unique_ptr<TSiteHistoryTask> previous;
  std::int64_t walkedId = 0;
  int walked = 0;
  // This computer's restores are given too: Apply takes those of items
  // the engine no longer holds.
  const TSiteHistoryTaskOperationSet ownGiven{shtoRestore};
  for (auto e = db->GetSHTFirst(own, {}, ownGiven); e;
       e = db->GetSHTNextOfID(walkedId, own, {}, ownGiven)) {
    CheckExit(true);
    if (previous) {
      Commit(previous->ID);
      transaction.End();
    }
    transaction.Begin();
    walkedId = e->ID;
    if (Parent->Paused() || Desktop().stopProcess.load()) throw TEmptyException();
    freeSpace.Before(e->Operation);
    ++walked;
    if (total > kProgressFrom) {
      SetStatus(Parent->analysis, TAnalyzeFolderStatus::afsProcessSiteQueue);
      SetDone(Parent->analysis, static_cast<int>(std::lround(100.0 * walked / total)));
    }
    ApplyOrHold(handlers, *e, previous.get(), nullptr);
    previous = std::move(e);
  }
  // With nothing walked, the events were this computer's own: pass them.
  if (walked > 0 || fallback != 0) Commit(walked > 0 ? walkedId : fallback);
  transaction.End();
}

bool TSyncFolderHistory::WaitsBehind(const TSiteHistoryTask& e, std::size_t end) const {
  for (std::size_t i = 0; i < end && i < FHeld.size(); ++i) {
    const TSiteHistoryTask& held = *FHeld[i].event;
    if (held.fileID == e.fileID && held.IsFile == e.IsFile) return true;
    if (!held.IsFile && (e.parentDirId == held.fileID || e.sourceDirId == held.fileID)) {
      return true;
    }
  }
  return false;
}

bool TSyncFolderHistory::ApplyOrHold(TSiteHistoryHandlers& handlers, TSiteHistoryTask& e,
                                     const TSiteHistoryTask* previous, THeldEvent* tried) {
  const std::size_t end =
      tried != nullptr ? static_cast<std::size_t>(tried - FHeld.data()) : FHeld.size();
  if (WaitsBehind(e, end)) {
    if (tried == nullptr) FHeld.push_back({e.CopyTo(), 0, {}});
    return false;
  }
  // A handler may turn the event into another: what waits is the event as
  // the service sent it.
  const std::unique_ptr<TSiteHistoryTask> sent = e.CopyTo();
  try {
    Apply(*Parent, handlers, e, previous);
  } catch (const TSiteEventFailure& failure) {
    if (Parent->Paused() || Desktop().stopProcess.load()) throw;
    THeldEvent* held = tried;
    if (held == nullptr) {
      FHeld.push_back({sent->CopyTo(), 0, {}});
      held = &FHeld.back();
    } else {
      *held->event = *sent;
      UnlistHeldError(*sent);
    }
    ++held->failures;
    const IClock::Duration pause = HeldPause(held->failures);
    held->due = Clock().SteadyNow() + pause;
    ListHeldError(*Parent, *sent, failure.Text());
    Log().AddText("History event " + std::to_string(sent->ID) + " failed " +
                      std::to_string(held->failures) + " times, again in " +
                      std::to_string(pause.count() / 1000) + " s",
                  kContext);
    return false;
  }
  if (tried != nullptr && tried->failures > 0) UnlistHeldError(*sent);
  return true;
}

void TSyncFolderHistory::RetryHeld(bool& isUpdate) {
  const std::shared_ptr<TSQLiteDB> db = GlobalDB();
  const THistoryWeb web;
  TSiteHistoryHandlers handlers(*Parent, web.get(), isUpdate);
  TEventTransaction transaction(*db);
  const auto now = Clock().SteadyNow();
  for (std::size_t i = 0; i < FHeld.size();) {
    CheckExit(true);
    if (Parent->Paused() || Desktop().stopProcess.load()) throw TEmptyException();
    THeldEvent& held = FHeld[i];
    if (held.failures > 0 && held.due > now) {
      ++i;
      continue;
    }
    transaction.Begin();
    const bool applied = ApplyOrHold(handlers, *held.event, nullptr, &held);
    transaction.End();
    if (applied) {
      Log().AddDbgText("History OK again: " + std::to_string(held.event->ID), kContext);
      FHeld.erase(FHeld.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// The cursor is set under CS but written without it: the write may wait for
// another thread's transaction, whose writer may want CS to drop the cached
// root (lock order: a transaction before CS, never the other way round).
void TSyncFolderHistory::Commit(std::int64_t cursor) {
  {
    const std::lock_guard guard(Parent->CS);
    Parent->siteSHId = cursor;
  }
  Save(*Parent, false);
}

}  // namespace vexil
