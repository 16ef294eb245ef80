#include "sync/SyncQueueThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "database/DB.h"
#include "database/SyncListLookups.h"
#include "foundation/CaseFold.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/FileTypes.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcThreads.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "serverapi/Account.h"
#include "sync/FolderMonitor.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncList.h"
#include "sync/SyncQueue.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"

namespace vexil {

using A = TSyncHistoryTaskAction;
using Row = std::unique_ptr<TSyncQueueTask>;

// The pass's sync-queue transaction, which it lets go while others write
// rows: another thread's transaction waits for it at the database.
class TPassTransaction {
 public:
  TPassTransaction() { Begin(); }
  ~TPassTransaction() { End(); }
  TPassTransaction(const TPassTransaction&) = delete;
  TPassTransaction& operator=(const TPassTransaction&) = delete;

  void Begin() {
    if (open_) return;
    GlobalDB()->BeginTransaction("TSyncQueueThread.Execute", TTableList::tlSyncQueue,
                                 TSQLBeginTransactionType::btImmediate);
    open_ = true;
  }
  void End() noexcept {
    if (!open_) return;
    open_ = false;
    try {
      GlobalDB()->EndTransaction("TSyncQueueThread.Execute", TTableList::tlSyncQueue);
    } catch (...) {
      LogCaught("TSyncQueueThread.Execute", "EndTransaction");
    }
  }

