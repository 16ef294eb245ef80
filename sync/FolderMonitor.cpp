/*
 * Turns file system changes below a sync folder into rows of the sync queue table, with two
 * threads per monitor. The watcher, TFolderMonitorThread, reads changes and pushes them in buffers
 * to its THandleMonitorEventsThread, which filters them, stores the remaining ones as tasks and
 * asks the host to start the queue. Table writes therefore do not hold up the reading. Each class
 * has its own FLock: the watcher's guards the folder pointer and the open watch, the handler's
 * guards the buffers. Clearing the folder pointer is the watcher's signal to end. A shared
 * registry of first attempts lets analyses wait until watching has begun or failed.
 */
#include "sync/FolderMonitor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "database/DB.h"
#include "foundation/DateTime.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/LocalDisk.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/MyProcFiles.h"
#include "foundation/MyProcPaths.h"
#include "model/SyncController.h"
#include "platform/Clock.h"
#include "sync/FolderMonitorHost.h"
#include "sync/LocalPaths.h"

namespace vexil {
namespace {

using A = TSyncHistoryTaskAction;

// One transaction covers this many reads; the queue starts after as many.
constexpr int kBatch = 100;

// The folders whose monitors are making their first attempt to watch, one
// entry per such monitor; analyses wait on `over` until theirs is gone.
struct TFirstWatches {
  std::mutex lock;
  std::condition_variable over;
  // A multiset, because two monitors of one folder can be pending together and each must remove
  // just its own entry. The pointers serve as keys and are not followed.
  std::multiset<const TSyncFolder*> pending;
};

TFirstWatches& FirstWatches() {
  static auto* watches = new TFirstWatches;  // outlives every monitor thread
  return *watches;
}
constexpr std::chrono::milliseconds kPausedCheck{1000};
constexpr std::chrono::milliseconds kSlice{50};

// Sets or resets the program's StartSQueueEvent, while the controller is there.
void SetStartSQueue(bool set) {
  if (const auto controller = gInterfaceController.Get()) {
    if (set) {
      controller->StartSQueueEvent().SetEvent();
    } else {
      controller->StartSQueueEvent().ResetEvent();
    }
  }
}

// Nothing (or no folder) is at the path: the root is gone, not unreadable.
bool IsMissing(const std::string& path) {
  struct stat info {};
  // Other errors, such as a denied permission, do not count as missing: the watch is then
  // attempted, and its failure is shown and retried instead of the folder being reported as gone.
  if (stat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
  return !S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The parent of a linked folder, whose queue takes the linked folder's rows.
TSyncFolderRef ParentOf(const TSyncFolder& folder) {
  if (folder.ParentID == 0) return {};
  TSync* sync = gSync.Get();
  return sync ? sync->List.GetSFolderRef(folder.ParentID) : TSyncFolderRef();
}

std::string WatchFailureText(const std::string& root, int code, const std::string& detail) {
  std::string text = "Local changes in \"" + root + "\" are not watched: ";
  // inotify_add_watch gives ENOSPC when the user's watch limit is used up, which has nothing to do
  // with disk space, so the system's own text would mislead.
  if (code == ENOSPC) {
    return text +
           "the system's limit of watched folders is reached; raise "
           "fs.inotify.max_user_watches";
  }
  return text + detail;
}

}  // namespace

// --- handler ---------------------------------------------------------------

THandleMonitorEventsThread::THandleMonitorEventsThread(TFolderMonitorThread& source)
    : sourceThread(source) {
  gThreadCount.HandleMonitorEvents.fetch_add(1);
}

THandleMonitorEventsThread::~THandleMonitorEventsThread() {
  Stop();
  TerminateAndWait();
  gThreadCount.HandleMonitorEvents.fetch_sub(1);
}

void THandleMonitorEventsThread::Push(std::vector<TDirectoryChange> Buf) {
  {
    // The lock covers just the append, so the watcher soon returns to reading.
    const std::lock_guard lock(FLock);
    Bufs.push_back(std::move(Buf));
  }
  FWake.notify_one();
}

void THandleMonitorEventsThread::Stop() {
  {
    const std::lock_guard lock(FLock);
    // Set under FLock: otherwise the flag could change between the handler's test of its wait
    // condition and its going to sleep, and the notification would be lost.
    Terminate();
  }
  FWake.notify_one();
}

bool THandleMonitorEventsThread::HasBuffers() {
  const std::lock_guard lock(FLock);
  return !Bufs.empty();
}

// StartSQueueEvent is set while the handler is idle and reset once it wakes. True means that a
// buffer is there, since the wait ends just for that or for termination.
bool THandleMonitorEventsThread::WaitForBuffers() {
  SetStartSQueue(true);
  std::unique_lock lock(FLock);
  FWake.wait(lock, [&] { return !Bufs.empty() || Terminated(); });
  SetStartSQueue(false);
  return !Terminated();
}

// Handles one buffer per turn. n counts the buffers since the handler was last idle, and
// inTransaction tells whether a transaction is open; both live here because a batch spans several
// calls of HandleBuffer.
void THandleMonitorEventsThread::Execute() {
  int n = 0;
  bool inTransaction = false;
  while (!Terminated()) {
    if (!HasBuffers()) {
      n = 0;
      if (!WaitForBuffers()) break;
    }
    TDesktop* desktop = gDesktop.Get();
    if (Terminated() || !desktop || desktop->stopProcess) break;
    // Held for one turn only, so an idle handler does not keep the folder alive. It is empty once
    // the watcher's Stop has run.
    const TSyncFolderRef watched = sourceThread.Folder();
    if (!watched.get()) break;
    const TSyncFolderRef parent = ParentOf(*watched.get());
    TSyncFolder& queueFolder = parent.get() ? *parent.get() : *watched.get();
    try {
      HandleBuffer(*watched.get(), queueFolder, n, inTransaction);
    } catch (...) {
      LogCaught("THandleMonitorEventsThread.Execute");
      // Ended here because the next turn may wait for a buffer without limit, and the transaction
      // would stay open all that time.
      if (inTransaction) GlobalDB()->EndTransaction(TTableList::tlSyncQueue);
      inTransaction = false;
      n = 0;
    }
  }
  if (inTransaction) {
    if (auto db = GlobalDB()) db->EndTransaction(TTableList::tlSyncQueue);
  }
  // WaitForBuffers leaves the event reset, so it is set again before the handler ends.
  SetStartSQueue(true);
}

// Handles the oldest buffer; the caller makes sure there is one. In a burst of 250 buffers the
// queue is started at the 100th, an open transaction is ended at the 100th and 200th, and after
// the 250th the last transaction is ended and the queue started once more. A burst of exactly 100
// starts it once.
void THandleMonitorEventsThread::HandleBuffer(TSyncFolder& watched, TSyncFolder& queueFolder,
                                              int& n, bool& inTransaction) {
  const auto host = FolderMonitorHost();
  bool rootChanged = false;
  {
    // csQueue is held for the whole buffer but FLock just to take it out, so the watcher can go on
    // pushing meanwhile.
    const std::lock_guard writing(queueFolder.csQueue);
    std::vector<TDirectoryChange> buffer;
    {
      const std::lock_guard lock(FLock);
      buffer = std::move(Bufs.front());
      Bufs.pop_front();
    }
    for (const TDirectoryChange& change : buffer) {
      if (Terminated()) throw TEmptyException();
      HandleChange(watched, change, rootChanged, inTransaction);
    }
  }
  // The flag gathers over the whole buffer, so the host is told at most once per buffer, after
  // csQueue is released.
  if (rootChanged) host->SetRootUpdated(watched);
  ++n;
  if (n == kBatch) {
    SetStartSQueue(true);
    host->StartQueue(queueFolder);
  }
  if (n % kBatch == 0 && inTransaction) {
    GlobalDB()->EndTransaction(TTableList::tlSyncQueue);
    inTransaction = false;
  }
  // With more buffers waiting, the transaction stays open for them.
  if (HasBuffers()) return;
  if (inTransaction) {
    GlobalDB()->EndTransaction(TTableList::tlSyncQueue);
    inTransaction = false;
  }
  // Every burst ends with a queue start, also one longer than a batch: the
  // rows after the batch's start would otherwise wait for another trigger.
  if (n != kBatch) host->StartQueue(queueFolder);
  n = 0;
}

// Builds one task from a change and stores it. The inner try confines a failure to its change, so
// the rest of the buffer is still handled. A path /data/a/b.txt gives the directory /data/a and
// the name b.txt.
void THandleMonitorEventsThread::HandleChange(TSyncFolder& watched, const TDirectoryChange& change,
                                              bool& rootChanged, bool& inTransaction) {
  const std::string path = TMyProc::ToPath(watched.PCFolder, change.Name);
  const TSyncHistoryTaskAction action = IgnoreActionOf(change.Action);
  if (watched.IgnoreEvents.Count() > 0 && watched.IgnoreEvents.DeleteEvent(path, action)) return;
  // After a deletion, or for the old name of a rename, the path no longer leads to the item, so
  // the link test is left out.
  if (action != A::shtaDeleted && action != A::shtaRenamedOld &&
      TLocalProc::IsLinkLeftLocal(path)) {
    return;
  }
  try {
    TSyncQueueTask task;
    task.Source = TSyncQueueSource::sqsLocal;
    const auto slash = path.rfind('/');
    task.Name = path.substr(slash + 1);
    task.Directory = path.substr(0, slash);
    task.isFile = IsRegularFile(path);
    // Neither a regular file nor a folder, for example when the item vanished before its change
    // was handled.
    task.Unknown = !task.isFile && !IsDirectory(path);
    task.Time = Now();
    task.isTempFile = TMyProc::CheckIfTempFile(task.Name, task.Directory);
    task.Action = task.FirstAction = action;
    const auto host = FolderMonitorHost();
    if (!Apply(watched, task, *host, rootChanged)) return;
    task.SFolderID = watched.ID;
    // The batch's transaction begins with its first row: the changes the
    // program makes itself (its downloads' files) are all passed over and
    // cost none.
    if (!inTransaction) {
      GlobalDB()->BeginTransaction("THandleMonitorEventsThread.Execute", TTableList::tlSyncQueue,
                                   TSQLBeginTransactionType::btImmediate);
      inTransaction = true;
    }
    GlobalDB()->AddItem(TTableList::tlSyncQueue, &task);
  } catch (...) {
    LogCaught("THandleMonitorEventsThread.Execute", "SQTask");
  }
}

// Decides whether a change becomes a row, and fills in what depends on its action. Temporary files
// are dropped when added, deleted or updated, but both halves of a rename are kept, so that a
// temporary file renamed to its lasting name is still noticed.
bool THandleMonitorEventsThread::Apply(TSyncFolder& watched, TSyncQueueTask& task,
                                       IFolderMonitorHost& host, bool& rootChanged) {
  const std::string path = task.Path();
  const auto hiddenTest = [&] {
    if (!task.Unknown) task.isHidden = TMyProc::IsFileHidden(path, task.isFile);
  };
  switch (task.Action) {
    case A::shtaAdded:
      if (task.isTempFile) return false;
      hiddenTest();
      rootChanged = true;
      if (!task.Unknown && !task.isHidden) {
        host.SetLoadingIcon(watched, path);
        gLostActions.Added.fetch_add(1);
      }
      return true;
    case A::shtaDeleted:
      // The item is gone, so the disk can no longer tell whether it was a file or a folder.
      task.Unknown = true;
      if (task.isTempFile) return false;
      rootChanged = true;
      gLostActions.Deleted.fetch_add(1);
      return true;
    case A::shtaUpdated:
      if (task.isTempFile) return false;
      hiddenTest();
      // An update of a folder itself does not mark the root as changed.
      if (task.isFile || task.Unknown) rootChanged = true;
      gLostActions.Updated.fetch_add(1);
      return true;
    case A::shtaRenamedOld:
      rootChanged = true;
      gLostActions.RenamedOld.fetch_add(1);
      return true;
    case A::shtaRenamedNew:
      if (!task.isTempFile) hiddenTest();
      rootChanged = true;
      if (!task.isTempFile && !task.isHidden) host.SetLoadingIcon(watched, path);
      gLostActions.RenamedNew.fetch_add(1);
      return true;
    default:
      return true;
  }
}

// --- watcher ---------------------------------------------------------------

TFolderMonitorThread::TFolderMonitorThread(TSyncFolder* FSFolder)
    : PSFolder(FSFolder), FFirstWatchOf(FSFolder) {
  if (FFirstWatchOf != nullptr) {
    TFirstWatches& watches = FirstWatches();
    const std::lock_guard lock(watches.lock);
    // Entered in the constructor, before the thread runs, so an analysis that starts right after
    // the monitor was made already finds it pending.
    watches.pending.insert(FFirstWatchOf);
  } else {
    FFirstAttemptOver = true;
  }
  gThreadCount.FolderMonitor.fetch_add(1);
  try {
    HandleMonitorEvents = std::make_unique<THandleMonitorEventsThread>(*this);
  } catch (...) {
    LogCaught("TFolderMonitorThread.Create");
  }
}

TFolderMonitorThread::~TFolderMonitorThread() {
  // The order matters: the watcher is waited for first because it pushes into the handler, and the
  // handler goes while this object still exists because it calls Folder().
  Stop();
  TerminateAndWait();
  FirstAttemptOver();  // never started, or stopped before its first watch
  HandleMonitorEvents.reset();
  gThreadCount.FolderMonitor.fetch_sub(1);
}

void TFolderMonitorThread::Start() {
  if (HandleMonitorEvents) HandleMonitorEvents->Start();
  TThread::Start();
}

void TFolderMonitorThread::Stop() {
  try {
    const std::lock_guard lock(FLock);
    // A null folder is what Stopped and CheckFolder take as the order to end. Wake is called under
    // the same lock that Watch needs to withdraw FWatch, so the watch cannot be destroyed during
    // the call.
    PSFolder = nullptr;
    if (FWatch) FWatch->Wake();
  } catch (...) {
    LogCaught("TFolderMonitorThread.Stop");
  }
}

TSyncFolderRef TFolderMonitorThread::Folder() {
  const std::lock_guard lock(FLock);
  // The reference is made under the lock, so Stop cannot clear the pointer halfway.
  return TSyncFolderRef(PSFolder);
}

void TFolderMonitorThread::FirstAttemptOver() {
  // Several paths call this, and the exchange lets the first one through; a second erase would
  // find no entry of this monitor.
  if (FFirstAttemptOver.exchange(true)) return;
  TFirstWatches& watches = FirstWatches();
  {
    const std::lock_guard lock(watches.lock);
    watches.pending.erase(watches.pending.find(FFirstWatchOf));
  }
  watches.over.notify_all();
}

bool WaitForFirstWatch(const TSyncFolder& folder, std::chrono::milliseconds bound) {
  TFirstWatches& watches = FirstWatches();
  std::unique_lock lock(watches.lock);
  // True at once for a folder with no pending entry, false when the bound runs out first. All
  // folders share the condition, so the test is repeated for each wake-up.
  return watches.over.wait_for(lock, bound, [&] { return !watches.pending.contains(&folder); });
}

bool TFolderMonitorThread::Watching() {
  const std::lock_guard lock(FLock);
  return FWatch != nullptr;
}

bool TFolderMonitorThread::Stopped() {
  const std::lock_guard lock(FLock);
  return PSFolder == nullptr || Terminated();
}

// Gives a held reference or throws when the monitor was stopped or the folder is deleted;
// ASyncMonitor turns TEmptyException into weEnded, so no retry follows.
TSyncFolderRef TFolderMonitorThread::CheckFolder() {
  TSyncFolderRef folder = Folder();
  if (!folder.get() || folder.get()->Status() == TSyncFolderStatus::sfsDeleted) {
    throw TEmptyException();
  }
  CheckExit(true, true);
  return folder;
}

bool TFolderMonitorThread::Pause(std::chrono::milliseconds d) {
  // Sleeps in slices of at most 50 ms, so a stop is noticed soon: 120 ms become 50, 50 and 20.
  for (std::chrono::milliseconds waited{0}; waited < d; waited += kSlice) {
    if (Stopped() || CheckExit(false, true)) return false;
    Clock().Sleep(std::min(kSlice, d - waited));
  }
  return !Stopped();
}

void TFolderMonitorThread::Execute() {
  auto retry = kFirstRetry;
  while (!Terminated()) {
    try {
      const TWatchEnd end = ASyncMonitor();
      FirstAttemptOver();
      if (end == TWatchEnd::weEnded) return;
    } catch (...) {
      FirstAttemptOver();
      LogCaught("TFolderMonitorThread.Execute");
    }
    // Makes the next successful Watch compare the tree, since changes went unread in the meantime.
    FWatchWasDown = true;
    if (!Pause(retry)) return;
    // The pause doubles after each failure until it reaches kLastRetry.
    retry = std::min(retry * 2, kLastRetry);
  }
}

TFolderMonitorThread::TWatchEnd TFolderMonitorThread::ASyncMonitor() {
  std::string root;
  try {
    {
      const TSyncFolderRef folder = CheckFolder();
      // The path is copied and the reference dropped with this block, so the folder is not held
      // during the pauses below.
      root = folder.get()->PCFolder;
    }
    while (FolderMonitorHost()->ApplicationPaused()) {
      if (!Pause(kPausedCheck)) return TWatchEnd::weEnded;
      CheckFolder();
    }
    if (IsMissing(root)) {
      // Released before the host is called, so an analysis waiting for the first watch is not held
      // up by that call.
      FirstAttemptOver();
      FolderMonitorHost()->FolderMissing(*CheckFolder().get());
      return TWatchEnd::weEnded;
    }
    if (const int fault = LocalDisk::Fault("watch", root)) {
      // Thrown as the same type a failed watch gives, so it takes the same way through Failed and
      // the retry.
      throw EDirectoryChanges(fault, "inotify_add_watch '" + root + "': " + std::strerror(fault));
    }
    TDirectoryChanges watch(root);
    Watch(watch);
    return TWatchEnd::weEnded;
  } catch (const EDirectoryChanges& e) {
    Failed(WatchFailureText(root, e.Code, e.what()));
    return TWatchEnd::weFailed;
  } catch (const TEmptyException&) {
    return TWatchEnd::weEnded;
  } catch (...) {
    LogCaught("TFolderMonitorThread.ASyncMonitor");
    return TWatchEnd::weFailed;
  }
}

void TFolderMonitorThread::Watch(TDirectoryChanges& watch) {
  // Publishes the watch in FWatch for Stop to wake, and withdraws it on each way out, exceptions
  // included, because the watch object ends with the caller's block.
  struct TOpen {
    TFolderMonitorThread& self;
    TOpen(TFolderMonitorThread& s, TDirectoryChanges& w) : self(s) {
      const std::lock_guard lock(self.FLock);
      self.FWatch = &w;
    }
    ~TOpen() {
      const std::lock_guard lock(self.FLock);
      self.FWatch = nullptr;
    }
  } open(*this, watch);
  FirstAttemptOver();  // every change from here on is read from the watch
  {
    const TSyncFolderRef folder = CheckFolder();
    folder.get()->NoteRootIdentity();
    Log().AddText(folder.get()->PCFolder + ": Scan started", "<no>");
    // An empty text takes back the error that Failed showed earlier.
    if (FShowsError) FolderMonitorHost()->ShowMonitorError(*folder.get(), "");
    FShowsError = false;
    // Made again after a failure: what changed meanwhile is found as after
    // an overflow, by comparing the tree, now that later changes are read.
    if (FWatchWasDown) FolderMonitorHost()->StartLocalAnalysis(*folder.get());
    FWatchWasDown = false;
  }
  for (;;) {
    std::vector<TDirectoryChange> changes;
    const auto result = watch.Read(changes);
    // The folder is held only between reads, so that it can go while idle.
    const TSyncFolderRef folder = CheckFolder();
    // Pushed before the result is examined, so changes read along with an overflow or the loss of
    // the root are still handled.
    if (!changes.empty() && HandleMonitorEvents) HandleMonitorEvents->Push(std::move(changes));
    if (result == TDirectoryChanges::TReadResult::rrOverflow) {
      Log().AddException("TFolderMonitorThread.ASyncMonitor",
                         TFolderMonitorException("Buffer overflow"));
      // The lost changes are found by comparing the tree again.
      FolderMonitorHost()->StartLocalAnalysis(*folder.get());
    } else if (result == TDirectoryChanges::TReadResult::rrRootGone) {
      FolderMonitorHost()->FolderMissing(*folder.get());
      return;
    }
  }
}

void TFolderMonitorThread::Failed(const std::string& text) {
  FirstAttemptOver();
  Log().AddException("TFolderMonitorThread.ASyncMonitor", TFolderMonitorException(text));
  const TSyncFolderRef folder = Folder();
  // After Stop there is no folder left to show the error on; the log entry above is made anyway.
  if (!folder.get()) return;
  FolderMonitorHost()->ShowMonitorError(*folder.get(), text);
  FShowsError = true;
}

void RegisterFolderMonitor(TInterfaceController& controller) {
  controller.FolderMonitors.Bind([](TSyncFolder* folder) -> std::shared_ptr<IFolderMonitor> {
    return std::make_shared<TFolderMonitorThread>(folder);
  });
}

}  // namespace vexil
