// The server's renames and moves applied on the disk, with the clashes
// they meet there.
#include <string>

#include "database/SyncListLookups.h"
#include "foundation/CaseFold.h"
#include "foundation/FileTypes.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncActionSteps.h"
#include "sync/SyncActions.h"
#include "sync/SyncList.h"
#include "sync/SyncTaskAnalysis.h"
#include "sync/SyncTaskLinks.h"
#include "sync/SyncTaskOperationsPlace.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"

namespace vexil {
namespace {

using namespace actions;
using P = TSyncTaskParam;
using A = TSyncHistoryTaskAction;
using ST = TSyncStopType;

// The failure rule that both the rename and the move hand to Failed, so the same errors count
// against the item in either case.
bool CommonRule(const std::exception& e) {
  return CountsAgainst(e, false);
}

}  // namespace

// False lets the caller go on with newName, which may have been replaced meanwhile. True means the
// caller must return at once, before it changes the row's name or place.
bool CheckConflictSiteSTask(TSyncTask& STask, std::string& newName, const std::string& targetDir) {
  for (;;) {
    // A linked folder is a shortcut file on the disk, so it is looked up among the files here and
    // renamed as a file further down.
    const TOwnedRef<TSyncTask> other =
        GetSTask(Sync().List, newName, targetDir, STask.isFile || STask.FolderShortcut(),
                 TSyncAnalysisType::satBoth, true);
    // The id is compared together with the kind: finding the item's own row under that name is no
    // clash.
    if (!other || (other->id == STask.id && other->isFile == STask.isFile)) return false;
    // A stopped item does not compete for the name: its row is united with the server item instead
    // of a second one being kept.
    if (Stopped(*other)) {
      return UnifyWithSite(*other, STask), true;
    }
    if (targetDir != STask.directory) {
      bool isError = false;
      // Only a change of directory asks the server for the item's present state. A failed request
      // aborts, while an answer without an item ends the step as dealt with, leaving nothing to
      // place.
      const TOwnedRef<TMyItem> site = AcquireMyWeb()->getItemInfo(STask.id, STask.isFile, isError);
      if (isError) Abort();
      if (!site) return true;
      if (site->name != STask.name) {
        newName = site->name;
        continue;
      }
    }
    // The arriving item gives way and the other keeps its name. The copy name is made for
    // targetDir, so for a move this rename also carries the item into that directory.
    const std::string copy = TLocalProc::RenameToConflictedCopy(targetDir, newName, STask.isFile);
    Log().AddText("Renamed to " + copy, "OnRenameSiteSTask");
    if (copy.empty()) throw TRenameFileException(STask.Path());
    if (STask.isFile || STask.FolderShortcut()) {
      RequireDiskStep<TRenameFileException>(TLocalProc::MyRenameFile(STask.Path(), copy, nullptr),
                                            targetDir, STask.Path());
    } else {
      RequireDiskStep<TRenameFolderException>(TLocalProc::MyRenameDir(STask.Path(), copy, nullptr),
                                              targetDir, STask.Path());
    }
    return true;
  }
}

namespace {

// Both names are held as copies because Run and FollowShortcut change them; the row and the
// computer name stay the caller's.
struct TRenameSite {
  TSyncTask& item;
  std::string newName;
  std::string oldName;
  const std::string& computerName;

  bool Run() {
    if (oldName.empty()) oldName = item.name;
    const std::string oldPath = TMyProc::ToPath(item.directory, oldName);
    // Must follow the default for oldName, whose extension it reads, and precede the name and
    // clash checks, which have to see the name as it will stand on the disk.
    FollowShortcut();
    const TSyncFolderRef folder = item.GetSFolder();
    std::string name;
    CheckNameSiteSTask(folder.get(), item, newName, name);
    if (CheckConflictSiteSTask(item, name, item.directory)) return true;
    SetParentUpdated(item, true);
    const bool changed = item.name != name;
    // The disk goes first: a failed rename throws before the row takes the new name, so a later
    // try still starts from the old one. A stopped item gets only its row renamed.
    if (!Stopped(item)) RenameOnDisk(oldPath, TMyProc::ToPath(item.directory, name));
    if (changed) {
      Rename(item, item.directory, name);
      AddHistory(item, A::shtaRenamedOld, TSyncQueueSource::sqsSite, oldName, computerName);
      if (item.parentId == 0 && !item.isFile) Save(Sync().List, false);
    }
    if (!Stopped(item)) ResetRetry(item);
    CheckIfParentSynced(item, true);
    return true;
  }

