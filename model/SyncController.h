#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/LockedValue.h"
#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "foundation/ServiceSlot.h"
#include "foundation/SharedObject.h"
#include "foundation/ThreadMng.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"
#include "platform/MessageBus.h"

namespace vexil {

class TSyncHistory;
class TSyncProcess;
class TMyWeb;
class TDeleteQueueMan;
class TMoveQueueMan;
class IIconQueue;
class TAttribQueueMan;

// Says once in the log that nothing makes the object of that name.
void ReportMissingFactory(const char* name);

// A list's lock of one type for one scope.
template <class List>
class TListLock {
 public:
  TListLock(List& list, TLockType type, const char* who) : list_(list), type_(type), who_(who) {
    list_.RWLock(type_, who_);
  }
  ~TListLock() { list_.RWUnLock(type_, who_); }
  TListLock(const TListLock&) = delete;
  TListLock& operator=(const TListLock&) = delete;

 private:
  List& list_;
  TLockType type_;
  const char* who_;
};

// Where a path stands to the synced folders.
enum class TFolderIsAlreadySyncType : int {
  fasNone,     // not synced yet
  fasSelf,     // the root of a sync folder
  fasAsChild,  // a folder inside a sync folder
  fasAsParent  // it holds a sync folder
};

// The sync controller's list of sync folders; owns them (ClearItems frees
// them). Searches hold the list's read lock; loops over the folders hold a
// reference on each while they use it. Any thread calls; lookups log their
// failures and answer nil, false, 0 or fasNone. Lists and objects handed out
// belong to the caller.
class TSyncList : public TMyList<TSyncFolder> {
 public:
  ~TSyncList() override;

  // The last temporary id handed out; Load sets it below every stored id.
  std::atomic<std::int64_t> curLocalID{-2};
  // The next temporary id for an item or transfer the server does not know
  // yet: one atomic step down, so concurrent callers get distinct ids.
  std::int64_t getNextCurLocalID() { return curLocalID.fetch_sub(1) - 1; }

  // The last folder of that id whose status is not sfsDeleted, or nil; no
  // reference is taken, so only a caller that knows the folder stays may use it.
  TSyncFolder* GetSFolder(std::int64_t SFolder_id);
  // The same folder held by a counted reference taken under the list's lock,
  // so that it outlives the caller's use; empty when there is none.
  TSyncFolderRef GetSFolderRef(std::int64_t SFolder_id);
  // The last folder, not sfsDeleted, whose local root is `directory` or one
  // of its ancestors (by whole components, exactly: on this system case
  // tells folders apart); nil when none. No reference is taken.
  TSyncFolder* GetSFolder(const std::string& directory);
  // The same folder held by a counted reference taken under the list's lock.
  TSyncFolderRef GetSFolderRef(const std::string& directory);
  // The first folder of the list, held; empty when there is none.
  TSyncFolderRef FirstSFolderRef();

  // The loading, saving and checks of the list and the lookups of transfers
  // are free functions of sync/SyncList.h, the making of a sync folder of
  // sync/SyncListCreate.h, the periodic folder and history checks of
  // sync/SyncControllerWork.h; the lookups of a synced item, which read
  // only sync.db, of database/SyncListLookups.h.
};

// One list of TActiveTasks; every entry holds one reference of its object.
using TActiveList = TMyList<TSharedObject>;

// The items and transfers in work, one list per action: shtaNone the error
// list (TSTaskError), shtaAdded, shtaDeleted, shtaRenamedOld, shtaMoved and
// shtaRestored copies of the items (TSyncTask) in that operation,
// shtaUploaded and shtaDownloaded the transfers running (TDownloadTask, kept
// by the transfer engine). An entry is known by its item's (or transfer's)
// id and kind. Each list has its own lock; any thread calls. Every entry
// holds a reference, which the list gives back when the entry leaves it or
// the lists go.
class TActiveTasks {
 public:
  TActiveTasks() = default;
  ~TActiveTasks();
  TActiveTasks(const TActiveTasks&) = delete;
  TActiveTasks& operator=(const TActiveTasks&) = delete;

