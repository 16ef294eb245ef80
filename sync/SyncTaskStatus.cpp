// The status rules of a synced item and their way up the folder tree: a
// folder is updated while any of its synchronized children is not in sync,
// and synced otherwise. Each step reads the parent's row afresh.
#include <functional>

#include "database/DB.h"
#include "database/ItemTransaction.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "sync/ShownFolder.h"

namespace vexil {
namespace {

using P = TSyncTaskParam;
using S = TSyncTaskStatus;

// The icon-refresh flag handed to a parent: the old desktops change the
// parents' overlays without asking the shell for an immediate refresh.
bool ParentFlag(bool flag) {
  const TOSVersion os = Desktop().OSType;
  return flag && os != TOSVersion::vwW2K && os != TOSVersion::vwXP && os != TOSVersion::vw2003;
}

void WithParent(const TSyncTask& item, const std::function<void(TSyncTask&)>& step) {
  if (const TOwnedRef<TSyncTask> parent = item.GetParent()) step(*parent);
}

}  // namespace

bool IsShownFolder(const TSyncTask& item) {
  return !item.isFile && item.id != 0 && item.id == Sync().currentDirID.load();
}

void RefreshShownFolder(const char* testEvent) {
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(controller->MainHandle(), WM_UPDATE_SFOLDER_STATUS, 0, 0);
  }
  if (testEvent != nullptr) Desktop().SendTestEvent(testEvent);
}

std::unique_ptr<TSyncTaskList> Children(const TSyncTask& item) {
  auto children = item.GetSubTasks(false);
  if (!children) throw TSyncException(TranslatedText("Errors", "getFolderContent"));
  return children;
}

void TSyncTask::SetUpdated(bool addToUpdate, bool toUpdateIcon) {
  ItemOperation("TSyncTask.SetUpdated", 0, [&] {
    if (stopType != TSyncStopType::sstNone || Status == S::stsUpdated) return 0;
    Status = S::stsUpdated;
    Save({P::stpStatus});
    if (addToUpdate) SetIcon(TOverlayIconType::oitLoading, false, toUpdateIcon);
    if (IsShownFolder(*this)) {
      RefreshShownFolder("STATUS_SYNC_START");
      return 0;
    }
    WithParent(*this, [&](TSyncTask& parent) {
      if (parent.Status != S::stsUpdated) parent.SetUpdated(addToUpdate, ParentFlag(toUpdateIcon));
    });
    return 0;
  });
}

void TSyncTask::SetAnalyzing() {
  ItemOperation("TSyncTask.SetAnalyzing", 0, [&] {
    const S old = Status;
    Status = S::stsAnalyzing;
    Save({P::stpStatus});
    if (old == S::stsUpdated) return 0;
    SetIcon(TOverlayIconType::oitLoading, false, true);
    WithParent(*this, [](TSyncTask& parent) { parent.SetUpdated(true, ParentFlag(true)); });
    return 0;
  });
}

void TSyncTask::SetParentUpdated(bool addToUpdate) {
  ItemOperation("TSyncTask.SetParentUpdated", 0, [&] {
    WithParent(*this, [&](TSyncTask& parent) { parent.SetUpdated(addToUpdate, ParentFlag(true)); });
    return 0;
  });
}

void TSyncTask::SetSynced(bool toUpdateIcon) {
  ItemOperation("TSyncTask.SetSynced", 0, [&] {
    {
      const TScopedLock locked(cs, TLockType::ltLockForWrite);
      Status = S::stsSynced;
      Action = TSyncTaskAction::staNone;
      SetErrorType(TSyncErrorType::setNone);
      retry = 0;
      DTask_id = 0;
      Save({P::stpStatus, P::stpDTaskId, P::stpRetry, P::stpErrorText, P::stpAction});
      RemoveIcon(TOverlayIconType::oitLoading, toUpdateIcon);
    }
    if (IsShownFolder(*this)) {
      RefreshShownFolder("STATUS_SYNC_FINISH");
    } else {
      CheckIfParentSynced(ParentFlag(toUpdateIcon));
    }
    return 0;
  });
}

