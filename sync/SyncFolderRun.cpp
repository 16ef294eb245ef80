// Running a sync folder: pause and resume, the queue start, the history-check
// wait, the folder's relatives and the start of its synchronization.
#include "sync/SyncFolderRun.h"

#include <mutex>
#include <set>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcShell.h"
#include "foundation/Log.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/SyncController.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncList.h"
#include "sync/SyncQueueThread.h"

namespace vexil {

namespace detail {

// The set lasts as long as the process and is shared by callers on any thread, so a name is logged
// at its first failure and later calls stop at the failed insert. The lock covers the set alone
// and is gone before the log is written.
void ReportEmptyWork(const char* name) {
  static std::mutex lock;
  static std::set<std::string> reported;
  {
    const std::lock_guard guard(lock);
    if (!reported.insert(name).second) return;
  }
  if (TLog* log = gLog.Get()) {
    log->AddText(std::string("Sync folder work '") + name + "' is not set", "TSyncFolder");
  }
}

}  // namespace detail

namespace {

// Without a host the program did not crash and holds no previous folder.
bool StartedAfterCrash() {
  const auto host = SyncEngineHost();
  return host && host->StartedAfterCrash();
}
bool UsingOldFolderPath() {
  const auto host = SyncEngineHost();
  return host && host->UsingOldFolderPath();
}

// The notice of a folder that has just been synchronized for the first time.
void AnnounceNewFolder(TSyncFolder& folder, TSyncFolder* parent) {
  if (folder.ParentID != 0) {
    // The parent's analysis of both sides shows the linked folder itself.
    const bool parentAnalyzesBoth =
        parent != nullptr && parent->Status() == TSyncFolderStatus::sfsAnalyzing &&
        parent->analysis.AnalysisType.load() == TSyncAnalysisType::satBoth;
    if (!parentAnalyzesBoth) {
      TMyProc::ShowBalloonHint(
          Format(TranslatedText("SyncTranslation", "folderIsLinked"), {folder.Name}), htInfo,
          false);
    }
    return;
  }
  // With the previous folder still in use the root is not new to the user, so no joined notice
  // appears.
  if (UsingOldFolderPath()) return;
  TMyProc::ShowBalloonHint(
      Format(TranslatedText("SyncTranslation", "youarenowjoined"), {"Vexil", folder.Name}), htInfo,
      false);
}

}  // namespace

// The answer is true even after a failure, which is only logged. A step that raises skips those
// after it: an exception out of Embed leaves the monitor and the analysis unstarted.
bool Synchronize(TSyncFolder& folder, WindowHandle sourceHandle, bool newlyCreated,
                 bool analyzeSubSFolder, bool Reanalyse) {
  try {
    const bool root = folder.ParentID == 0;
    if (root) {
      Sync().SetActiveSFolder(&folder);
      // An unnamed root leaves the previous activeRootName in place.
      if (!folder.Name.empty()) Sync().activeRootName = folder.Name;
    }
    Embed(folder, newlyCreated, false);
    // A Reanalyse run leaves the monitor as it is.
    if (!Reanalyse) folder.StartMonitor();
    if (const auto controller = gInterfaceController.Get()) {
      controller->PostMessage(sourceHandle, WM_PROCESSING_STATUS, 0, 0);
    }
    // The reference holds the parent to the end of the block, so the plain pointer handed to
    // AnnounceNewFolder stays valid.
    const TSyncFolderRef parent = GetParent(folder);
    const bool parentAnalyzed =
        parent.get() != nullptr && parent.get()->Status() == TSyncFolderStatus::sfsAnalyzed;
    // A root is analysed on each call. A linked folder gets its own analysis only on request and
    // once its parent stands at sfsAnalyzed; with the parent still at sfsAnalyzing nothing starts
    // here.
    if (root || (analyzeSubSFolder && parentAnalyzed)) {
      StartFolderAnalysis(folder);
    }
    if (newlyCreated) {
      AnnounceNewFolder(folder, parent.get());
      AddAsSHTask(folder, TSyncHistoryTaskAction::shtaLinked);
    } else if (root && !Reanalyse && UserOptions().General.OpenFolderOnStartup &&
               !StartedAfterCrash()) {
      TLocalProc::BrowseFolder(folder.PCFolder, true, false);
    }
  } catch (...) {
    LogCaught("SFolder.Synchronize");
  }
  return true;
}

// ChangePaused decides whether there is anything to do, so a repeated pause or resume neither
// stops nor starts the monitor a second time.
void SetPaused(TSyncFolder& folder, bool Value) {
  try {
    if (!folder.ChangePaused(Value)) return;
    if (Value) {
      folder.StopMonitor();
    } else {
      // The monitor goes first, so that changes made while the analysis runs fall within its
      // watch.
      folder.StartMonitor();
      StartFolderAnalysis(folder);
    }
  } catch (...) {
    LogCaught("TSyncFolder.SetPaused");
  }
}

// The queue belongs to the root: a linked folder passes the call up, and does nothing when its
// parent is gone.
void StartQueue(TSyncFolder& folder) {
  try {
    if (folder.ParentID != 0) {
      const TSyncFolderRef parent = GetParent(folder);
      if (parent.get() != nullptr) StartQueue(*parent.get());
      return;
    }
    // Asked before the test: a pass that ends meanwhile sees it (QueuePassEnded).
    folder.QueueStartAsked = true;
    // Trying instead of waiting keeps the caller from blocking. This return and the next one leave
    // QueueStartAsked set, so the request outlives the call.
    const std::unique_lock queue(folder.csQueue, std::try_to_lock);
    if (!queue.owns_lock()) return;
    if (folder.QueueInProcess.load() || !folder.IsActive()) return;
    // Cleared only when this call starts the pass itself; otherwise the end of that pass would
    // start another one for a request already met.
    folder.QueueStartAsked = false;
    TSyncQueueThread::Run(folder);
  } catch (...) {
    LogCaught("TSyncFolder.StartQueue");
  }
}

void QueuePassEnded(TSyncFolder& folder) {
  // Cleared before the request is read. In the other order, a StartQueue between the two steps
  // would still see a pass running and return, and its request would wait with no pass left to
  // pick it up.
  folder.QueueInProcess = false;
  // The rows the monitor wrote during the pass may be the last change of the
  // row the pass stopped at (a file still being written): nothing else would
  // start the queue for them.
  if (folder.QueueStartAsked.exchange(false)) StartQueue(folder);
}

// The flag is polled, so the end is noticed late by up to one step: a check that takes 1200 ms
// lets the caller go on after about 1500 ms.
void WaitIfCheckHistory(TSyncFolder& folder) {
  if (folder.ParentID != 0) {
    const TSyncFolderRef parent = GetParent(folder);
    if (parent.get() != nullptr) WaitIfCheckHistory(*parent.get());
    return;
  }
  while (folder.CheckHistoryInProcess.load()) TMyProc::MySleep(500);
}

// Without a sync controller the answer is the same empty reference as for a root, so callers test
// the reference and not the reason.
TSyncFolderRef GetParent(const TSyncFolder& folder) {
  return CatchAndLog("TSyncFolder.GetParent", TSyncFolderRef(), [&] {
    if (folder.ParentID == 0) return TSyncFolderRef();
    TSync* sync = gSync.Get();
    return sync != nullptr ? sync->List.GetSFolderRef(folder.ParentID) : TSyncFolderRef();
  });
}

// Takes direct children only: for ID 5 the folders whose ParentID is 5, not the ones linked below
// those.
std::vector<TSyncFolderRef> GetSubSFolders(const TSyncFolder& folder) {
  return CatchAndLog("TSyncFolder.GetSubSFolders", std::vector<TSyncFolderRef>(), [&] {
    std::vector<TSyncFolderRef> found;
    TSync* sync = gSync.Get();
    if (sync == nullptr) return found;
    TMyList<TSyncFolder>& list = sync->List;
    // Each reference is made under the read lock, while the folder is still in the list. The lock
    // has no scope guard here, so both the normal and the raising path must release it.
    list.RWLock(TLockType::ltLockForRead, "TSyncFolder.GetSubSFolders");
    try {
      for (int i = 0; i < list.Count(); ++i) {
        TSyncFolder* other = list.GetItems(i);
        if (other->ParentID == folder.ID && other->Status() != TSyncFolderStatus::sfsDeleted) {
          found.emplace_back(other);
        }
      }
    } catch (...) {
      list.RWUnLock(TLockType::ltLockForRead);
      throw;
    }
    list.RWUnLock(TLockType::ltLockForRead);
    return found;
  });
}

bool Save(TSyncFolder& folder, bool toAdd) {
  try {
    CheckExit(true, true);
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    // A deleted folder loses its row whatever toAdd says.
    if (folder.Status() == TSyncFolderStatus::sfsDeleted) {
      db->DeleteSFolder(folder.ID);
      return true;
    }
    return toAdd ? db->AddSFolder(folder) : db->UpdateSFolder(folder);
  } catch (...) {
    LogCaught("TSyncFolder.Save");
    return false;
  }
}

// The reason names the other folder's role: fasAsChild means this one lies below a synced folder,
// so the text is parentFolderSync.
std::string AlreadySyncMessage(TFolderIsAlreadySyncType found, const std::string& name) {
  using F = TFolderIsAlreadySyncType;
  const char* reason = found == F::fasSelf       ? "alreadySync"
                       : found == F::fasAsChild  ? "parentFolderSync"
                       : found == F::fasAsParent ? "subFolderSync"
                                                 : nullptr;
  if (reason == nullptr) return "Unknown type";
  return TranslatedText("Errors", "Synchronize") + " '" + name + "' " +
         TranslatedText("Errors", reason);
}

// Calls the overload that takes list, path and ID, not itself. Nothing is caught here: the
// exception is the answer and reaches the caller.
void CheckIfAlreadySync(TSyncFolder& folder) {
  const TFolderIsAlreadySyncType found =
      CheckIfAlreadySync(Sync().List, folder.PCFolder, folder.ID);
  if (found == TFolderIsAlreadySyncType::fasNone) return;
  throw TSyncException(AlreadySyncMessage(found, folder.Name));
}

std::int64_t GetRootSTaskID() {
  TSync* sync = gSync.Get();
  if (sync == nullptr) return 0;
  const TSyncFolderRef first = sync->List.FirstSFolderRef();
  if (first.get() == nullptr) return 0;
  const TOwnedRef<TSyncTask> root = GetRoot(*first.get());
  return root ? root->id : 0;
}

}  // namespace vexil