 private:
  bool open_ = false;
};

namespace {

constexpr std::chrono::milliseconds kWriterWait{100};
constexpr int kNextRowWaitMs = 2000;
// A burst of deletions that goes on longer (30 s) is not waited for.
constexpr int kSettleRounds = 15;
constexpr int kFolderContentRows = 10;

// Logs a handler's failure under its context and raises it again; the
// silent stop passes unlogged.
template <class F>
void Handled(const char* context, F&& body) {
  try {
    body();
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCaught(context);
    throw;
  }
}

[[noreturn]] void SilentStop() {
  throw TEmptyException();
}

// The item itself at an event's path, a link not followed: a link in the
// place of a synced folder or file is not that item (links stay local), so
// the item counts as gone from there.
bool IsFileNotLink(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

bool IsDirectoryNotLink(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

bool IsFinished(const TSyncQueueTask& row) {
  return row.Action == A::shtaNone;
}
void Finish(TSyncQueueTask& row) {
  SetAction(row, A::shtaNone, true);
}
// A merge rewrites the action; the row keeps the action it was queued with.
void Become(TSyncQueueTask& row, A action) {
  SetAction(row, action, false);
}

bool SameItem(const TSyncQueueTask& a, const TSyncQueueTask& b) {
  return a.Source == b.Source && a.Name == b.Name && a.Directory == b.Directory;
}

// The first row of `rows` in `directory` (rows in arrival order).
TSyncQueueTask* FirstIn(const std::unique_ptr<TSyncQueueTaskList>& rows,
                        const std::string& directory) {
  for (int i = 0; rows && i < rows->Count(); ++i) {
    if (rows->GetItems(i)->Directory == directory) return rows->GetItems(i);
  }
  return nullptr;
}

TOwnedRef<TSyncTask> Synced(const TSyncQueueTask& row, bool isFile,
                            TSyncAnalysisType type = TSyncAnalysisType::satBoth) {
  return GetSTask(Sync().List, row.Name, row.Directory, isFile, type, true);
}

bool Stopped(const TSyncTask& item) {
  return item.stopType != TSyncStopType::sstNone;
}

// The folder monitor showed the added path and its folders loading when it
// saw the change. An add that finds the item synced and as it was (a file
// saved again with the same content; an add seen only after a new tree
// was compared and uploaded) starts no transfer whose end takes that away,
// so it is taken away here: from the item and from each synced folder above
// it. A folder still shows loading while anything below it does, so this
// hides nothing under way. An add that made a new item (`added` still new)
// has its transfer under way, whose end does it: no lookup then.
void ShowSyncedIfUnchanged(const TSyncQueueTask& row, const TSyncTask& added) {
  using S = TSyncTaskStatus;
  if (added.Status == S::stsNew) return;
  TOwnedRef<TSyncTask> item = Synced(row, row.isFile);
  if (!item || item->Status != S::stsSynced || Stopped(*item)) return;
  RemoveIcon(*item, TOverlayIconType::oitLoading, true);
  for (TOwnedRef<TSyncTask> parent = GetParent(*item); parent && parent->Status == S::stsSynced;
       parent = GetParent(*parent)) {
    RemoveIcon(*parent, TOverlayIconType::oitLoading, true);
  }
}

void SetNoPermissionsLimit(bool value) {
  if (TAccount* account = gAccount.Get(); account != nullptr && account->LimitStatus) {
    account->LimitStatus->NoPermissionsLimit = value;
  }
}

// Renamed new (back) to a name that shows a workbook.
bool IsWorkbookName(const std::string& name) {
  const std::string_view ext = ExtractFileExt(name);
  return SameText(ext, ".xls") || SameText(ext, ".xlsx");
}

}  // namespace

TSyncQueueThread::TSyncQueueThread(TSyncFolder& folder)
    : FolderRef(&folder), SFolderPointer(&folder) {
  folder.QueueInProcess = true;
  gThreadCount.SyncQueue.fetch_add(1);
  SetFreeOnTerminate(true);
}

TSyncQueueThread::~TSyncQueueThread() {
  QueuePassEnded(*SFolderPointer);
  gThreadCount.SyncQueue.fetch_sub(1);
}

void TSyncQueueThread::Run(TSyncFolder& folder) {
  auto* thread = new TSyncQueueThread(folder);
  try {
    thread->Start();
  } catch (...) {
    delete thread;
    throw;
  }
}

void TSyncQueueThread::Execute() {
  try {
    Pass();
  } catch (const TEmptyException&) {
    // Stopped silently: the rows wait for the next pass.
  } catch (...) {
    LogCaught("TSyncQueueThread.Execute");
  }
}

void TSyncQueueThread::Pass() {
  TMyProc::MySleep(100);
  TSyncFolder& folder = *SFolderPointer;
  const TSyncFolderStatus status = folder.Status();
  if (status == TSyncFolderStatus::sfsAnalyzing || status == TSyncFolderStatus::sfsDeleted ||
      status == TSyncFolderStatus::sfsMoving || SyncQueueOf(folder).TasksCount() == 0) {
    return;
  }
  Desktop().WaitIfPaused();
  WaitIfCheckHistory(folder);
  std::exception_ptr failure;
  {
    const std::lock_guard sTasks(folder.csSTasks);
    const std::lock_guard queueThread(folder.csSyncQueueThread);
    SQTask = SyncQueueOf(folder).GetTaskFirst();
    TotalTaskCount = MoveTaskCount = 0;
    SetNoPermissionsLimit(false);
    TPassTransaction transaction;
    FTransaction = &transaction;
    try {
      Walk(transaction);
    } catch (...) {
      failure = std::current_exception();
    }
    FTransaction = nullptr;
    try {
      CheckStartMoving(true);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (!failure) SyncQueueOf(folder).DeleteActionNone();
    transaction.End();
    SetNoPermissionsLimit(false);
  }
  try {
    SyncQueueHost()->SetAnalysisStatus(folder, TAnalyzeFolderStatus::afsNone, 0);
  } catch (...) {
    LogCaught("TSyncQueueThread.Execute", "afsNone");
  }
  SQTask.reset();
  if (failure) std::rethrow_exception(failure);
  EndOfPass();
}

void TSyncQueueThread::Walk(TPassTransaction& transaction) {
  TSyncFolder& folder = *SFolderPointer;
  int i = 0;
  int c = 0;
  while (SQTask) {
    CheckStartMoving(false);
    CheckExit(true, true);
    WaitForQueueWriters(transaction);
    Desktop().WaitIfPaused();
    if (folder.Paused()) SilentStop();
    ++i;
    if (i >= c || (c < 100 && i % 5 == 0) || (c < 1000 && i % 25 == 0) || i % 100 == 0) {
      c = SyncQueueOf(folder).TasksCount();
    }
    if (c > 30) {
      SyncQueueHost()->SetAnalysisStatus(folder, TAnalyzeFolderStatus::afsProcessLocalQueue,
                                         static_cast<int>(std::lround(i * 100.0 / c)));
    }
    CheckExit(true);
    if (folder.Status() == TSyncFolderStatus::sfsDeleted) break;
    Step();
  }
}

// The monitors' handlers reset the event while they write rows, and their
// transactions wait for the pass's: the pass lets its own go until they are done.
void TSyncQueueThread::WaitForQueueWriters(TPassTransaction& transaction) {
  const auto controller = gInterfaceController.Get();
  if (!controller || controller->StartSQueueEvent().IsSet()) return;
  transaction.End();
  while (!controller->StartSQueueEvent().WaitFor(kWriterWait)) CheckExit(true);
  transaction.Begin();
}

void TSyncQueueThread::Step() {
  TSyncQueueTask& r = *SQTask;
  if (!IsFinished(r) && Deferred(r)) return MoveOn();
  if (ActiveRootRule()) return;
  switch (r.Action) {
    case A::shtaNone:
      return OnNone();
    case A::shtaAdded:
      gLostActions.Added.fetch_sub(1);
      return OnAdded();
    case A::shtaDeleted:
      gLostActions.Deleted.fetch_sub(1);
      return OnDeleted();
    case A::shtaRenamedOld:
      gLostActions.RenamedOld.fetch_sub(1);
      return OnRenamedOld();
    case A::shtaRenamedNew:
      gLostActions.RenamedNew.fetch_sub(1);
      return OnRenamedNew();
    case A::shtaUpdated:
      gLostActions.Updated.fetch_sub(1);
      return OnUpdated();
    default:
      // No change is queued under another action: nothing to apply.
      Finish(r);
  }
}

void TSyncQueueThread::CheckStartMoving(bool endOfPass) {
  const bool due = MoveTaskCount >= 1 && (endOfPass || TotalTaskCount - MoveTaskCount >= 2);
  if (!due) return;
  Handled("CheckStartMoving", [&] {
    TotalTaskCount = MoveTaskCount = 0;
    SyncQueueHost()->StartMoving();
  });
}

void TSyncQueueThread::EndOfPass() {
  Log().AddDbgText(Format("TSyncQueueThread -> Check lost actions: Added - %d, Deleted - %d, "
                          "RenamedOld - %d, RenamedNew - %d, Updated - %d",
                          {gLostActions.Added.load(), gLostActions.Deleted.load(),
                           gLostActions.RenamedOld.load(), gLostActions.RenamedNew.load(),
                           gLostActions.Updated.load()}),
                   "TSyncQueueThread.Execute");
  TSyncFolder& folder = *SFolderPointer;
  const TOwnedRef<TSyncTask> root = GetRoot(folder);
  if (root && SyncQueueOf(folder).TasksCount() == 0 && root->Status != TSyncTaskStatus::stsSynced) {
    CheckIfDirSynced(*root, true);
  }
}

// ---- moving through the rows ------------------------------------------------

Row TSyncQueueThread::Near(const TSyncQueueTask& row, int step, bool wait) {
  Row found = SyncQueueOf(*SFolderPointer).GetTaskNextOfID(row.Id, step);
  if (found || !wait) return found;
  // The rest of a pattern may still be on its way from the monitor.
  if (FTransaction) FTransaction->End();
  TMyProc::MySleep(kNextRowWaitMs);
  if (FTransaction) FTransaction->Begin();
  return SyncQueueOf(*SFolderPointer).GetTaskNextOfID(row.Id, step);
}

void TSyncQueueThread::MoveOn(int step) {
  SQTask = SyncQueueOf(*SFolderPointer).GetTaskNextOfID(SQTask->Id, step);
}

// A file that is still open holds back only its own rows (and the rows
// below it): the rest of the queue goes on, and the next pass takes them.
void TSyncQueueThread::Defer(const std::string& path) {
  FDeferred.push_back(path);
}

bool TSyncQueueThread::Deferred(const TSyncQueueTask& row) const {
  const std::string path = row.Path();
  for (const std::string& deferred : FDeferred) {
    if (TMyProc::PathIsAtOrBelow(path, deferred)) return true;
  }
  return false;
}

// A change of the active sync folder's root itself is not the folder's to
// apply; it goes with the row that completes it.
bool TSyncQueueThread::ActiveRootRule() {
  TSyncQueueTask& r = *SQTask;
  const TSyncFolderRef active = Sync().GetActiveSFolderRef();
  if (!active.get() || r.Path() != active.get()->PCFolder) return false;
  if (r.Action == A::shtaDeleted || r.Action == A::shtaRenamedOld) {
    if (Row n = Near(r, 1); n && n->Source == r.Source &&
                            ((n->Action == A::shtaAdded && n->Name == r.Name) ||
                             (n->Action == A::shtaRenamedNew && n->Directory == r.Directory))) {
      Finish(*n);
    }
  }
  Finish(r);
  MoveOn();
  return true;
}

void TSyncQueueThread::OnNone() {
  Handled("TSyncQueueThread.OnNone", [&] { MoveOn(); });
}

// ---- added ------------------------------------------------------------------

void TSyncQueueThread::OnAdded() {
  Handled("TSyncQueueThread.OnAdded", [&] {
    TSyncQueueTask& r = *SQTask;
    if (r.isTempFile || r.isHidden) return Finish(r);
    if (RenamedAfterAdd(!r.isFile)) return;
    if (r.Unknown) return Finish(r);
    const std::string path = r.Path();
    if (!r.isFile && !IsDirectoryNotLink(path)) {
      SetAction(r, A::shtaNone, false);
      return;
    }
    if (r.isFile && IsFileNotLink(path) && !TLocalProc::CanAccessFile(path, false)) {
      Defer(path);
      return MoveOn();
    }
    if (Row n = Near(r, 1); n && SameItem(*n, r) && n->Action == A::shtaDeleted) {
      Finish(r);
      Finish(*n);
      return MoveOn(2);
    }
    if (DeletedInOtherFolder()) return;
    if (ExtractFileExt(r.Name).empty() && SavedAsWorkbook()) return;
    ApplyAdd();
  });
}

// An item added and then renamed in place: added once, under its final
// name. A folder must carry the shell's new-folder name; its own updates
// in between are dropped.
bool TSyncQueueThread::RenamedAfterAdd(bool folder) {
  TSyncQueueTask& r = *SQTask;
  Row n = Near(r, 1, true);
  while (folder && n && !n->isFile && n->SFolderID == r.SFolderID && n->Action == A::shtaUpdated) {
    Finish(*n);
    n = Near(*n, 1, true);
  }
  if (!n || n->Action != A::shtaRenamedOld || n->SFolderID != r.SFolderID || n->Name != r.Name ||
      n->Directory != r.Directory) {
    return false;
  }
  if (folder && !TLocalProc::IsNewFolderName(n->Name)) return false;
  Row n2 = Near(*n, 1);
  if (!n2 || n2->Action != A::shtaRenamedNew || n2->SFolderID != r.SFolderID) return false;
  Finish(r);
  Finish(*n);
  Become(*n2, A::shtaAdded);
  return true;
}

// A move between two sync folders arrives as a delete there and an add
// here: the delete is applied first.
bool TSyncQueueThread::DeletedInOtherFolder() {
  TSyncQueueTask& r = *SQTask;
  const auto deleted =
      SyncQueueOf(*SFolderPointer).GetTaskNear(r.Id, A::shtaDeleted, r.Time, r.Source, r.Name);
  for (int i = 0; deleted && i < deleted->Count(); ++i) {
    const TSyncQueueTask& d = *deleted->GetItems(i);
    if (d.SFolderID == r.SFolderID) continue;
    SyncQueueOf(*SFolderPointer).ExchangeTasks(r, d);
    Row copy(d.CopyTo());
    copy->Id = r.Id;
    SQTask = std::move(copy);
    return true;
  }
  return false;
}

// A spreadsheet program writes a workbook under a name without extension
// and renames it over the synced workbook: the add is not the user's.
bool TSyncQueueThread::SavedAsWorkbook() {
  TSyncQueue& queue = SyncQueueOf(*SFolderPointer);
  bool dropped = false;
  TSyncQueueTask key = *SQTask;
  std::int64_t from = SQTask->Id;
  while (SQTask) {
    const Row old =
        queue.GetQueueTask(from, A::shtaRenamedOld, key.Source, key.Directory, key.Name);
    if (!old) break;
    from = old->Id;
    const Row renamed = Near(*old, 1);
    if (!renamed || renamed->Action != A::shtaRenamedNew || renamed->Source != key.Source ||
        !IsWorkbookName(renamed->Name) || !Synced(*renamed, renamed->isFile)) {
      continue;
    }
    Finish(*SQTask);
    MoveOn();
    dropped = true;
    if (SQTask) key = *SQTask;
  }
  return dropped;
}

void TSyncQueueThread::ApplyAdd() {
  TSyncQueueTask& r = *SQTask;
  TSyncFolderRef other;
  TSyncFolder* target = SFolderPointer;
  if (r.SFolderID != target->ID) {
    other = Sync().List.GetSFolderRef(r.SFolderID);
    target = other.get();
  }
  if (target == nullptr) {
    // The folder that reported the change is gone: there is nowhere to add it.
    Log().AddText("No sync folder " + std::to_string(r.SFolderID) + " for " + r.Path(),
                  "TSyncQueueThread.OnAdded");
    return Finish(r);
  }
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->name = r.Name;
  item->directory = r.Directory;
  item->isFile = r.isFile;
  if (!r.isFile) item->dateLocal = r.Time;
  ++TotalTaskCount;
  if (LocalChangeActions()->OnAddLocalSTask(target, *item, true, false, false)) {
    if (item->name != r.Name) vexil::Rename(r, item->name);
    Finish(r);
    ShowSyncedIfUnchanged(r, *item);
    if (!r.isFile) {
      bool contentQueued = false;
      const auto next = SyncQueueOf(*SFolderPointer).GetTasksNextOfID(r.Id, kFolderContentRows);
      for (int i = 0; next && i < next->Count() && !contentQueued; ++i) {
        const TSyncQueueTask& row = *next->GetItems(i);
        contentQueued =
            row.Action == A::shtaAdded && row.Source == r.Source && row.Directory == r.Path();
      }
      // Its content arrives row by row, or is added now.
      if (contentQueued || !SyncQueueHost()->AddLocalSubltemsOnSite(*item)) return MoveOn();
    }
  } else if (Stopped(*item)) {
    Finish(r);
  }
  if (!IsFinished(r)) SilentStop();
  SyncQueueOf(*SFolderPointer).SetTaskUpdatedToNone(r.Id, r.Source, r.Name, r.Directory);
  MoveOn();
}

// ---- deleted ----------------------------------------------------------------

void TSyncQueueThread::OnDeleted() {
  Handled("TSyncQueueThread.OnDeleted", [&] {
    TSyncQueueTask& r = *SQTask;
    if (r.isTempFile) return Finish(r);
    if (r.isFile) {
      if (Row came = SyncQueueOf(*SFolderPointer).GetTaskPrevUnknown(r.Id, r.Name, r.Directory)) {
        Finish(*came);
        return Finish(r);
      }
    }
    RenamedBackFromTemp();
    const auto added =
        SyncQueueOf(*SFolderPointer).GetTaskNear(r.Id, A::shtaAdded, r.Time, r.Source, r.Name);
    if (TSyncQueueTask* again = FirstIn(added, r.Directory);
        again && !ReplacedByOtherKind(*again)) {
      Finish(r);
      Become(*again, A::shtaUpdated);
      return MoveOn();
    }
    // Arrived elsewhere: the add of an item of the same name and kind.
    for (int i = 0; added && i < added->Count(); ++i) {
      TSyncQueueTask& arrival = *added->GetItems(i);
      if (arrival.Unknown || (!r.Unknown && arrival.isFile != r.isFile)) continue;
      if (TOwnedRef<TSyncTask> item = Synced(r, arrival.isFile)) return Move(arrival, *item);
    }
    PlainDelete();
  });
}

// A file deleted and a folder made under its name (or the reverse): not an
// update of one item but two, the old one deleted before the new one is added.
bool TSyncQueueThread::ReplacedByOtherKind(const TSyncQueueTask& arrival) {
  TSyncQueueTask& r = *SQTask;
  if (arrival.Unknown) return false;
  return !Synced(r, arrival.isFile) && Synced(r, !arrival.isFile);
}

// Saved through a temporary name that is renamed to the deleted name: the
// rename back is the file's new arrival.
void TSyncQueueThread::RenamedBackFromTemp() {
  TSyncQueueTask& r = *SQTask;
  const auto renamed =
      SyncQueueOf(*SFolderPointer).GetTaskNear(r.Id, A::shtaRenamedNew, r.Time, r.Source, r.Name);
  TSyncQueueTask* back = FirstIn(renamed, r.Directory);
  if (!back) return;
  Row before = Near(*back, -1);
  if (before && before->isTempFile && before->Action == A::shtaRenamedOld &&
      before->Source == r.Source && before->Directory == r.Directory) {
    Become(*back, A::shtaAdded);
    Finish(*before);
  }
}

void TSyncQueueThread::Move(TSyncQueueTask& arrival, TSyncTask& item) {
  TSyncQueueTask& r = *SQTask;
  const std::int64_t parentId = FindDir(Sync().List, arrival.Directory);
  ++TotalTaskCount;
  const bool moved = LocalChangeActions()->OnMoveLocalSTask(item, arrival.Directory, parentId);
  if (moved) {
    ++MoveTaskCount;
    TotalTaskCount = MoveTaskCount;
  }
  if (moved || Stopped(item)) {
    Finish(r);
    Finish(arrival);
  }
  if (!IsFinished(r)) SilentStop();
  MoveOn();
}

void TSyncQueueThread::PlainDelete() {
  TSyncQueueTask& r = *SQTask;
  Settle(r);
  if (!SFolderPointer->RootIsSameFolder()) WithdrawForMissingRoot();
  const std::string path = r.Path();
  TOwnedRef<TSyncTask> item;
  if (r.Unknown) {
    item = Synced(r, true);
    if (!item || IsFileNotLink(path)) {
      item = Synced(r, false);
      if (item && IsDirectoryNotLink(path)) {
        // Nothing went: the folder is still there.
        SetActionFile(r, A::shtaUpdated, true, false);
        return;
      }
    }
  } else {
    item = Synced(r, r.isFile);
  }
  if (!item) return Finish(r);
  ++TotalTaskCount;
  if (LocalChangeActions()->OnDeleteLocalSTask(*item, "SyncQueue", false) || Stopped(*item)) {
    Finish(r);
  }
  if (!IsFinished(r)) SilentStop();
  MoveOn();
}

// A deletion is carried out once its burst has settled: `rm -rf` of the
// sync folder deletes the content first and the root last, and only the
// root after the burst tells the two apart. The row waits until it is
// kNextRowWaitMs old, and on while further rows keep arriving (bounded).
void TSyncQueueThread::Settle(const TSyncQueueTask& row) {
  const auto age = std::llround((Now() - row.Time) * 86400000.0);
  long long wait = std::clamp<long long>(kNextRowWaitMs - age, 0, kNextRowWaitMs);
  int rows = SyncQueueOf(*SFolderPointer).TasksCount();
  for (int round = 0; wait > 0 && round < kSettleRounds; ++round) {
    if (FTransaction) FTransaction->End();
    TMyProc::MySleep(static_cast<int>(wait));
    if (FTransaction) FTransaction->Begin();
    const int now = SyncQueueOf(*SFolderPointer).TasksCount();
    wait = now != rows ? kNextRowWaitMs : 0;
    rows = now;
  }
}

// `rm -rf` of the sync folder deletes its content before the folder: while
// the root is not the folder it was, nothing queued is carried out (the
// queued deletions would empty the account) and the rows go; the monitor's
// end of the watch and the controller's check hand the folder to the
// missing-folder rule, which decides on the rest.
[[noreturn]] void TSyncQueueThread::WithdrawForMissingRoot() {
  TSyncFolder& folder = *SFolderPointer;
  Log().AddText(folder.PCFolder + ": the sync folder is gone, its queued changes are withdrawn",
                "TSyncQueueThread.OnDeleted");
  SyncQueueOf(folder).ClearTasks(folder.ID);
  SilentStop();
}

// ---- renamed ----------------------------------------------------------------

void TSyncQueueThread::OnRenamedOld() {
  Handled("TSyncQueueThread.OnRenamedOld", [&] {
    TSyncQueueTask& r = *SQTask;
    Row n = Near(r, 1);
    if (!n || n->Action != A::shtaRenamedNew || n->Source != r.Source ||
        n->Directory != r.Directory) {
      Finish(r);
      return MoveOn();
    }
    if (r.isTempFile) {
      if (n->isTempFile) {
        Finish(*n);
      } else {
        Become(*n, A::shtaAdded);
      }
      return Finish(r);
    }
    if (n->isTempFile) return SavedThroughTemp(*n);
    const std::string oldPath = r.Path();
    if (n->isFile && IsFileNotLink(oldPath)) {
      if (!TLocalProc::CanAccessFile(oldPath, true)) {
        Defer(oldPath);
        Defer(n->Path());
        return MoveOn(2);
      }
      if (Row d = SyncQueueOf(*SFolderPointer)
                      .GetQueueTask(n->Id, A::shtaDeleted, n->Source, n->Directory, n->Name)) {
        // Renamed away, re-created and the old copy deleted: the file changed.
        r.Action = A::shtaUpdated;
        r.isFile = true;
        r.Unknown = false;
        GlobalDB()->UpdateSQTask(r, r.Id);
        Finish(*n);
        return Finish(*d);
      }
    }
    Rename(*n);
  });
}

// Renamed to a temporary name: saved through it when a temporary file is
// renamed back to the name, else the file went.
void TSyncQueueThread::SavedThroughTemp(TSyncQueueTask& partner) {
  TSyncQueueTask& r = *SQTask;
  if (Row back = SyncQueueOf(*SFolderPointer)
                     .GetQueueTask(partner.Id, A::shtaRenamedNew, r.Source, r.Directory, r.Name)) {
    Row before = Near(*back, -1);
    if (before && before->Action == A::shtaRenamedOld && before->isTempFile) {
      Finish(r);
      Finish(partner);
      Become(*back, A::shtaUpdated);
      Finish(*before);
      return;
    }
  }
  Become(r, A::shtaDeleted);
  Finish(partner);
}

void TSyncQueueThread::Rename(TSyncQueueTask& partner) {
  TSyncQueueTask& r = *SQTask;
  TSyncQueue& queue = SyncQueueOf(*SFolderPointer);
  TOwnedRef<TSyncTask> item = Synced(r, partner.isFile, TSyncAnalysisType::satLocal);
  // Renamed on at once, the item had gone from the new name too when its row
  // was made: its kind is the synced item's.
  if (!item && partner.Unknown) item = Synced(r, !partner.isFile, TSyncAnalysisType::satLocal);
  if (item) {
    ++TotalTaskCount;
    bool renamed = false;
    Handled("TSyncQueue.RenameTask",
            [&] { renamed = LocalChangeActions()->OnRenameLocalSTask(*item, partner.Name); });
    if (renamed || Stopped(*item)) {
      Finish(r);
      Finish(partner);
    }
  } else {
    Finish(r);
    if (Synced(partner, partner.isFile)) {
      Become(partner, A::shtaUpdated);
    } else if (Row came = queue.GetTaskPrevUnknown(r.Id, r.Name, r.Directory)) {
      Finish(*came);
      Become(partner, A::shtaAdded);
      return;
    } else if (queue.GetTaskPrevAdd(r.Id, r.Name, r.Directory)) {
      SetAction(r, A::shtaNone, false);
      SetAction(partner, A::shtaAdded, false);
      return;
    } else if (const std::string path = partner.Path();
               partner.isFile ? IsFileNotLink(path) : IsDirectoryNotLink(path)) {
      // Made under a name that stayed local (a hidden or temporary one) and
      // renamed to this one: new here, with its content; the add decides
      // by the name it has now.
      Become(partner, A::shtaAdded);
      return;
    } else {
      Finish(partner);
    }
  }
  if (!IsFinished(r)) SilentStop();
  MoveOn(2);
}

void TSyncQueueThread::OnRenamedNew() {
  Handled("TSyncQueueThread.OnRenamedNew", [&] {
    TSyncQueueTask& r = *SQTask;
    if (Row p = Near(r, -1); p && p->Action == A::shtaRenamedOld && p->Source == r.Source &&
                             p->Directory == r.Directory) {
      SilentStop();
    }
    Finish(r);
    MoveOn();
  });
}

// ---- updated ----------------------------------------------------------------

void TSyncQueueThread::OnUpdated() {
  Handled("TSyncQueueThread.OnUpdated", [&] {
    TSyncQueueTask& r = *SQTask;
    if (r.isTempFile || r.Unknown) return Finish(r);
    TOwnedRef<TSyncTask> item = Synced(r, r.isFile);
    // Hidden is a name here, not an attribute set later: a synced hidden
    // item changes like any other, a new one stays local.
    if (r.isHidden && !item) return Finish(r);
    TSyncQueue& queue = SyncQueueOf(*SFolderPointer);
    if (Row came = queue.GetTaskPrevUnknown(r.Id, r.Name, r.Directory);
        came && came->FirstAction == A::shtaAdded) {
      Become(r, A::shtaAdded);
      return Finish(*came);
    }
    const std::string path = r.Path();
    if ((r.isFile ? IsFileNotLink(path) : IsDirectoryNotLink(path)) && !item)
      return Become(r, A::shtaAdded);
    if (r.isFile && !queue.GetQueueTask(r.Id, A::shtaUpdated, r.Source, r.Directory, r.Name) &&
        item) {
      ++TotalTaskCount;
      if (LocalChangeActions()->OnUpdateLocalSTask(*item, "", 0, -1)) Finish(r);
      return MoveOn();
    }
    Finish(r);
    MoveOn();
  });
}

}  // namespace vexil
