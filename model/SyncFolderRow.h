#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/MyList.h"
#include "foundation/ServiceSlot.h"
#include "foundation/WindowMessages.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"
#include "platform/Clock.h"
#include "platform/DirectoryChanges.h"
#include "platform/Thread.h"

namespace vexil {

// The kind of a change; also numbers the sync-queue actions and the ignore
// events. Stored as the ordinal.
enum class TSyncHistoryTaskAction : int {
  shtaNone,
  shtaAdded,
  shtaDeleted,
  shtaUploaded,
  shtaDownloaded,
  shtaRenamedOld,
  shtaRenamedNew,
  shtaMoved,
  shtaUpdated,
  shtaCopied,
  shtaLinked,
  shtaCanceled,
  shtaRestored
};

// The action under which the monitor looks a change record up in the ignore
// list (and queues it): added, removed, modified, renamed old, renamed new.
TSyncHistoryTaskAction IgnoreActionOf(TFileAction Action);

// A disk change the program is about to make itself inside a sync folder.
class TIgnoreEvent {
 public:
  TIgnoreEvent(std::string tPath, TSyncHistoryTaskAction TAction);

  TDateTime FTime;
  std::string Path;
  TSyncHistoryTaskAction Action;
};

class TIgnoreEventsAutoClean;

// The tie between an ignore list and its sweeper: the sweeper sweeps only
// under the tie's lock, and the list cuts the tie under it before it goes.
struct TIgnoreEventsTie {
  std::mutex lock;
  class TIgnoreEvents* owner = nullptr;
};

// A sync folder's list of the program's own disk changes, which its folder
// monitor drops instead of reporting them as the user's. The list owns its
// entries (Add takes ownership); a sweeper thread drops entries whose change
// never came.
class TIgnoreEvents : public TMyList<TIgnoreEvent> {
 public:
  TIgnoreEvents();
  ~TIgnoreEvents() override;

  // Removes and frees the first entry of that action whose path equals Path
  // without regard to case; true when one went.
  bool DeleteEvent(const std::string& Path, TSyncHistoryTaskAction Action);
  // Removes and frees this very entry if it is still listed (an entry the
  // monitor consumed meanwhile is gone already); true when it went.
  bool Withdraw(const TIgnoreEvent* Event);
  // Removes and frees every entry older than Delta (days).
  void DeleteOldItems(TDateTime Delta);

 private:
  std::shared_ptr<TIgnoreEventsTie> FTie;
  std::shared_ptr<TThreadState> FAutoCleanTh;  // the sweeper's state, to stop it
};

// The sweeper of one ignore list: every minute it drops the entries older
// than five minutes. Frees itself when it ends: when terminated, when the
// application stops or nobody is signed in, or when its list is gone.
class TIgnoreEventsAutoClean : public TThread {
 public:
  explicit TIgnoreEventsAutoClean(std::shared_ptr<TIgnoreEventsTie> AOwner);
  ~TIgnoreEventsAutoClean() override;

 protected:
  void Execute() override;

 private:
  // One look at the list, under the tie: sweeps once a minute has passed
  // since `lastSweep` (set at the first look). False once the list is gone
  // or the program no longer runs signed in.
  bool Look(std::optional<IClock::SteadyTime>& lastSweep);

  std::shared_ptr<TIgnoreEventsTie> FOwner;
};

// Stored as the ordinal.
enum class TSyncFolderStatus : int {
  sfsNew,
  sfsAnalyzing,
  sfsAnalyzed,
  sfsSynced,
  sfsError,
  sfsDeleted,
  sfsMoving,
  sfsNewReanalize
};

// The phase of a folder's analysis that the main window shows with its
// progress; queue passes and history checks show theirs through it too.
enum class TAnalyzeFolderStatus : int {
  afsNone,
  afsGetSiteItems,
  afsGetLocalItems,
  afsIndexSiteItems,
  afsIndexLocalItems,
  afsProcessLocalQueue,
  afsProcessSiteQueue
};

class IFolderMonitor;
class TSyncFolder;
class TSyncFolderHistory;

// The analysis state of one sync folder, owned by it (its `analysis`): the
// phase and progress the main window shows, and the sides the next analysis
// compares. The analyses, the queue passes and the history checks set the
// phase from their threads, through the sync engine's SetStatus and SetDone,
// which also tell the main window, and start an analysis with its Start
// (sync/SyncFolderAnalysis.h).
class TSyncFolderAnalysis {
 public:
  explicit TSyncFolderAnalysis(TSyncFolder* FParent) : Parent(FParent) {}
  TSyncFolderAnalysis(const TSyncFolderAnalysis&) = delete;
  TSyncFolderAnalysis& operator=(const TSyncFolderAnalysis&) = delete;

