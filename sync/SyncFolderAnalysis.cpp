/*
 * Runs the analysis of one sync folder from its launch to its clean-up. Start picks the depth and
 * launches a TAnalyzeSFolderThread, whose Execute waits for its turn, compares the items in
 * AnalyzeItems under a concurrency slot and then, with the slot given back, lets Finish run the
 * linked folders and start the transfers and the queue. An exception in these steps leads to
 * RollBack if the folder is still held. The folder's status ties the threads together: a linked
 * folder's thread does not begin while its parent's status is sfsAnalyzing.
 */
#include "sync/SyncFolderAnalysis.h"

#include <chrono>
#include <memory>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalItem.h"
#include "foundation/Log.h"
#include "foundation/MyObjects.h"
#include "foundation/MyProcThreads.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "model/SyncQueueRow.h"
#include "serverapi/Account.h"
#include "serverapi/MyWeb.h"
#include "sync/AnalyzeSTaskThread.h"
#include "sync/CheckMD5.h"
#include "sync/FolderMonitor.h"
#include "sync/SyncActions.h"
#include "sync/SyncControllerWork.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncFolderTransfers.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncList.h"
#include "sync/SyncQueue.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncTaskAnalysis.h"
#include "sync/SyncTaskOperations.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"

namespace vexil {
namespace {

using FS = TSyncFolderStatus;
using SAT = TSyncAnalysisType;

// The longest an analysis waits for the folder's watch to be set up (one
// watch per folder of the tree; a large tree on a busy machine takes a while).
constexpr std::chrono::milliseconds kFirstWatchBound{30000};

WindowHandle MainHandle() {
  const auto controller = gInterfaceController.Get();
  return controller ? controller->MainHandle() : 0;
}

// The folder must still be a live object.
void RequireLive(const TSyncFolder* folder) {
  if (!CheckObject(folder)) throw TExitException();
}

void PostAnalysisState(const TSyncFolder& folder) {
  const auto id = static_cast<std::uint64_t>(folder.ID);
  // The 64-bit ID travels in two halves, the high one first: 4294967301 (2^32 + 5) is posted as 1
  // and 5, and the receiver has to join them again.
  InterfaceController()->PostMessage(MainHandle(), WM_UPDATE_ANALYSIS_STATUS, id >> 32,
                                     id & 0xFFFFFFFFu);
}

bool NeedsSync(TSyncTaskStatus status) {
  using S = TSyncTaskStatus;
  return status == S::stsNew || status == S::stsUpdated || status == S::stsConflicted;
}

// The last history event the server holds for a sync root: the history
// check later starts after the state this analysis sees.
std::int64_t HistoryLastId(const TSyncFolder& folder) {
  if (const std::shared_ptr<TMyWeb> web = Sync().HistoryMyWeb) {
    return web->getHistoryLastId(folder.ID);
  }
  return AcquireMyWeb()->getHistoryLastId(folder.ID);
}

// Leaves the concurrency limit and the parent's count however the main
// steps end.
class TAnalysisSlot {
 public:
  explicit TAnalysisSlot(TSyncFolderRef parent) : parent_(std::move(parent)) {
    // The count is raised only after Enter has returned, so a folder still waiting for its slot is
    // not counted in the parent. If Enter throws, the destructor does not run and there is nothing
    // to undo.
    Sync().Analyze.Enter();
    if (parent_.get() != nullptr) parent_.get()->SubAnalysis.fetch_add(1);
  }
  ~TAnalysisSlot() {
    if (parent_.get() != nullptr) parent_.get()->SubAnalysis.fetch_sub(1);
    // The controller is asked for through gSync because it may be gone by the time an analysis
    // ends.
    if (const auto sync = gSync.Get()) sync->Analyze.Leave();
  }
  TAnalysisSlot(const TAnalysisSlot&) = delete;
  TAnalysisSlot& operator=(const TAnalysisSlot&) = delete;