  TActiveList Restore, Rename, Delete, Move, Add;
  TActiveList Error;
  TActiveList DActive, UActive;
  std::atomic<int> DCount{0}, UCount{0};
  std::atomic<std::int64_t> USummSize{0}, DSummSize{0};
  TMyCriticalSection cs;                  // the sync transfer process's
  std::atomic<TDateTime> lastRestart{0};  // start of the last error restart

  // The list of that action; nil for an action without one.
  TActiveList* GetActionList(TSyncHistoryTaskAction Action);
  // The first entry of that id and kind, held for the caller (it stays
  // listed); a transfer gets fromActive. Nil when none.
  TOwnedRef<TSharedObject> GetTaskById(TSyncHistoryTaskAction Action, std::int64_t id, bool isFile);
  // Removes the last entry of that id and kind; its reference goes to the caller.
  TOwnedRef<TSharedObject> DeleteTaskById(TSyncHistoryTaskAction Action, std::int64_t id,
                                          bool isFile);
  // Lists `entry` under the action, taking over the caller's reference;
  // false (and the reference given back) for an action without a list.
  bool AddTask(TSyncHistoryTaskAction Action, TOwnedRef<TSharedObject> entry);
  // Empties every list and zeroes the transfer counters.
  void ClearLists();
  // Shows the errors added with a message whose text is new since the last
  // restart: one by its text, several by their count.
  void ShowErrorsInfo();

  // The restart of the items in error and the transfer counts are free
  // functions of sync/SyncControllerWork.h; the stop of the running
  // transfers is one of transfer/SyncProcessHost.h.
};

// The limiter of parallel folder analyses.
class TAnalyzeProcess {
 public:
  // Waits in 500 ms steps until fewer analyses than the user option
  // Sync.AnalyzeJobsCount run, then counts this one; waiters go one after the
  // other. TExitException once the program stops.
  void Enter();
  void Leave() { busyJobs.fetch_sub(1); }

  std::atomic<int> busyJobs{0};

 private:
  std::mutex cs;
};

// The summary notification's thread, made by the summary's own unit.
class ISyncSummaryThread {
 public:
  virtual ~ISyncSummaryThread() = default;
  virtual void ShowSummary() = 0;  // wakes it
  virtual void Stop() = 0;
};

// The history check's one thread as the controller and the thread share it:
// whether it exists, whether it waits for the next pass, and what the next
// pass reports to.
struct TCheckSiteHistorySlot {
  std::mutex lock;
  std::condition_variable resumed;
  bool exists = false;
  bool suspended = false;
  bool resume = false;
  bool runManually = false;
  WindowHandle sourceHandle = 0;
  std::function<void()> OnFinishedEvent;
};

// The reports of finished files and their one thread (TSyncFinishedThread)
// as the item operations and the thread share them: the file ids in the
// order reported, and whether the thread exists. Everything under `lock`.
struct TSyncFinishedSlot {
  std::mutex lock;
  std::condition_variable reported;
  std::deque<std::int64_t> FileIDList;
  bool exists = false;
};

// An object the controller makes on its first use, by the factory start-up
// installs; nil without one (said once in the log). The factory is the
// process's, one per kind of object, so it serves every controller made
// before or after start-up installs it. Any thread; concurrent first uses
// end with one object.
template <class T>
class TMadeOnFirstUse {
 public:
  using Factory = std::function<std::shared_ptr<T>()>;
  static void SetFactory(Factory factory) {
    const std::lock_guard guard(FactoryLock());
    FactoryOf() = std::move(factory);
  }
  std::shared_ptr<T> Get(const char* name) {
    const std::lock_guard guard(lock_);
    if (!object_ && !closed_) {
      const Factory factory = CurrentFactory();
      if (factory) object_ = factory();
    }
    if (!object_ && !reported_) {
      reported_ = true;
      ReportMissingFactory(name);
    }
    return object_;
  }
  // Lets the object go (its holders keep it until they are done); none is
  // made afterwards.
  void Free() {
    std::shared_ptr<T> object;
    const std::lock_guard guard(lock_);
    closed_ = true;
    object.swap(object_);
  }

