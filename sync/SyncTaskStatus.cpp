// The status rules of a synced item and their way up the folder tree: a
// folder is updated while any of its synchronized children is not in sync,
// and synced otherwise. Each step reads the parent's row afresh.
#include "sync/SyncTaskStatus.h"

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
#include "sync/SyncTaskRelations.h"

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

// The parent is owned only while the step runs, so a step must not keep the reference. Without a
// parent the step is skipped, which ends each climb at the top of the tree.
void WithParent(const TSyncTask& item, const std::function<void(TSyncTask&)>& step) {
  if (const TOwnedRef<TSyncTask> parent = GetParent(item)) step(*parent);
}

}  // namespace

// The id 0 is excluded so that a folder without an id does not match when currentDirID is 0 as
// well.
bool IsShownFolder(const TSyncTask& item) {
  return !item.isFile && item.id != 0 && item.id == Sync().currentDirID.load();
}

void RefreshShownFolder(const char* testEvent) {
  if (const auto controller = gInterfaceController.Get()) {
    // The message is posted, not sent, so the calling engine thread does not wait for the window
    // to handle it.
    controller->PostMessage(controller->MainHandle(), WM_UPDATE_SFOLDER_STATUS, 0, 0);
  }
  if (testEvent != nullptr) Desktop().SendTestEvent(testEvent);
}

std::unique_ptr<TSyncTaskList> Children(const TSyncTask& item) {
  auto children = GetSubTasks(item, false);
  // An unreadable list raises instead of passing for an empty folder. In DeleteSubTasks and
  // SetNewOnSite this leaves the transaction uncommitted, so a folder is not changed without its
  // children.
  if (!children) throw TSyncException(TranslatedText("Errors", "getFolderContent"));
  return children;
}

void SetUpdated(TSyncTask& item, bool addToUpdate, bool toUpdateIcon) {
  ItemOperation("TSyncTask.SetUpdated", 0, [&] {
    // An item already updated ends the climb, on the understanding that its ancestors were marked
    // when it was. Ten changed files in one folder thus walk up the tree once, not ten times.
    if (item.stopType != TSyncStopType::sstNone || item.Status == S::stsUpdated) return 0;
    item.Status = S::stsUpdated;
    item.Save({P::stpStatus});
    if (addToUpdate) SetIcon(item, TOverlayIconType::oitLoading, false, toUpdateIcon);
    // The climb also ends at the folder currently shown: it gets a refresh message, and its
    // parents are not marked from here.
    if (IsShownFolder(item)) {
      RefreshShownFolder("STATUS_SYNC_START");
      return 0;
    }
    WithParent(item, [&](TSyncTask& parent) {
      if (parent.Status != S::stsUpdated) SetUpdated(parent, addToUpdate, ParentFlag(toUpdateIcon));
    });
    return 0;
  });
}

void SetAnalyzing(TSyncTask& item) {
  ItemOperation("TSyncTask.SetAnalyzing", 0, [&] {
    // The old status is kept because the next line overwrites it. If it was stsUpdated, SetUpdated
    // has already dealt with the overlay and the parents, so only the status changes.
    const S old = item.Status;
    item.Status = S::stsAnalyzing;
    item.Save({P::stpStatus});
    if (old == S::stsUpdated) return 0;
    SetIcon(item, TOverlayIconType::oitLoading, false, true);
    // The parents become updated, not analyzing; only the item itself carries that status.
    WithParent(item, [](TSyncTask& parent) { SetUpdated(parent, true, ParentFlag(true)); });
    return 0;
  });
}

void SetParentUpdated(TSyncTask& item, bool addToUpdate) {
  ItemOperation("TSyncTask.SetParentUpdated", 0, [&] {
    // The item's own status stays as it is; the marking starts at its parent and goes on up from
    // there.
    WithParent(item, [&](TSyncTask& parent) { SetUpdated(parent, addToUpdate, ParentFlag(true)); });
    return 0;
  });
}

void SetSynced(TSyncTask& item, bool toUpdateIcon) {
  ItemOperation("TSyncTask.SetSynced", 0, [&] {
    {
      // The write lock covers the reset, the save and the overlay, so that no other holder of the
      // lock sees a half-reset item. It is released at the end of this block, before the climb
      // starts work on other rows.
      const TScopedLock locked(item.FieldsLock(), TLockType::ltLockForWrite);
      item.Status = S::stsSynced;
      item.Action = TSyncTaskAction::staNone;
      item.SetErrorType(TSyncErrorType::setNone);
      item.retry = 0;
      // This only clears the link to the transfer task. Removing the task itself is the work of
      // DeleteDTask, which is not called here.
      item.DTask_id = 0;
      item.Save({P::stpStatus, P::stpDTaskId, P::stpRetry, P::stpErrorText, P::stpAction});
      RemoveIcon(item, TOverlayIconType::oitLoading, toUpdateIcon);
    }
    if (IsShownFolder(item)) {
      RefreshShownFolder("STATUS_SYNC_FINISH");
    } else {
      // This and CheckIfDirSynced call each other up the tree, one level at a time. The climb ends
      // at a parent that is already synced, stopped or still has pending children, or after the
      // shown folder.
      CheckIfParentSynced(item, ParentFlag(toUpdateIcon));
    }
    return 0;
  });
}