 private:
  TSyncFolderRef parent_;
};

}  // namespace

// ---- The analysis state ----

void SetStatus(TSyncFolderAnalysis& analysis, TAnalyzeFolderStatus Value) {
  if (!analysis.ChangeStatus(Value)) return;
  CatchAndLog("TSyncFolderAnalysis.SetStatus", 0, [&] {
    CheckExit(true, true);
    RequireLive(analysis.Parent);
    PostAnalysisState(*analysis.Parent);
    return 0;
  });
}

void SetDone(TSyncFolderAnalysis& analysis, int Value) {
  if (!analysis.ChangeDone(Value)) return;
  CatchAndLog("TSyncFolderAnalysis.SetDone", 0, [&] {
    CheckExit(true, true);
    RequireLive(analysis.Parent);
    PostAnalysisState(*analysis.Parent);
    return 0;
  });
}

std::string Start(TSyncFolderAnalysis& analysis, WindowHandle sourceHandle, bool alertIfNoSync,
                  bool wait, TSyncAnalysisType _AnalysisType) {
  TSyncFolder* const Parent = analysis.Parent;
  try {
    CheckExit(true, true);
    RequireLive(Parent);
    if (_AnalysisType != SAT::satNone) {
      // The thread takes its depth from this field when it reaches AnalyzeItems; it is not passed
      // to the constructor.
      analysis.AnalysisType = _AnalysisType;
    } else {
      const FS status = Parent->Status();
      // A deleted folder gets no thread, and the caller sees the same empty text as for a
      // successful start.
      if (status == FS::sfsDeleted) return "";
      // A folder whose first analysis has not succeeded yet, or an account marked for re-analysis,
      // needs both server and disk; otherwise the local side is enough.
      analysis.AnalysisType =
          status == FS::sfsNew || status == FS::sfsNewReanalize || Account().reAnalyze.load()
              ? SAT::satBoth
              : SAT::satLocal;
    }
    const bool topLevel = Parent->ParentID == 0;
    auto thread = std::make_unique<TAnalyzeSFolderThread>(TSyncFolderRef(Parent), sourceHandle,
                                                          alertIfNoSync);
    // Only the flag is captured, so the handler does not depend on the folder still being there
    // when the thread ends.
    thread->OnTerminate = [topLevel](TThread&) {
      CatchAndLog("TSyncFolderAnalysis.OnTerminate", 0, [&] {
        CheckExit(true, true);
        if (topLevel) {
          if (const auto host = SyncEngineHost()) host->OnCheckSiteHistoryFinished();
        }
        TCheckMD5Thread::TryStart();
        return 0;
      });
    };
    if (!wait) {
      // This must be set before Start: from then on the thread owns itself, which is why the
      // unique_ptr lets go of it. In the waiting case below, the unique_ptr keeps the thread and
      // frees it after WaitFor.
      thread->SetFreeOnTerminate(true);
      thread.release()->Start();
      return "";
    }
    thread->Start();
    WaitOutsideTransactions([&] { thread->WaitFor(); });
    return "";
  } catch (const std::exception& e) {
    LogCurrentException("TSyncFolderAnalysis.Start");
    return e.what();
  }
}

// ---- The scan rows ----

bool AddAsSTask(const TLocalItem& scanned, TSyncFolder* SFolder) {
  CatchAndLog("TLocalItem.AddAsSTask", 0, [&] {
    TOwnedRef<TSyncTask> item(new TSyncTask);
    item->name = scanned.name;
    item->directory = scanned.directory;
    item->isFile = scanned.isFile;
    item->size = scanned.size;
    item->dateLocal = scanned.date;
    item->md5 = scanned.md5;
    // A null folder is accepted: the item then keeps its default folder ID.
    if (SFolder != nullptr) item->SFolder_id = SFolder->ID;
    SetIcon(*item, TOverlayIconType::oitLoading, false, true);
    LocalChangeActions()->OnAddLocalSTask(SFolder, *item, true, false, true);
    return 0;
  });
  return true;
}

// ---- The analysis thread ----

TAnalyzeSFolderThread::TAnalyzeSFolderThread(TSyncFolderRef folder, WindowHandle sourceHandle,
                                             bool alertIfNoSync)
    : PSFolder(std::move(folder)), sourceHandle(sourceHandle), alertIfNoSync(alertIfNoSync) {}

void TAnalyzeSFolderThread::Execute() {
  TSyncFolder* folder = PSFolder.get();
  if (folder == nullptr) return;
  // Read here so that RollBack has a value if one of the waits throws, and read again once the
  // slot is held because the status may change during the waits.
  FS previous = folder->Status();
  try {
    CheckExit(true, true);
    Desktop().WaitIfPaused();
    WaitIfCheckHistory(*folder);
    // The monitor started with the folder watches before the tree is read.
    if (!WaitForFirstWatch(*folder, kFirstWatchBound)) {
      Log().AddText(folder->PCFolder + ": analysis starts before the folder is watched", "<no>");
    }
    TSyncFolderRef parent = GetParent(*folder);
    // Polled before a slot is taken, so a folder waiting for its parent does not use up one of the
    // places.
    while (parent.get() != nullptr && parent.get()->Status() == FS::sfsAnalyzing) {
      TMyProc::MySleep(500);
    }
    {
      // The slot must end before Finish, which waits for the linked folders' analyses, and each of
      // those needs a slot of its own. With a limit of one, keeping it would block both for good.
      const TAnalysisSlot slot(std::move(parent));
      previous = folder->Status();
      AnalyzeItems(*folder, PSFolder);
    }
    Finish(*folder);
  } catch (...) {
    // A missing local root may have taken the folder away.
    if (PSFolder.get() != nullptr) RollBack(*folder, previous);
    LogCurrentException("TAnalyzeSFolderThread.Execute");
  }
  // Lets go of the folder as soon as the work ends, not only when the thread object is destroyed.
  PSFolder = TSyncFolderRef();
}

void TAnalyzeSFolderThread::AnalyzeItems(TSyncFolder& folder, TSyncFolderRef& held) {
  folder.SetStatus(FS::sfsAnalyzing);
  // The check may release the reference in held and the folder with it, so after a true result
  // folder must not be touched. TEmptyException is the way out for every early stop here, and
  // Execute turns it into a roll-back.
  if (HandleFolderMissing(Sync(), held)) throw TEmptyException();
  const SAT type = folder.analysis.AnalysisType.load();
  if (type == SAT::satSite && SyncQueueOf(folder).TasksCount() > 0) throw TEmptyException();
  const bool topLevel = folder.ParentID == 0;
  if (topLevel && (type == SAT::satSite || type == SAT::satBoth)) {
    const std::int64_t lastId = HistoryLastId(folder);
    if (lastId == -1) throw TEmptyException();
    // Stored before the items are compared: if the last event is 120 and 121 arrives during the
    // comparison, the next history check still fetches 121. Read afterwards, the cursor could pass
    // a change this analysis never saw. A purely local analysis leaves the cursor alone for the
    // same reason.
    folder.siteSHId = lastId;
  }
  CheckExit(true, true);
  if (const TOwnedRef<TSyncTask> root = GetRoot(folder)) {
    if (!AnalyzeSubTasks(*root, type, sourceHandle, false)) throw TEmptyException();
  }
  if (topLevel && type != SAT::satLocal) CheckSharedWithMeFolder();
}

void TAnalyzeSFolderThread::Finish(TSyncFolder& folder) {
  CheckSTasksAnalyzing(folder);
  // The status has to leave sfsAnalyzing before the linked folders start below: their threads wait
  // for that while this one waits for them. A deletion that came in between is kept.
  if (folder.Status() != FS::sfsDeleted) folder.SetStatus(FS::sfsAnalyzed);
  folder.DeleteOnLocal = TSyncDeleteLocal::sdlAsk;
  Save(folder, false);
  for (const TSyncFolderRef& linked : GetSubSFolders(folder)) {
    if (linked.get() != nullptr && CheckObject(linked.get())) {
      // With wait set, the linked folders run one after another, each at the depth its own status
      // asks for.
      vexil::Start(linked.get()->analysis, MainHandle(), false, true, SAT::satNone);
    }
  }
  CheckExit(true, true);
  const bool automatic = UserOptions().Sync.AutomaticSync;
  if (automatic) StartDTasks(folder, false);
  if (const TOwnedRef<TSyncTask> root = GetRoot(folder)) {
    CheckIfDirSynced(*root, true);
    CheckExit(true, true);
    // The root is fetched again so that the decision rests on its status after CheckIfDirSynced.
    // The folder's status is read again too, since other threads may have changed it during the
    // steps above.
    const TOwnedRef<TSyncTask> now = GetRoot(folder);
    const FS status = folder.Status();
    if (automatic && now && status != FS::sfsAnalyzing && status != FS::sfsDeleted &&
        status != FS::sfsMoving && !folder.startSyncActive && NeedsSync(now->Status)) {
      StartSync(*now, true);
    }
    // The queue is started even when automatic sync is off.
    StartQueue(folder);
  }
  CheckExit(true, true);
  if (folder.ParentID == 0) {
    UpdateShellItemsInOpenFolder(folder);
  }
}

void TAnalyzeSFolderThread::RollBack(TSyncFolder& folder, TSyncFolderStatus previous) {
  CatchAndLog("TAnalyzeSFolderThread.Execute", 0, [&] {
    if (folder.Status() == FS::sfsDeleted) return 0;
    // A folder that was analyzed before becomes sfsError, and its next default analysis is local
    // unless the account asks for more. A new one stays new, or becomes sfsNewReanalize while
    // reAnalyze is set, so Start picks satBoth for it again.
    if (previous != FS::sfsNew && previous != FS::sfsNewReanalize) {
      folder.SetStatus(FS::sfsError);
    } else if (Account().reAnalyze.load()) {
      folder.SetStatus(FS::sfsNewReanalize);
    } else {
      folder.SetStatus(previous);
    }
    Save(folder, false);
    return 0;
  });
}

void TAnalyzeSFolderThread::CheckSharedWithMeFolder() {
  try {
    CheckExit(true, true);
    const auto invites = AcquireMyWeb()->getSharedDirsByInvitedEmail();
    if (!invites) return;
    std::optional<bool> sharedWithMeExists;
    for (auto it = invites->rbegin(); it != invites->rend(); ++it) {
      CheckExit(true, true);
      if (it->Status == eSharedEntityInviteStatus::seisWaiting) {
        AcceptInvite(*it);
      } else if (it->Status == eSharedEntityInviteStatus::seisAccepted) {
        if (!sharedWithMeExists) {
          // Looked up once, at the first accepted invitation, and reused for the rest; if the
          // folder is not there, accepted invitations are passed over in this run.
          sharedWithMeExists = static_cast<bool>(GetSharedWithMeSTask(Sync().List));
        }
        if (*sharedWithMeExists) {
          AddSiteSharedWithMeFolderOnLocal(it->EntityID);
        }
      }
    }
  } catch (...) {
    LogCurrentException("TAnalyzeSFolderThread.CheckSharedWithMeFolder");
    // Raised again so that a failure here also fails the analysis that called it.
    throw;
  }
}

// ---- Start-up ----

void StartFolderAnalysis(TSyncFolder& folder) {
  // The returned text can be dropped because Start has already logged the failure.
  Start(folder.analysis, MainHandle(), false, false, SAT::satNone);
}

}  // namespace vexil