 private:
  static std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
  }
  static Factory& FactoryOf() {
    static Factory factory;
    return factory;
  }
  static Factory CurrentFactory() {
    const std::lock_guard guard(FactoryLock());
    return FactoryOf();
  }

  std::mutex lock_;
  std::shared_ptr<T> object_;
  bool reported_ = false;
  bool closed_ = false;
};

// The sync controller: the folder list, the lists of work in progress, the
// engine's long-lived threads and the objects later parts install. Made at
// the main window's creation and freed at exit; its destructor first stops
// the threads it registered (cooperatively, waiting a bounded time; none is
// killed), then frees the rest.
class TSync {
 public:
  // While the controller exists, the file layer reaches every path below a
  // sync folder's root from that root without following links
  // (LocalDisk::SetRootOf).
  TSync();
  ~TSync();
  TSync(const TSync&) = delete;
  TSync& operator=(const TSync&) = delete;

  TSyncList List;
  // The name of the active sync root, which the windows' texts show; the
  // product's name until a root with a name is synchronized. A worker that
  // starts a root sets it while the main thread reads it.
  TLockedValue<std::string> activeRootName{std::string("Vexil")};
  // The sync engine's transfer process (made by the transfer engine); its
  // running threads hold it too, so it outlives them.
  std::shared_ptr<TSyncProcess> Process;
  // The sync history of this run; the sync engine makes it on first use
  // (SyncHistory(), sync/SyncHistory.h), so it lives as long as the controller.
  // Empty at start-up: made on its first use.
  TServiceSlot<TSyncHistory> History;
  // The sync root the main window shows (0: none); the status of its items
  // ends at it and refreshes the window instead.
  std::atomic<std::int64_t> currentDirID{0};
  TActiveTasks ActiveTasks;
  // The message about an exceeded limit was shown in this run.
  std::atomic<bool> limitExceededShown{false};
  // The threads the destructor stops.
  TThreadMng ActiveThreads;
  TAnalyzeProcess Analyze;
  // Server objects reserved for the sync-finished and the history calls;
  // whoever sets them gives them the deleter that releases them.
  std::shared_ptr<TMyWeb> FinishMyWeb, HistoryMyWeb;
  std::shared_ptr<ISyncSummaryThread> showSyncSummaryThread;
  const std::shared_ptr<TCheckSiteHistorySlot> CheckSiteHistoryThread =
      std::make_shared<TCheckSiteHistorySlot>();
  const std::shared_ptr<TSyncFinishedSlot> SyncFinishedThrd = std::make_shared<TSyncFinishedSlot>();
  TMadeOnFirstUse<TDeleteQueueMan> DeleteQueueMan;
  TMadeOnFirstUse<TMoveQueueMan> MoveQueueMan;
  TMadeOnFirstUse<IIconQueue> IconQueueMan;  // model/IconQueue.h
  TMadeOnFirstUse<TAttribQueueMan> AttribQueueMan;
  // Copies of paused transfers, by id, kind and action.
  TMyOwnedList<TDownloadTask> PausedTasks;
  std::mutex csPTasks;
  void AddToPausedTasks(const TDownloadTask& D);
  bool IsInPausedTasks(const TDownloadTask& D);
  bool RemoveFromPausedTasks(const TDownloadTask& D);

  // The active sync folder (the first of the list when none is set), nil
  // when there is none.
  TSyncFolder* GetActiveSFolder();
  // The same, held by a counted reference taken under the list's lock.
  TSyncFolderRef GetActiveSFolderRef();
  void SetActiveSFolder(TSyncFolder* folder);

  // Takes the folder out of the list and, when it is the active one, clears
  // that; the caller frees the folder. HandleFolderMissing of
  // sync/SyncControllerWork.h removes a missing sync root through it.
  void RemoveSFolder(TSyncFolder* folder);

 private:
  TSyncFolder* FindActive();
  TSyncFolder* FActiveSFolder = nullptr;
};

}  // namespace vexil
