// An item's place: its rename and move with the rows below it and every
// transfer task, and its restore from the server's recycle bin.
#include "sync/SyncTaskOperationsPlace.h"

#include <array>

#include "database/DB.h"
#include "database/ItemTransaction.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncActionSteps.h"
#include "sync/SyncList.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncTaskAnalysis.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"
#include "transfer/DownloadTaskState.h"

namespace vexil {
namespace {

using P = TSyncTaskParam;
using SST = TSyncStopType;
using OIT = TOverlayIconType;

// A stopped item's overlay follows it from its old path.
void MoveStopOverlay(TSyncTask& item, const std::string& oldPath) {
  switch (item.stopType) {
    case SST::sstManually:
    case SST::sstPermission:
    case SST::sstEmptyFile:
      updateIcon(item, OIT::oitDisabled, oldPath);
      break;
    case SST::sstError:
      updateIcon(item, OIT::oitError, oldPath);
      break;
    default:
      break;
  }
}

// A folder's rows below it follow it; a linked folder's children lie in a
// sync folder of their own, whose root does not move with the link.
// A failure there fails the caller's transaction, so the subtree never
// ends up half moved.
void PlaceChildren(TSyncTask& folder) {
  if (folder.isFile || folder.FolderShortcut()) return;
  if (!RenameSubTasks(folder, folder.Path())) {
    throw TSyncException(TranslatedText("Errors", "getFolderContent"));
  }
}

// The server could not restore the item: its rows go and its local copy is
// uploaded as a new item; a folder's content follows from a disk analysis.
void UploadAgain(TSyncTask& item) {
  const TSyncFolderRef folder = item.GetSFolder();
  DeleteSTaskWithSubs(&item);
  item.id = 0;
  if (!LocalChangeActions()->OnAddLocalSTask(folder.get(), item, true, false, true)) {
    throw TSyncException(TranslatedText("Errors", "createItemOnSite") + ": " + item.name);
  }
  if (!item.isFile && !AnalyzeSubTasks(item, TSyncAnalysisType::satLocal, 0, false)) {
    throw TEmptyException();
  }
}

bool RestoredByServer(TSyncTask& item) {
  const actions::TActiveScope restoring(item, TSyncHistoryTaskAction::shtaRestored);
  const IMyWeb web = AcquireMyWeb();
  if (item.isFile) return web->restoreFile(item.id);
  const std::array<std::int64_t, 1> ids{item.id};
  return web->restoreFolders(ids);
}

}  // namespace

bool Rename(TSyncTask& item, const std::string& newDir, const std::string& newName) {
  return ItemOperation("TSyncTask.Rename", false, [&] {
    TItemTransaction transaction("TSyncTask.Rename");
    const std::string oldPath = item.Path();
    item.directory = newDir;
    item.name = newName;
    item.Save({P::stpName, P::stpDirectory});
    if (item.stopType != SST::sstNone && item.Path() != oldPath) MoveStopOverlay(item, oldPath);
    if (const TOwnedRef<TDownloadTask> task = GetDTask(item)) {
      Rename(*task, TProcessType::ptSync, item.directory, item.name);
    }
    PlaceChildren(item);
    CheckSFolderByPath(item);
    transaction.Commit();
    return true;
  });
}

bool RenameSubTasks(TSyncTask& item, const std::string& newDir) {
  return ItemOperation("TSyncTask.RenameSubTasks", false, [&] {
    const auto children = GetSubTasks(item, false);
    if (!children) return false;
    bool all = true;
    for (int i = 0; i < children->Count(); ++i) {
      TSyncTask& child = *children->GetItems(i);
      all = Rename(child, newDir, child.name) && all;
    }
    return all;
  });
}

bool Move(TSyncTask& item, const std::string& newDir, std::int64_t newParentId,
          const std::string& newName) {
  return ItemOperation("TSyncTask.Move", false, [&] {
    TItemTransaction transaction("TSyncTask.Move");
    const std::string oldDir = item.directory;
    const std::string oldName = item.name;
    const std::string oldPath = item.Path();
    item.directory = newDir;
    item.parentId = newParentId;
    if (!newName.empty()) {
      item.name = newName;
      item.Save({P::stpParentId, P::stpName, P::stpDirectory});
    } else {
      item.Save({P::stpParentId, P::stpDirectory});
    }
    const bool placeChanged = item.directory != oldDir || item.name != oldName;
    if (item.stopType != SST::sstNone && placeChanged) MoveStopOverlay(item, oldPath);
    if (const TOwnedRef<TDownloadTask> task = GetDTask(item)) {
      Move(*task, TProcessType::ptSync, item.directory, item.parentId);
    }
    if (placeChanged) PlaceChildren(item);
    CheckSFolderByPath(item);
    transaction.Commit();
    return true;
  });
}

bool RestoreOnServer(TSyncTask& item) {
  return ItemOperation("TSyncTask.RestoreOnServer", false, [&] {
    if (!item.HasRealId()) return true;
    if (RestoredByServer(item)) {
      const TSyncFolderRef folder = item.GetSFolder();
      SetSynced(item, folder.get() != nullptr &&
                          folder.get()->Status() == TSyncFolderStatus::sfsAnalyzed);
      return true;
    }
    UploadAgain(item);
    return false;
  });
}

}  // namespace vexil
