// The end of a sync folder's synchronization: out of the shell, the folder
// list and the database, while the local files stay where they are and the
// server is not told.
#include "sync/SyncFolderBreak.h"

#include <memory>
#include <mutex>
#include <vector>

#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Format.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/ShellIcon.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/SyncQueueRow.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderPath.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncFolderTransfers.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncQueue.h"

namespace vexil {
namespace {

void LeaveOverlay(TSyncFolder& folder) {
  if (gDesktop.Get() == nullptr) return;
  const std::shared_ptr<IOverlayIcon> overlay = ShellOverlay();
  if (overlay) overlay->RemoveFolder(folder.PCFolder);
  if (folder.ParentID != 0) return;
  Desktop().SetLinked(false);
  if (overlay) overlay->SetActive(false);
  Sync().SetActiveSFolder(nullptr);
}

// The folder's rows go; a failure here must not keep the folder in the
// list or in the shell, so it is dropped.
void ClearRows(TSyncFolder& folder) {
  try {
    const std::lock_guard items(folder.csSTasks);
    folder.SetStatus(TSyncFolderStatus::sfsDeleted);
    SyncQueueOf(folder).ClearTasks(folder.ID);
    ClearDTasks(folder);
    ClearSTasks(folder, true);
  } catch (...) {
  }
}

void LeaveList(TSyncFolder& folder) {
  TSyncList& list = Sync().List;
  list.Lock();
  list.Remove(&folder);
  list.UnLock();
}

// Breaks the linked folders of a sync root and frees them once every lock
// is given back (the destructor waits for other holders, which may wait for
// the list's lock themselves).
void BreakLinkedFolders(const TSyncFolder& root) {
  std::vector<TSyncFolder*> broken;
  {
    TSyncList& list = Sync().List;
    const TListLock<TSyncList> reading(list, TLockType::ltLockForRead, "BreakSynchronization");
    for (int i = list.Count() - 1; i >= 0; --i) {
      TSyncFolder* folder = list.GetItems(i);
      if (folder == nullptr) continue;
      const TSyncFolderRef held(folder);
      if (folder->ParentID != root.ID) continue;
      BreakSynchronization(*folder, false);
      broken.push_back(folder);
    }
  }
  for (TSyncFolder* folder : broken) delete folder;
}

// The freeing of one broken folder, once its holders gave it back.
class TFreeSFolderThread : public TThread {
 public:
  explicit TFreeSFolderThread(TSyncFolder* folder) : folder_(folder) {}

 protected:
  void Execute() override { SafeFreeAndNil(folder_); }

 private:
  TSyncFolder* folder_;
  TThreadCounter counter_{&TThreadCount::FreeAndNil};
};

}  // namespace

bool CheckMissing(TSyncFolder& folder, bool& owner) {
  // One finder at a time, so that only one sees the folder listed before.
  static std::mutex checking;
  const std::lock_guard lock(checking);
  TSyncList& list = Sync().List;
  owner = list.GetSFolder(folder.ID) == &folder;
  const bool exists = CheckExist(folder);
  owner = owner && !exists;
  return exists;
}

void FreeBrokenSFolder(TSyncFolder* folder) {
  try {
    if (folder == nullptr || folder->Status() != TSyncFolderStatus::sfsDeleted) return;
    if (Sync().List.GetSFolder(folder->ID) == folder) return;
    auto thread = std::make_unique<TFreeSFolderThread>(folder);
    thread->SetFreeOnTerminate(true);
    thread.release()->Start();
  } catch (...) {
    LogCaught("FreeBrokenSFolder");
  }
}

void BreakSynchronization(TSyncFolder& folder, bool showBalloon) {
  try {
    const bool root = folder.ParentID == 0;
    LeaveOverlay(folder);
    ClearRows(folder);
    UnEmbed(folder);
    LeaveList(folder);
    Save(folder, false);
    if (showBalloon || root) {
      TMyProc::ShowBalloonHint(
          Format(TranslatedText("SyncTranslation", "syncfoldercancelled"), {folder.Name}), htInfo,
          false);
      AddAsSHTask(folder, TSyncHistoryTaskAction::shtaCanceled);
    }
    if (root) BreakLinkedFolders(folder);
  } catch (...) {
    LogCaught("TSyncFolder.BreakSynchronization");
  }
}

bool BreakSynchronization(TSyncFolder& folder, std::function<void(TThread&)> FOnTerminate) {
  try {
    auto thread = std::make_unique<TBreakSynchronizationThread>(&folder);
    thread->OnTerminate = std::move(FOnTerminate);
    thread->SetFreeOnTerminate(true);
    thread.release()->Start();
    return true;
  } catch (...) {
    LogCaught("TSyncFolder.BreakSynchronization2");
    return false;
  }
}

TBreakSynchronizationThread::TBreakSynchronizationThread(TSyncFolder* folder) : SFolder(folder) {}

void TBreakSynchronizationThread::Execute() {
  try {
    BreakSynchronization(*SFolder, true);
  } catch (...) {
    LogCaught("TBreakSynchronizationThread.Execute");
    resultText = FailureText();
  }
  SafeFreeAndNil(SFolder);
}

}  // namespace vexil