  // A linked item keeps its own extension locally.
  void FollowShortcut() {
    const std::string oldExt(ExtractFileExt(oldName));
    if (item.FileShortcut()) {
      // With oldName "Plan.lnk" and a target ending in ".docx", a server rename to "Budget.docx"
      // gives "Budget.lnk" here. A rename to "Budget.pdf" no longer fits the target, so the link
      // is dropped and the server's name is used whole.
      if (SameText(ExtractFileExt(item.shortcutTarget), ExtractFileExt(newName))) {
        newName = TMyProc::ChangeFileExt(newName, oldExt);
      } else {
        item.shortcutTarget.clear();
        item.Save({P::stpShortcutTarget});
      }
    } else if (item.FolderShortcut()) {
      // The server's folder name carries no link extension: "Photos.lnk" renamed to "Pictures"
      // becomes "Pictures.lnk".
      newName += oldExt;
    }
  }

  // Case-only changes too: on this system they name another file.
  void RenameOnDisk(const std::string& oldPath, const std::string& newPath) {
    // An item missing from the disk is no error; its row is still renamed afterwards.
    if (oldPath == newPath || !ExistsLocal(oldPath)) return;
    const bool asFile = item.isFile || item.FolderShortcut();
    if (asFile) {
      RequireDiskStep<TRenameFileException>(
          TLocalProc::MyRenameFile(oldPath, newPath, item.SFolder_id), item.directory, oldPath);
    } else {
      RequireDiskStep<TRenameFolderException>(
          TLocalProc::MyRenameDir(oldPath, newPath, item.SFolder_id), item.directory, oldPath);
    }
  }
};

}  // namespace

bool OnRenameSiteSTask(TSyncTask& STask, const std::string& newName, const std::string& oldName,
                       const std::string& computerName) {
  try {
    return TRenameSite{STask, newName, oldName, computerName}.Run();
  } catch (...) {
    return Failed(STask, "OnRenameSiteSTask: ", CommonRule);
  }
}

namespace {

// syncAtEnd is raised by FollowParentStop or DetachIfLinkedThere and read once the row has moved,
// so the synchronizing starts from the new place.
struct TMoveSite {
  TSyncTask& item;
  const std::string& newDirectory;
  std::string oldDirectory;
  std::int64_t newParentId;
  const std::string& computerName;
  bool syncAtEnd = false;