  TAnalyzeFolderStatus Status() const { return FStatus.load(); }
  int Done() const { return FDone.load(); }
  // Stores the phase, a new one with its progress zeroed; false when it was
  // that phase already.
  bool ChangeStatus(TAnalyzeFolderStatus Value) {
    if (FStatus.load() == Value) return false;
    FStatus.store(Value);
    FDone.store(0);
    return true;
  }
  // Stores the progress; false when it was that already.
  bool ChangeDone(int Value) {
    if (FDone.load() == Value) return false;
    FDone.store(Value);
    return true;
  }

  std::atomic<TSyncAnalysisType> AnalysisType{TSyncAnalysisType::satBoth};
  TSyncFolder* const Parent;

 private:
  std::atomic<TAnalyzeFolderStatus> FStatus{TAnalyzeFolderStatus::afsNone};
  std::atomic<int> FDone{0};
};

class TSyncFolderRef;
using TDownloadTaskList = TMyOwnedList<TDownloadTask>;

// One sync folder: a sync root (ParentID 0) or a linked folder (ParentID the
// root's ID), its state, its locks and running parts. Its items and transfers
// are rows of sync.db read on demand; every list or object handed out belongs
// to the caller. Any thread may call it; a thread that did not create it
// holds it by a counted reference (IncRefCount/DecRefCount, or
// TSyncFolderRef), and the destructor first stops the folder's monitor, then
// waits until the last reference is given back. Failures are logged under
// "TSyncFolder.<operation>" and answer the neutral value (false, nil, 0).
class TSyncFolder {
 public:
  TSyncFolder();
  ~TSyncFolder();
  TSyncFolder(const TSyncFolder&) = delete;
  TSyncFolder& operator=(const TSyncFolder&) = delete;

  std::int64_t ID = 0;
  std::int64_t siteSHId = -1;
  std::int64_t ParentID = 0;
  std::string Name;
  std::string PCFolder;  // the local root, without trailing "/"
  std::string AccountFolder;
  std::string HistoryUpdateHash;
  std::string mappedDrive;
  // Name and folder of an older version's item and transfer files of this
  // folder, set by their readers.
  std::string STasksFileName, STasksPath, DTasksFileName, DTasksPath;
  TSyncDeleteLocal DeleteOnLocal = TSyncDeleteLocal::sdlAsk;
  TIgnoreEvents IgnoreEvents;

  // Lock order: CS, csSTasks, csSyncQueueThread, csQueue, csDTasks.
  std::recursive_mutex CS;  // the cached root item and the destruction
  std::recursive_mutex csSTasks;
  std::recursive_mutex csSynchronizeSTask;
  std::recursive_mutex csSyncQueueThread;  // one whole queue pass
  // Held by the monitor's handler while it writes the folder's changes into
  // the queue; the queue's start only tries to take it.
  std::recursive_mutex csQueue;
  std::recursive_mutex csDTasks;

  // The history check and a queue pass keep apart through these flags.
  std::atomic<bool> QueueInProcess{false};
  // A start of the queue was asked since the last pass began.
  std::atomic<bool> QueueStartAsked{false};
  std::atomic<bool> CheckHistoryInProcess{false};
  std::atomic<bool> startSyncActive{false};
  // The prompt about missing access rights (kept in the active folder).
  std::atomic<bool> isNeedAdministratorRightShown{false};
  std::atomic<std::int64_t> lastTimeAdministratorRightShown{0};  // steady ms; 0: never
  // The running analyses of this folder's linked folders.
  std::atomic<int> SubAnalysis{0};
  TSyncFolderAnalysis analysis{this};
  // The check of the folder's server history (sync/SyncFolderHistory.h);
  // the sync engine gives the folder its own at the first check.
  // Empty at start-up: a folder's own, made at its first check.
  TServiceSlot<TSyncFolderHistory> History;

  TSyncFolderStatus Status() const { return FStatus.load(); }
  // A change is posted to the main window (WM_UPDATE_SFOLDER_STATUS with the high
  // and the low 32 bits of ID) so that it shows the folder's new state.
  void SetStatus(TSyncFolderStatus Value);
  // Every status but new, analyzing, deleted and moving: queue passes and
  // history checks may run.
  bool IsActive() const;