void TSyncTask::CheckIfDirSynced(bool updateIcon) {
  ItemOperation("TSyncTask.CheckIfDirSynced", 0, [&] {
    if (stopType != TSyncStopType::sstNone) return 0;
    const TSyncFolderRef folder = GetSFolder();
    if (folder.get() == nullptr) return 0;
    const TSTSSet unsynced{S::stsNew, S::stsUpdated, S::stsConflicted, S::stsError,
                           S::stsAnalyzing};
    const auto pending =
        GlobalDB()->GetSTasksEx(folder.get()->ID, 1, {P::stpParentId, P::stpStatus, P::stpStopType},
                                id, unsynced, false, TSyncStopType::sstNone, 0);
    if (!pending) return 0;
    if (pending->Count() > 0) {
      SetUpdated(updateIcon, true);
    } else {
      SetSynced(updateIcon);
    }
    return 0;
  });
}

void TSyncTask::CheckIfParentSynced(bool updateIcon) {
  ItemOperation("TSyncTask.CheckIfParentSynced", 0, [&] {
    (void)updateIcon;  // a parent re-checks itself with its overlay refreshed, whatever is asked
    WithParent(*this, [](TSyncTask& parent) {
      if (parent.Status != S::stsSynced) parent.CheckIfDirSynced(true);
    });
    return 0;
  });
}

void TSyncTask::resetUpdate(bool toUpdateIcon) {
  ItemOperation("TSyncTask.resetUpdate", 0, [&] {
    RemoveIcon(TOverlayIconType::oitLoading, toUpdateIcon);
    CheckIfParentSynced(toUpdateIcon);
    return 0;
  });
}

void TSyncTask::SetDeleted() {
  ItemOperation("TSyncTask.SetDeleted", 0, [&] {
    TItemTransaction transaction("TSyncTask.SetDeleted");
    {
      const TScopedLock locked(cs, TLockType::ltLockForWrite);
      DeleteDTask();
      if (stopType == TSyncStopType::sstNone) {
        RemoveIcon(TOverlayIconType::oitLoading, true);
      } else if (stopType == TSyncStopType::sstManually) {
        RemoveIcon(TOverlayIconType::oitDisabled, true);
      }
      // An item stopped by errors also leaves the error list, which the
      // item's error handling keeps.
      Status = S::stsDeleted;
      Save({P::stpStatus});
    }
    if (!isFile) {
      if (!DeleteSubTasks()) throw TSyncException(TranslatedText("Errors", "getFolderContent"));
      if (IsShownFolder(*this)) RefreshShownFolder(nullptr);
    }
    CheckIfParentSynced(true);
    transaction.Commit();
    return 0;
  });
}

bool TSyncTask::DeleteSubTasks() {
  return ItemOperation("TSyncTask.DeleteSubTasks", false, [&] {
    if (isFile) return false;
    TItemTransaction transaction("TSyncTask.DeleteSubTasks");
    const auto children = Children(*this);
    for (int i = children->Count() - 1; i >= 0; --i) children->GetItems(i)->SetDeleted();
    transaction.Commit();
    return true;
  });
}

void TSyncTask::SetNewOnSite(bool Value) {
  ItemOperation("TSyncTask.SetNewOnSite", 0, [&] {
    if (!Value || NewOnSite()) return 0;
    TItemTransaction transaction("TSyncTask.SetNewOnSite");
    Status = S::stsNew;
    Action = TSyncTaskAction::staDownload;
    Save({P::stpStatus, P::stpAction});
    DeleteDTask();
    if (!isFile) {
      const auto children = Children(*this);
      for (int i = 0; i < children->Count(); ++i) children->GetItems(i)->SetNewOnSite(true);
    }
    transaction.Commit();
    return 0;
  });
}

void TSyncTask::SetNewOnLocal(bool Value) {
  ItemOperation("TSyncTask.SetNewOnLocal", 0, [&] {
    if (!Value || NewOnLocal()) return 0;
    TItemTransaction transaction("TSyncTask.SetNewOnLocal");
    Status = S::stsNew;
    Action = TSyncTaskAction::staUpload;
    Save({P::stpStatus, P::stpAction});
    transaction.Commit();
    return 0;
  });
}

}  // namespace vexil