  bool Run() {
    const TSyncFolderRef folder = item.GetSFolder();
    std::string name;
    CheckNameSiteSTask(folder.get(), item, item.name, name, newDirectory);
    if (CheckConflictSiteSTask(item, name, newDirectory)) return true;
    // Fetched before Move gives the row its new parent; afterwards the old folder could not be
    // found from the item, and its state is checked again at the end.
    const TOwnedRef<TSyncTask> oldParent = GetParent(item);
    SetParentUpdated(item, true);
    const bool moved = item.directory != newDirectory || item.parentId != newParentId;
    if (oldDirectory.empty()) oldDirectory = item.directory;
    const std::string oldPath = TMyProc::ToPath(oldDirectory, item.name);
    const TOwnedRef<TSyncTask> newParent =
        newParentId != 0 ? GetParent(item, newParentId) : TOwnedRef<TSyncTask>();
    // Also reached for a newParentId of 0. The item is stopped with its local copy left where it
    // is.
    if (!newParent) {
      SetDoNotSync(item, TSyncErrorType::setParentNotFound);
      if (oldParent) CheckIfDirSynced(*oldParent, true);
      return true;
    }
    SetUpdated(*newParent, true, true);
    // Comes before the disk step because it may change whether the item is stopped, which decides
    // if anything is moved there.
    FollowParentStop(*newParent);
    TOwnedRef<TSyncTask> detached = DetachIfLinkedThere();
    // An item still new from the server has no local copy to move, so only its row changes.
    if (!Stopped(item) && !item.NewOnSite()) {
      MoveOnDisk(oldPath, TMyProc::ToPath(newDirectory, name), *newParent);
    }
    // The name is changed while the row still has its old directory; Move then changes directory
    // and parent. The disk is already done, so a failure there leaves the row untouched.
    if (name != item.name) Rename(item, item.directory, name);
    if (moved) {
      Move(item, newDirectory, newParentId, std::string());
      AddHistory(item, A::shtaMoved, TSyncQueueSource::sqsSite,
                 TMyProc::ExtractDirName(oldDirectory), computerName);
    }
    if (!Stopped(item)) {
      ResetRetry(item);
      // After a detach it is the shortcut file's own row that is synchronized, not the linked
      // folder's.
      if (syncAtEnd) Synchronize(detached ? *detached : item);
    }
    CheckIfDirSynced(*newParent, true);
    if (oldParent) CheckIfDirSynced(*oldParent, true);
    return true;
  }

  // Into an excluded folder the item leaves the sync; out of one it joins
  // again.
  void FollowParentStop(const TSyncTask& newParent) {
    // Only a stop inherited from a parent is lifted: an item excluded for another reason stays
    // stopped even when it moves into a synced folder.
    if (!Stopped(item) && Stopped(newParent)) {
      SetDoNotSync(item, ST::sstParent, true, false);
    } else if (item.stopType == ST::sstParent && !Stopped(newParent)) {
      SetDoNotSync(item, ST::sstNone, false, false);
      syncAtEnd = true;
    }
  }

  // A linked folder cannot stay linked where linked folders are refused: it
  // becomes its shortcut file there, nothing deleted on either side.
  TOwnedRef<TSyncTask> DetachIfLinkedThere() {
    if (!item.FolderShortcut() || ValidateDirectory(Sync().List, newDirectory, false)) return {};
    // The clone gets the new directory and parent before the link is broken, as it stands for the
    // shortcut file in the target folder.
    TOwnedRef<TSyncTask> lnk(item.Clone());
    lnk->directory = newDirectory;
    lnk->parentId = newParentId;
    AbortUnless(BreakSubSynchronization(item, lnk.get(), false, false));
    syncAtEnd = true;
    return lnk;
  }

  void MoveOnDisk(const std::string& oldPath, const std::string& newPath,
                  const TSyncTask& newParent) {
    if (oldPath == newPath || !ExistsLocal(oldPath)) return;
    if (item.isFile || item.FolderShortcut()) {
      // Both folder ids are passed because the source and the target may belong to different sync
      // folders.
      RequireDiskStep<TMoveFileException>(
          TLocalProc::MyMoveFile(oldPath, newPath, item.SFolder_id, newParent.SFolder_id),
          newDirectory, oldPath);
    } else {
      RequireDiskStep<TMoveFolderException>(
          TLocalProc::MyMoveDir(oldPath, newPath, item.SFolder_id, newParent.SFolder_id),
          newDirectory, oldPath);
    }
  }
};

}  // namespace

bool OnMoveSiteSTask(TSyncTask& STask, const std::string& newDirectory,
                     const std::string& oldDirectory, std::int64_t newParentId,
                     const std::string& computerName) {
  try {
    return TMoveSite{STask, newDirectory, oldDirectory, newParentId, computerName}.Run();
  } catch (...) {
    return Failed(STask, "OnMoveSiteSTask", CommonRule);
  }
}

}  // namespace vexil