  int RefCount() const { return FRefCount.load(); }
  void IncRefCount();
  void DecRefCount();

  // The folder's own state, kept with it because it lives in private fields
  // (model/SyncFolderRow.cpp).
  bool Paused() const { return FPaused.load(); }
  // Sets the paused flag alone; false when it held that value already.
  // SetPaused of sync/SyncFolderRun.h stops or starts the folder with it.
  bool ChangePaused(bool Value) { return FPaused.exchange(Value) != Value; }
  // On the main thread (synchronized to it): makes and starts the monitor when
  // there is none and the program is not stopping (model/SyncFolderRow.cpp).
  void StartMonitor();
  // Stops the monitor and gives its last reference back on a short-lived
  // thread that the caller waits for (model/SyncFolderRow.cpp).
  void StopMonitor();
  bool MonitorRuns() const;
  void LockSyncQueueThread() { csSyncQueueThread.lock(); }
  void UnLockSyncQueueThread() { csSyncQueueThread.unlock(); }
  // A copy of the cached root item. When none is cached, readRow reads the
  // row (nil: none) outside CS, for a writer inside a transaction may want
  // CS to drop the cache; what it read is cached unless UpdateRootSTask ran
  // meanwhile. GetRoot of sync/SyncFolderItems.h reads through it.
  TOwnedRef<TSyncTask> CachedRoot(const std::function<TOwnedRef<TSyncTask>()>& readRow);
  // Drops the cached root item, so that the next read takes the row.
  void UpdateRootSTask();
  // Holds the root's desktop.ini open (when there is one) until UnlockFolder.
  void LockFolder();
  void UnlockFolder();
  bool IsLocked() const { return FIsLocked.load(); }
  // Remembers which folder the local root is now (device and inode); the
  // folder monitor calls it whenever its watch of the root begins.
  void NoteRootIdentity();
  // True while the local root is the folder noted last (any folder at the
  // path before one was noted). A local deletion is acted on only then: a
  // root deleted with its content (its content goes first) or replaced is
  // the missing-folder rule's, not a deletion of every item.
  bool RootIsSameFolder() const;

  // The sync engine's operations on the folder are free functions taking it
  // first, declared beside their code: sync/SyncFolderRun.h (its
  // synchronization, its pause, the queue start, the history-check wait, its
  // relatives and its row), sync/SyncFolderItems.h (its root item and items),
  // sync/SyncFolderTransfers.h (its transfers), sync/SyncFolderPlacement.h
  // (its place in the shell), sync/SyncFolderPath.h (its path and
  // existence), sync/SyncFolderMove.h (Move) and sync/SyncFolderBreak.h
  // (BreakSynchronization).

  // The status before a move, given back at its end.
  std::atomic<TSyncFolderStatus> prevStatus{TSyncFolderStatus::sfsNew};

 private:
  std::atomic<TSyncFolderStatus> FStatus{TSyncFolderStatus::sfsNew};
  std::atomic<bool> FPaused{false};
  std::atomic<int> FRefCount{0};
  // The noted root's device and inode; both 0 while none was noted.
  std::atomic<std::uint64_t> FRootDevice{0}, FRootInode{0};
  std::mutex FRefLock;
  std::condition_variable FRefGone;
  mutable std::mutex FMonitorLock;
  std::shared_ptr<IFolderMonitor> MonitorThread;
  TOwnedRef<TSyncTask> FRootSyncTask;  // under CS
  std::uint64_t FRootDrops = 0;        // under CS: UpdateRootSTask calls so far
  // The held desktop.ini of a sync root, under CS.
  std::atomic<bool> FIsLocked{false};
  int hIniFile = -1;
};

// A counted reference on a sync folder for one scope; empty for nil.
class TSyncFolderRef {
 public:
  TSyncFolderRef() = default;
  // Takes a reference on `folder` (the caller knows it is alive).
  explicit TSyncFolderRef(TSyncFolder* folder);
  ~TSyncFolderRef();
  TSyncFolderRef(TSyncFolderRef&& other) noexcept;
  TSyncFolderRef& operator=(TSyncFolderRef&& other) noexcept;
  TSyncFolderRef(const TSyncFolderRef&) = delete;
  TSyncFolderRef& operator=(const TSyncFolderRef&) = delete;

  TSyncFolder* get() const { return folder_; }

 private:
  TSyncFolder* folder_ = nullptr;
};

}  // namespace vexil