void CheckIfDirSynced(TSyncTask& item, bool updateIcon) {
  ItemOperation("TSyncTask.CheckIfDirSynced", 0, [&] {
    if (item.stopType != TSyncStopType::sstNone) return 0;
    const TSyncFolderRef folder = item.GetSFolder();
    if (folder.get() == nullptr) return 0;
    // Any one child in these statuses keeps the folder updated. With two children synced and one
    // in stsError the folder stays updated; once that one is synced too, the list is empty and the
    // folder becomes synced. A deleted child does not hold the folder back.
    const TSTSSet unsynced{S::stsNew, S::stsUpdated, S::stsConflicted, S::stsError,
                           S::stsAnalyzing};
    const auto pending =
        GlobalDB()->GetSTasksEx(folder.get()->ID, 1, {P::stpParentId, P::stpStatus, P::stpStopType},
                                item.id, unsynced, false, TSyncStopType::sstNone, 0);
    // A nil list says nothing about the children, so the status stays unchanged; taking it for
    // empty would mark the folder synced.
    if (!pending) return 0;
    if (pending->Count() > 0) {
      SetUpdated(item, updateIcon, true);
    } else {
      SetSynced(item, updateIcon);
    }
    return 0;
  });
}

void CheckIfParentSynced(TSyncTask& item, bool updateIcon) {
  ItemOperation("TSyncTask.CheckIfParentSynced", 0, [&] {
    (void)updateIcon;  // a parent re-checks itself with its overlay refreshed, whatever is asked
    WithParent(item, [](TSyncTask& parent) {
      if (parent.Status != S::stsSynced) CheckIfDirSynced(parent, true);
    });
    return 0;
  });
}

void resetUpdate(TSyncTask& item, bool toUpdateIcon) {
  ItemOperation("TSyncTask.resetUpdate", 0, [&] {
    // The item's status is not changed, only its overlay. If the stored status is still a pending
    // one, the check below therefore leaves the parent updated.
    RemoveIcon(item, TOverlayIconType::oitLoading, toUpdateIcon);
    CheckIfParentSynced(item, toUpdateIcon);
    return 0;
  });
}

void SetDeleted(TSyncTask& item) {
  ItemOperation("TSyncTask.SetDeleted", 0, [&] {
    // The row, its transfer task and everything below the item change together. An exception
    // before Commit leaves the whole step uncommitted.
    TItemTransaction transaction("TSyncTask.SetDeleted");
    {
      const TScopedLock locked(item.FieldsLock(), TLockType::ltLockForWrite);
      DeleteDTask(item);
      // The overlay to remove follows from how the item stood: a running one may show loading, a
      // manually stopped one disabled.
      if (item.stopType == TSyncStopType::sstNone) {
        RemoveIcon(item, TOverlayIconType::oitLoading, true);
      } else if (item.stopType == TSyncStopType::sstManually) {
        RemoveIcon(item, TOverlayIconType::oitDisabled, true);
      }
      // An item stopped by errors also leaves the error list, which the
      // item's error handling keeps.
      item.Status = S::stsDeleted;
      item.Save({P::stpStatus});
    }
    if (!item.isFile) {
      // A false result is raised again here, since returning normally would commit the folder's
      // deletion without that of its children.
      if (!DeleteSubTasks(item)) throw TSyncException(TranslatedText("Errors", "getFolderContent"));
      if (IsShownFolder(item)) RefreshShownFolder(nullptr);
    }
    // A deleted item is no longer pending, so if it was the last one in its parent, the parent can
    // now become synced.
    CheckIfParentSynced(item, true);
    transaction.Commit();
    return 0;
  });
}

bool DeleteSubTasks(TSyncTask& item) {
  return ItemOperation("TSyncTask.DeleteSubTasks", false, [&] {
    if (item.isFile) return false;
    TItemTransaction transaction("TSyncTask.DeleteSubTasks");
    const auto children = Children(item);
    // SetDeleted calls back here for each child that is a folder, so the whole subtree is covered,
    // each level in its own transaction inside the outer one.
    for (int i = children->Count() - 1; i >= 0; --i) SetDeleted(*children->GetItems(i));
    transaction.Commit();
    return true;
  });
}

void SetNewOnSite(TSyncTask& item, bool Value) {
  ItemOperation("TSyncTask.SetNewOnSite", 0, [&] {
    // False does nothing; it does not take the mark back. An item already new on the site returns
    // here, before its children are visited.
    if (!Value || item.NewOnSite()) return 0;
    TItemTransaction transaction("TSyncTask.SetNewOnSite");
    item.Status = S::stsNew;
    item.Action = TSyncTaskAction::staDownload;
    item.Save({P::stpStatus, P::stpAction});
    // The task belongs to the earlier state of the item, and a new download must not go on with
    // it.
    DeleteDTask(item);
    if (!item.isFile) {
      const auto children = Children(item);
      // The children are marked inside the same transaction, so a failure deep in the tree leaves
      // the marking uncommitted from this folder down.
      for (int i = 0; i < children->Count(); ++i) SetNewOnSite(*children->GetItems(i), true);
    }
    transaction.Commit();
    return 0;
  });
}

void SetNewOnLocal(TSyncTask& item, bool Value) {
  ItemOperation("TSyncTask.SetNewOnLocal", 0, [&] {
    // As in SetNewOnSite, false does not clear the mark. Unlike there, the children are not marked
    // and an existing transfer task stays.
    if (!Value || item.NewOnLocal()) return 0;
    TItemTransaction transaction("TSyncTask.SetNewOnLocal");
    item.Status = S::stsNew;
    item.Action = TSyncTaskAction::staUpload;
    item.Save({P::stpStatus, P::stpAction});
    transaction.Commit();
    return 0;
  });
}

}  // namespace vexil
