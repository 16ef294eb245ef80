// The local change actions: what the user changed on the disk, applied on
// the server.
#include "sync/Synchronization.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "database/DB.h"
#include "database/SyncListLookups.h"
#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/FileTypes.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/MyObjects.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "model/LocalProcLinks.h"
#include "model/SyncController.h"
#include "serverapi/Account.h"
#include "serverapi/LimitStatus.h"
#include "serverapi/MyWeb.h"
#include "sync/BackgroundQueues.h"
#include "sync/SyncActionSteps.h"
#include "sync/SyncActions.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncList.h"
#include "sync/SyncTaskAnalysis.h"
#include "sync/SyncTaskCancel.h"
#include "sync/SyncTaskLinks.h"
#include "sync/SyncTaskOperationsPlace.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskSharing.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"
#include "transfer/DownloadTaskState.h"

namespace vexil {
namespace {

using namespace actions;
using P = TSyncTaskParam;
using A = TSyncHistoryTaskAction;
using ST = TSyncStopType;
using S = TSyncTaskStatus;
using DTS = TDownloadTaskStatus;
namespace fs = std::filesystem;

// Not stopped, or only for being empty: its server copy follows it.
bool FollowsOnServer(const TSyncTask& item) {
  return item.stopType == ST::sstNone || item.stopType == ST::sstEmptyFile;
}

// Fills a new item's name from the check of a clash with a known item; the
// check answers false to abort.
void CheckExistsOnServer(TSyncTask& item, std::string& name, const std::string& newDirectory,
                         A action) {
  // The check can also end with the item deleted, so each caller looks at its Status before going
  // on. An empty name means that the item keeps its own.
  AbortUnless(CheckIfExistsOnServer(item, name, newDirectory, action, true));
}

bool CommonRule(const std::exception& e) {
  return CountsAgainst(e, true);
}

// ---- Add ----

struct TAddLocal {
  // Puts a new local item on the server. A folder is created there at once, because its children
  // need its real id; a file is left to Synchronize, which transfers it later. The steps work on
  // the caller's item in place, so its id, name and status may differ afterwards.
  TSyncFolder& folder;
  TSyncTask& item;
  bool handleShortcut, addSubItems, add;

  // While the row is still to be added, the single-field saves are skipped; Run writes it once,
  // after the name, local facts and parent are settled.
  void Save(TSTPSet params) {
    if (!add) item.Save(params);
  }

  bool Run() {
    if (item.id == 0) {
      item.id = Sync().List.getNextCurLocalID();
      add = true;
    }
    item.SFolder_id = folder.ID;
    item.Status = S::stsNew;
    item.Action = TSyncTaskAction::staUpload;
    Save({P::stpStatus, P::stpAction, P::stpSFolderId});
    // An item with a real id is already known to the server, so only a temporary one is checked
    // for a clash. The check may delete the item, which ends the action as done, or give it
    // another name.
    if (item.HasTempId()) {
      std::string name;
      CheckExistsOnServer(item, name, "", A::shtaNone);
      if (item.Status == S::stsDeleted) return true;
      if (!name.empty() && name != item.name) {
        item.name = name;
        Save({P::stpName});
      }
    }
    TakeLocalFacts();
    if (!PlaceBelowParent()) return true;
    if (handleShortcut) HandleShortcut(item);
    if (add) item.Save({}, true);
    if (MayCreateOnServer()) CreateFolderOnServer();
    if (!Stopped(item) && item.Status != S::stsDeleted) return Complete();
    return true;
  }

  void TakeLocalFacts() {
    const std::string path = item.Path();
    // A missing or irregular file keeps its unset date and size instead of failing the add.
    if (!item.isFile || !fs::is_regular_file(path)) return;
    if (item.dateLocal == 0) {
      item.dateLocal = TLocalProc::GetFileDateTime(path);
      Save({P::stpDateLocal});
    }
    if (item.size == -1) {
      item.size = TLocalProc::GetFileSizeByName(path);
      Save({P::stpSize});
    }
  }

  // False when the item was stopped for its parent.
  bool PlaceBelowParent() {
    // A parentId of 0 means not looked up yet; the directory gives it. If that finds nothing
    // either, the item counts as lying below a folder that is not synchronized.
    if (item.parentId == 0) {
      item.parentId = FindDir(Sync().List, item.directory);
      Save({P::stpParentId});
    }
    if (item.parentId == 0) return Stop(ST::sstParent);
    const TOwnedRef<TSyncTask> parent = GetParent(item);
    if (!parent) {
      SetDoNotSync(item, TSyncErrorType::setParentNotFound);
      return false;
    }
    // Nothing can be created below a folder that the server does not know or that is excluded. For
    // an item that was never uploaded, the parent stop removes its row again (StopByParent), while
    // the local file stays on the disk.
    if (parent->HasTempId() || Stopped(*parent)) return Stop(ST::sstParent);
    // While its folder is still being analysed the parent's overlay is left alone; the status
    // itself is changed in both cases.
    SetUpdated(*parent, true, folder.Status() == TSyncFolderStatus::sfsAnalyzed);
    return true;
  }
  bool Stop(ST stopType) {
    SetDoNotSync(item, stopType, false, false);
    return false;
  }

  bool MayCreateOnServer() const {
    return !item.isFile && HasEditRights(item, false) && item.parentId > 0 && !Stopped(item) &&
           !item.HasRealId();
  }

  void CreateFolderOnServer() {
    std::int64_t newId = kSharedWithMeId;
    if (item.parentId != kSharedWithMeId) {
      using L = TLimitStatusType;
      // The account's limits are asked before the request, so that a full account ends the add
      // with its own error. Then the deletions queued under the parent run out, so that the new
      // folder does not meet an older one of its name that is still to go.
      Account().LimitStatus->CheckStatus({L::lstFolderAdd, L::lstFreeSpace}, true);
      WaitForDeleteQueue(item.parentId);
      const TActiveScope active(item, A::shtaAdded);
      newId = AcquireMyWeb()->createNewFolder(item.parentId, item.name);
    }
    if (newId <= 0) {
      throw TAccountCreateFolderException(ErrorsText("createFolderOnSite") + ": " + item.name);
    }
    // The real id comes before the sub-items: PlaceBelowParent stops an item whose parent still
    // has a temporary id, so in the other order the folder's contents would be refused.
    SetId(item, newId);
    if (addSubItems) {
      SetAnalyzing(item);
      if (!SyncQueueHost()->AddLocalSubltemsOnSite(item)) {
        throw TSyncException("AddLocalSubltemsOnSite: " + item.name);
      }
    }
    CheckIfDirSynced(item, true);
  }

  // Reached only by an item that is neither stopped nor deleted. The retry count is cleared and
  // the history written before the cancel check, so a cancelled add still shows in the history.
  bool Complete() {
    ResetRetry(item);
    AddHistory(item, A::shtaAdded, TSyncQueueSource::sqsLocal, "", "");
    if (CheckToCancel(item, A::shtaAdded, "", &folder)) return true;
    if (item.isFile) {
      Synchronize(item);
    } else if (item.FolderShortcut()) {
      const TSyncFolderRef linked = item.GetSFolder();
      if (linked.get()) {
        const auto controller = gInterfaceController.Get();
        Synchronize(*linked.get(), controller ? controller->MainHandle() : 0, true, true, false);
      }
    }
    return true;
  }
};

// ---- Delete ----

struct TDeleteLocal {
  // Follows a local deletion on the server and then drops the row. The server side goes first:
  // when it throws, SetDeleted is not reached and the row remains for another try.
  TSyncTask& item;
  const std::string& callerTag;

  bool Run() {
    if (Stopped(item) && item.stopType != ST::sstEmptyFile) SeparateSite(item);
    // The parent chain is marked while the item still has its row and its place below the parent.
    SetParentUpdated(item, false);
    bool unsubscribed = false;
    // What others share with the user is unsubscribed from, not deleted: the shared root gives up
    // its sub-items, a direct child gives up itself. The flag then keeps DeleteOnServer from
    // running for it.
    if (item.id == kSharedWithMeId && !item.isFile) {
      AbortUnless(UnsubscribeSubTasks(item));
      unsubscribed = true;
    } else if (item.parentId == kSharedWithMeId && item.stopType != ST::sstManually &&
               item.stopType != ST::sstError && item.HasRealId()) {
      AbortUnless(Unsubscribe(item));
      unsubscribed = true;
    } else if (FollowsOnServer(item) && CheckToCancel(item, A::shtaDeleted, "", nullptr)) {
      return true;
    }
    // Read before SetDeleted changes the item. One that never left this computer gets no history
    // entry, as nothing was deleted on the server.
    const bool history = !item.NewOnLocal();
    if (!unsubscribed && FollowsOnServer(item) && !item.NewOnLocal() && item.HasRealId()) {
      DeleteOnServer();
    }
    SetDeleted(item);
    if (history) AddHistory(item, A::shtaDeleted, TSyncQueueSource::sqsLocal, "", "");
    Log().AddText("id: " + std::to_string(item.id) + "; " + item.Path(),
                  "OnDeleteLocalSTask > " + callerTag);
    return true;
  }

  void DeleteOnServer() {
    // A linked folder has its link broken instead of being queued like an ordinary folder.
    if (item.FolderShortcut()) {
      AbortUnless(BreakSubSynchronization(item, nullptr, true, false));
      return;
    }
    bool queued = false;
    {
      const TActiveScope active(item, A::shtaDeleted);
      // The deletion is only queued here and may still be pending when the row is gone. That is
      // why creating, renaming and moving call WaitForDeleteQueue first.
      queued = QueueServerDelete(item.id, item.isFile);
    }
    if (queued) return;
    if (item.isFile)
      throw TAccountDeleteFileException(ErrorsText("deleteFileOnSite") + ": " + item.name);
    throw TAccountDeleteFolderException(ErrorsText("deleteFolderOnSite") + ": " + item.name);
  }
};

// ---- Rename ----

bool SameExt(const std::string& a, const std::string& b) {
  return SameText(ExtractFileExt(a), ExtractFileExt(b));
}

// Applies a local rename to the server and then to the table. Two names are in play: name is the
// file's name on the disk, and the requested name is what the server is asked for; they differ for
// linked items. The folder pointer is borrowed from a reference held in Run and is valid only
// while Run is active.
struct TRenameLocal {
  TSyncTask& item;
  std::string name;  // the new name
  TSyncFolder* folder = nullptr;

  bool Run() {
    const TSyncFolderRef folderRef = item.GetSFolder();
    folder = folderRef.get();
    if (!folder) Abort();
    // The row takes the new name, but a file stopped for being empty has no rename to send, so the
    // action ends before the server steps and the history.
    if (item.stopType == ST::sstEmptyFile) {
      Rename(item, item.directory, name);
      Abort();
    }
    if (CheckToCancel(item, A::shtaRenamedOld, name, folder)) return true;
    if (Stopped(item)) SeparateSite(item);
    CheckExistsOnServer(item, name, "", A::shtaRenamedOld);
    if (item.Status == S::stsDeleted) return true;
    SetParentUpdated(item, false);
    const std::string oldName = item.name;
    if (!Stopped(item)) {
      // Starts as the disk name, after the clash check may have changed it; AdjustForShortcut
      // replaces it for linked items.
      std::string requested = name;
      std::optional<bool> detached;
      std::string siteName;
      {
        const TActiveScope active(item, A::shtaRenamedOld);
        detached = AdjustForShortcut(oldName, requested);
        if (detached) return *detached;
        std::optional<std::string> renamed = RenameOnServer(requested);
        // The rename was refused and undone on the disk, so the table must keep the old name.
        if (!renamed) return true;
        siteName = *renamed;
      }
      if (siteName.empty()) {
        if (item.isFile)
          throw TAccountRenameFileException(ErrorsText("renameFileOnSite") + ": " + name);
        throw TAccountRenameFolderException(ErrorsText("renameFolderOnSite") + ": " + name);
      }
      // The server settled on another name than the one asked for. From here it is handled as a
      // rename made on the server, which brings the local side to that name.
      if (siteName != requested) return OnRenameSiteSTask(item, siteName, name, "");
    }
    if (oldName != name) {
      Rename(item, item.directory, name);
      AddHistory(item, A::shtaRenamedOld, TSyncQueueSource::sqsLocal, oldName, "");
      if (item.parentId == 0 && !item.isFile) Save(Sync().List, false);
    }
    // Settles the mark SetParentUpdated left on the parents. An item that is new or updated gets
    // no synced status here: its transfer is still to come and sets that when it completes.
    if (Stopped(item)) {
      resetUpdate(item, !Analyzing(folder));
    } else {
      ResetRetry(item);
      if (item.Status == S::stsSynced) SetSynced(item, true);
    }
    return true;
  }

  // The name the server holds for a linked item; a linked folder whose
  // extension changed stops being linked (the answer then is the action's).
  std::optional<bool> AdjustForShortcut(const std::string& oldName, std::string& requested) {
    // The server holds the target's kind of file, not the shortcut. With the target draft.docx,
    // renaming plan.lnk to budget.lnk asks the server for budget.docx; a linked folder renamed to
    // Photos.lnk asks for Photos.
    if (item.FileShortcut()) {
      if (SameExt(oldName, name)) {
        requested = TMyProc::ChangeFileExt(name, ExtractFileExt(item.shortcutTarget));
      } else {
        // With another extension the file is no longer a shortcut: it loses its target, and the
        // server gets the disk name unchanged.
        item.shortcutTarget.clear();
        item.Save({P::stpShortcutTarget});
      }
    } else if (item.FolderShortcut()) {
      if (SameExt(oldName, name)) {
        requested = TMyProc::ChangeFileExt(name, "");
        return std::nullopt;
      }
      // The copy carries the new name on as an item of its own, since breaking the link ends the
      // old one.
      TOwnedRef<TSyncTask> lnk(item.Clone());
      lnk->name = name;
      AbortUnless(BreakSubSynchronization(item, lnk.get(), false, false));
      Synchronize(*lnk);
      return true;
    }
    return std::nullopt;
  }

  // The server's name; nothing when the user may not rename there and the
  // local rename was undone.
  std::optional<std::string> RenameOnServer(const std::string& requested) {
    // A file without a real id may already exist on the server through its running upload, so that
    // upload's id is used. With neither, the requested name is returned as if accepted and the
    // rename stays in the table.
    const std::int64_t serverId = item.isFile ? (item.HasTempId() ? UploadId(item) : item.id)
                                              : (item.HasRealId() ? item.id : 0);
    if (serverId <= 0) return requested;
    WaitForDeleteQueue(item.parentId);
    try {
      return AcquireMyWeb()->renameEx(serverId, item.isFile, requested);
    } catch (const std::exception& e) {
      // Only a refusal for missing rights undoes the local rename; other failures go on to the
      // action's catch block.
      if (!ContainsText(e.what(), "Permission denied")) throw;
      CancelRename(item, name, folder);
      return std::nullopt;
    }
  }
};

// ---- Move ----

bool MoveCounts(const std::exception& e) {
  // Failures of the program's own exception classes count, and so do the ones that can be told
  // only by their message: a destination folder that is not there.
  if (dynamic_cast<const TMyException*>(&e)) return true;
  const std::string text = e.what();
  return text.find("No dir") != std::string::npos ||
         text.find(ErrorsText("destDirNotFound")) != std::string::npos;
}

// Follows a local move. Depending on rights, on stops and on what the server already holds, it
// becomes a server move, a deletion, an add at the new place, a deletion plus an add, or a
// detached link. The early exits in Run are ordered: each later step relies on the earlier ones
// having ruled out their case.
struct TMoveLocal {
  TLocalChangeActions& actions;
  TSyncTask& item;
  const std::string& newDirectory;
  std::int64_t newParentId;

  bool Run() {
    if (item.stopType == ST::sstEmptyFile) return FollowInTable();
    if (Stopped(item)) SeparateSite(item);
    // Describes the item as it would be at its destination. The rights checks need such a row
    // before the real one is touched, and DeleteAndAdd uses it as the item to add.
    TOwnedRef<TSyncTask> probe(new TSyncTask);
    probe->directory = newDirectory;
    probe->name = item.name;
    probe->isFile = item.isFile;
    probe->parentId = newParentId;
    probe->SFolder_id = item.SFolder_id;
    if (!ServerMoveAllowed(*probe)) return DeleteAndAdd(*probe);
    std::string name;
    CheckExistsOnServer(item, name, newDirectory, A::shtaMoved);
    if (item.Status == S::stsDeleted) return true;
    if (name.empty()) name = item.name;
    const TOwnedRef<TSyncTask> oldParent = GetParent(item);
    SetParentUpdated(item, false);
    // No parent row at the destination means that the item has left the synchronized folders, so
    // the server sees a deletion.
    if (newParentId == 0) return Delete("OnMoveLocalSTask2");
    const TOwnedRef<TSyncTask> newParent = GetParent(item, newParentId);
    if (!newParent) {
      SetDoNotSync(item, TSyncErrorType::setParentNotFound);
      return true;
    }
    // Setting it updating ends its being new: asked first.
    const bool parentOnlyHere = newParent->HasTempId() && newParent->NewOnLocal();
    // The new parent is marked before the item arrives, so its summary does not stay synced while
    // the move is under way.
    SetUpdated(*newParent, false, false);
    std::vector<std::int64_t> fileIds, dirIds;
    if (!Stopped(item)) {
      // An excluded destination takes the item out of synchronization, which for the server is a
      // deletion; an excluded origin is the reverse and becomes an add.
      if (Stopped(*newParent)) return Delete("OnMoveLocalSTask3");
      if (oldParent && Stopped(*oldParent)) return AddHere();
      if (item.FolderShortcut() && !ValidateDirectory(Sync().List, newDirectory, false)) {
        return DetachTo(newDirectory);
      }
      CollectId(fileIds, dirIds);
    }
    // A stopped item comes here with both id lists empty, so MoveTo sends nothing and changes only
    // the table.
    if (!Stopped(*newParent))
      MoveTo(*newParent, parentOnlyHere, fileIds, dirIds, name, oldParent.get());
    return true;
  }

  bool FollowInTable() {
    // The overlay update needs the path the file had, so it is taken before the directory changes.
    const std::string oldPath = item.Path();
    item.directory = newDirectory;
    item.parentId = newParentId;
    item.Save({P::stpParentId, P::stpDirectory});
    updateIcon(item, TOverlayIconType::oitDisabled, oldPath);
    CheckIfParentSynced(item, true);
    return true;
  }

  // Between a folder shared with the user and another one, only a change
  // the user may make both there and here goes to the server as a move.
  bool ServerMoveAllowed(const TSyncTask& probe) {
    if (!IsSharedForCurrentUser(item) && !IsSharedForCurrentUser(probe)) return true;
    // Rights at the destination are a must. At the origin the weaker check is enough only when
    // both places lie below the same shared folder.
    if (!HasEditRights(probe, true)) return false;
    return (HasSameSharedParent(item, probe) && HasEditRights(item, false)) ||
           HasEditRights(item, true);
  }

  bool DeleteAndAdd(TSyncTask& probe) {
    // The deletion must succeed first; otherwise the server would hold the item at both places.
    // The add passes isNew as false, so TAddLocal gives the probe a local id and a new row only if
    // its id is 0.
    AbortUnless(actions.OnDeleteLocalSTask(item, "OnMoveLocalSTask", false));
    const TSyncFolderRef target = Sync().List.GetSFolderRef(newDirectory);
    actions.OnAddLocalSTask(target.get(), probe, true, true, false);
    return true;
  }

  bool Delete(const char* tag) {
    AbortUnless(actions.OnDeleteLocalSTask(item, tag, false));
    return true;
  }

  // Moved out of an excluded folder: new on the server at its new place.
  bool AddHere() {
    // The row is moved first, because the add looks up its parent and path from these fields.
    item.directory = newDirectory;
    item.parentId = newParentId;
    item.Save({P::stpParentId, P::stpDirectory});
    const TSyncFolderRef target = Sync().List.GetSFolderRef(newDirectory);
    AbortUnless(actions.OnAddLocalSTask(target.get(), item, true, false, false));
    return true;
  }

  bool DetachTo(const std::string& directory) {
    TOwnedRef<TSyncTask> lnk(item.Clone());
    lnk->directory = directory;
    lnk->parentId = newParentId;
    AbortUnless(BreakSubSynchronization(item, lnk.get(), false, false));
    Synchronize(*lnk);
    return true;
  }

  void CollectId(std::vector<std::int64_t>& fileIds, std::vector<std::int64_t>& dirIds) {
    // As in a rename, a file still uploading is moved by its upload's id. An item the server does
    // not hold leaves both lists empty.
    const std::int64_t serverId = item.isFile && item.HasTempId() ? UploadId(item) : item.id;
    if (serverId <= 0) return;
    (item.isFile ? fileIds : dirIds).push_back(serverId);
    if (item.isFile) Debug(std::to_string(serverId) + ": " + item.name);
  }

  void MoveTo(TSyncTask& newParent, bool parentOnlyHere, const std::vector<std::int64_t>& fileIds,
              const std::vector<std::int64_t>& dirIds, const std::string& name,
              TSyncTask* oldParent) {
    std::int64_t targetId = newParentId;
    {
      const TActiveScope active(item, A::shtaMoved);
      if (!fileIds.empty() || !dirIds.empty()) {
        if (parentOnlyHere) CreateParent(newParent);
        // Creating the parent replaces its local id with the server's, so the id is read again: if
        // newParentId was a temporary id and the server answered 5120, the item is filed below
        // 5120.
        targetId = newParent.id;
        // The row has not moved yet, so this waits for deletions under the old parent. A non-empty
        // answer from QueueServerMoves is the reason for refusing, and it is thrown before the
        // table changes.
        WaitForDeleteQueue(item.parentId);
        const std::string refusal = QueueServerMoves(fileIds, dirIds, targetId);
        if (!refusal.empty()) throw TSyncException(refusal);
      }
    }
    const std::string oldDirectory = item.directory;
    const std::int64_t oldParentId = item.parentId;
    Move(item, newDirectory, targetId, name);
    if (Stopped(item)) {
      resetUpdate(item, true);
    } else {
      ResetRetry(item);
      if (item.Status == S::stsSynced) SetSynced(item, true);
      // A move that ends below the same parent adds no history entry.
      if (oldParentId != targetId) {
        AddHistory(item, A::shtaMoved, TSyncQueueSource::sqsLocal,
                   TMyProc::ExtractDirName(oldDirectory), "");
      }
    }
    Debug("Moved on local: " + item.name + " to " + newDirectory);
    // The old parent may have been waiting for this item alone and can now be synced.
    if (oldParent) CheckIfDirSynced(*oldParent, true);
  }

  // The target folder exists only here yet: it goes to the server first.
  void CreateParent(TSyncTask& newParent) {
    const TSyncFolderRef target = newParent.GetSFolder();
    // A true answer is not enough: the add also answers true when it stopped or dropped the
    // folder. The real id is the proof that the server has it.
    if (!actions.OnAddLocalSTask(target.get(), newParent, true, false, false) ||
        !newParent.HasRealId()) {
      throw TSyncException(ErrorsText("createParentFolderOnSite") + ": " + newParent.name);
    }
  }
};

// ---- Update ----

// Whole seconds between two dates.
std::int64_t SecondsBetween(TDateTime a, TDateTime b) {
  // Dates are in days. The small addend keeps a difference of one second that comes out as
  // 0.9999999 from being cut to 0.
  return static_cast<std::int64_t>(std::fabs(a - b) * 86400.0 + 1e-6);
}

// The upload as new of an item that exists only here, while it may still
// run: nil when there is none (or it is done).
TOwnedRef<TDownloadTask> UploadAsNewOf(const TSyncTask& item) {
  if (!item.isFile || !item.NewOnLocal()) return nullptr;
  TOwnedRef<TDownloadTask> upload = GetDTask(item);
  // An update, with updateFileId above 0, is left out: it writes to a file the server already has,
  // so replacing it makes no second file.
  if (!upload || upload->Action != TSyncTaskAction::staUpload || upload->updateFileId > 0 ||
      upload->Status == DTS::dtsLoaded || upload->Status == DTS::dtsDeleted) {
    return nullptr;
  }
  return upload;
}

// No file thread has taken the upload yet, and the service holds nothing
// of it: the thread that takes it reads the file as it is then.
bool NotStarted(const TDownloadTask& upload) {
  return upload.UploadId <= 0 &&
         (upload.Status == DTS::dtsReady || upload.Status == DTS::dtsStoped ||
          upload.Status == DTS::dtsError);
}

// Decides whether a local file really changed and what follows. An empty md5, date 0 and size -1
// each mean not known; the missing facts are read from the disk, and the costly MD5 is computed
// only after the cheaper checks have not settled the matter.
struct TUpdateLocal {
  TSyncTask& item;
  std::string md5;
  TDateTime date;
  std::int64_t size;
  // The item's stored content before this change. A conflict keeps it: it is
  // the server's file, which comes down, and its download task carries that
  // file's size.
  struct {
    std::string md5;
    std::int64_t size = 0;
  } base;

  bool Run() {
    Debug("Updated on local: " + item.name);
    // Kept before the item's fields are overwritten; a conflict and a running upload both put
    // these values back.
    base = {item.md5, item.size};
    const std::string path =
        item.FolderShortcut() ? TMyProc::ToPath(item.directory, item.name) : item.Path();
    // Must come before the stop test below, or a file stopped for being empty could not resume
    // once it has content.
    LiftStops(path);
    const TSyncFolderRef folder = item.GetSFolder();
    if (Stopped(item)) {
      if (!Analyzing(folder.get())) CheckIfParentSynced(item, true);
      return true;
    }
    if (!item.isFile && !item.FolderShortcut()) return true;
    // Facts the caller has just read from disk that match the item's end the
    // check as a missing or irregular file would: the analysis hands them for
    // every file, and a second look at each file would double its walk's cost.
    if (date != 0 && size != -1 && !Changed()) return true;
    if (!fs::is_regular_file(path)) return true;
    // With no facts given and the file not accessible, nothing can be compared; false tells the
    // caller that this check did not take place.
    if (date == 0 && size == -1 && md5.empty() && !TLocalProc::CanAccessFile(path, true)) {
      return false;
    }
    // A write seen on disk comes without facts: it may keep the size and
    // the time's second, so only the content can tell it.
    const bool written = date == 0 && size == -1 && md5.empty();
    ReadMissing(path);
    if (!Changed() && !written) return true;
    if (md5.empty()) {
      md5 = TLocalProc::GetFileMD5(path, 15);
      if (md5.empty()) throw TCalcMd5Exception(path);
    }
    // The file was touched but its content is the same. Storing the new date and size lets the
    // next check end at Changed without reading the file again.
    if (SameText(md5, item.md5)) {
      item.size = size;
      item.dateLocal = date;
      item.Save({P::stpSize, P::stpDateLocal});
      return true;
    }
    // Asked while the item still holds its old values, which are replaced just below.
    if (CheckToCancel(item, A::shtaUpdated, "", folder.get())) return true;
    item.dateLocal = date;
    item.size = size;
    item.md5 = md5;
    item.percent = 0;
    if (!ShortcutChanged(path)) return true;
    return ContentChanged();
  }

  // An empty file that got content, a file too large for the account whose
  // size changed: both may be tried again.
  void LiftStops(const std::string& path) {
    // Only a stopped item needs its size on disk: the others skip the calls.
    if (item.stopType != ST::sstEmptyFile && item.stopType != ST::sstError) return;
    std::error_code error;
    // A file that is missing or whose size cannot be read counts as -1, so it does not pass for an
    // empty file that got content.
    const auto onDisk = fs::is_regular_file(path, error)
                            ? static_cast<std::int64_t>(fs::file_size(path, error))
                            : std::int64_t{-1};
    if (item.stopType == ST::sstEmptyFile && onDisk > 0) {
      // No computed MD5 equals this mark, so the comparison in Run is bound to see new content.
      item.md5 = "!";
      item.Save({P::stpMD5});
      SetDoNotSync(item, ST::sstNone, false, false);
    } else if (item.stopType == ST::sstError &&
               item.GetErrorText() == ErrorsText("uploadFileLarge") && onDisk != item.size) {
      SetDoNotSync(item, ST::sstNone, false, false);
    }
  }

  void ReadMissing(const std::string& path) {
    if (date == 0) date = TLocalProc::GetFileDateTime(path);
    if (date == 0) throw TSyncException("Unable to get file date");
    if (size == -1) size = TLocalProc::GetFileSizeByName(path);
    if (size == -1) throw TSyncException(ErrorsText("fileSizeCalc"));
  }

  // Times may differ by less than two seconds: 1.9 is cut to 1 and passes, 2.0 counts as a change.
  // The MD5 takes part only when it is known.
  bool Changed() const {
    return SecondsBetween(date, item.dateLocal) > 1 || size != item.size ||
           (!md5.empty() && !SameText(md5, item.md5));
  }

  // False when the change ends here: a linked folder, or a linked file
  // whose target stayed.
  bool ShortcutChanged(const std::string& path) {
    if (item.FolderShortcut()) return false;
    if (!item.FileShortcut()) return true;
    const std::string target = TLocalProc::GetShortcutTarget(path, false);
    // The item's content is the target's, so a shortcut pointing to the same target, or to
    // something that is not a regular file, gives nothing to upload.
    if (target == item.shortcutTarget || !fs::is_regular_file(target)) return false;
    item.shortcutTarget = target;
    item.Save({P::stpShortcutTarget});
    return true;
  }

  // A synced item becomes an update to upload. One waiting to download a server change becomes a
  // conflict. In other states the status stays and the new content simply replaces the old in the
  // row.
  bool ContentChanged() {
    if (const TOwnedRef<TDownloadTask> upload = UploadAsNewOf(item)) return LeaveToUpload(*upload);
    // The old transfer was made for the earlier content; Synchronize at the end sets up what the
    // new state needs.
    DeleteDTask(item);
    bool history = true;
    if (item.Status == S::stsSynced) {
      item.Action = TSyncTaskAction::staUpload;
      item.Save({P::stpAction});
      SetUpdated(item, true, true);
    } else if (item.Status == S::stsUpdated && item.Action == TSyncTaskAction::staDownload) {
      item.Status = S::stsConflicted;
      item.Action = TSyncTaskAction::staNone;
      item.Save({P::stpStatus, P::stpAction});
      Log().AddText("Set stsConflicted: " + item.name, "OnUpdateLocalSTask");
      // The row is not saved with the local values for a conflict, so the item in memory must go
      // back to what the row holds.
      item.md5 = base.md5;
      item.size = base.size;
    } else {
      // A further edit of an item already waiting to upload its update adds no second history
      // entry; a new item does get one.
      history = item.Status == S::stsNew;
    }
    if (item.Status != S::stsConflicted) item.Save({P::stpMD5, P::stpSize, P::stpDateLocal});
    if (history) {
      AddHistory(item, A::shtaUpdated, TSyncQueueSource::sqsLocal, ShortDate(item.dateLocal), "");
    }
    // Lifting an error stop leaves the old error text on the item; this clears it.
    if (!Stopped(item)) ResetRetry(item);
    if (item.isFile) Synchronize(item);
    return true;
  }

  // An upload as new may have made the service's file already: a second
  // upload as new would leave two files of that name there. The one under
  // way goes on; when it may have read the file before this change, it is
  // marked, and once done it has the file checked again (an update follows
  // when the content differs). Its base stays what it sends.
  bool LeaveToUpload(TDownloadTask& upload) {
    item.md5 = base.md5;
    item.Save({P::stpSize, P::stpDateLocal});
    const bool waiting = NotStarted(upload);
    // Nothing to mark when the upload already carries this content, or when it has not started and
    // the size is unchanged, since it will read the file as it is then. A waiting upload of 100
    // bytes whose file is now 150 gets the new size and the mark; a running one gets the mark
    // alone.
    if ((!upload.md5.empty() && SameText(upload.md5, md5)) ||
        (waiting && upload.FileSize == size)) {
      return true;
    }
    if (waiting) SetSize(upload, TProcessType::ptSync, size);
    upload.Modified = true;
    Save(upload, TProcessType::ptSync, {TDownloadTaskParam::dtpModified});
    Log().AddText("Changed while its upload runs: " + item.Path(), "OnUpdateLocalSTask");
    return true;
  }
};

}  // namespace

// Blocks the calling thread and looks every 100 ms until no deletion is queued under the parent:
// one that finishes after 350 ms costs about four sleeps.
void WaitForDeleteQueue(std::int64_t parentId) {
  // The whole queue answers for 0; a root has nothing filed under it.
  if (parentId <= 0) return;
  while (GlobalDB()->CheckQItems(TTableList::tlDeleteQueue, parentId, 0, false))
    TMyProc::MySleep(100);
}

// Without a sync folder the answer is false and the item stays untouched. True means that the
// action was dealt with, not that the item is on the server: it may have been stopped, dropped or
// cancelled.
bool TLocalChangeActions::OnAddLocalSTask(TSyncFolder* SFolder, TSyncTask& STask,
                                          bool handleShortcut, bool addSubItems, bool isNew) {
  try {
    Debug("Added on local " + STask.name);
    if (!SFolder) return false;
    return TAddLocal{*SFolder, STask, handleShortcut, addSubItems, isNew}.Run();
  } catch (const TDBException&) {
    LogCurrentException("OnAddLocalSTask");
    CheckIfParentSynced(STask, true);
    return true;
  } catch (...) {
    return Failed(STask, "OnAddLocalSTask", CommonRule);
  }
}

bool TLocalChangeActions::OnDeleteLocalSTask(TSyncTask& STask, const std::string& callerTag,
                                             bool reload) {
  TOwnedRef<TSyncTask> fresh;
  // Set outside the try block so that the catch reports on the row actually worked on. With reload
  // the caller's copy may be out of date, and a row that is already gone counts as deleted.
  TSyncTask* item = &STask;
  try {
    if (reload) {
      fresh = GetSTask(Sync().List, STask.id, STask.isFile);
      if (!fresh) return true;
      item = fresh.get();
    }
    return TDeleteLocal{*item, callerTag}.Run();
  } catch (...) {
    return Failed(*item, "OnDeleteLocalSTask", CommonRule);
  }
}

bool TLocalChangeActions::OnRenameLocalSTask(TSyncTask& STask, const std::string& newName) {
  try {
    return TRenameLocal{STask, newName}.Run();
  } catch (...) {
    return Failed(STask, "OnRenameLocalSTask", CommonRule);
  }
}

bool TLocalChangeActions::OnMoveLocalSTask(TSyncTask& STask, const std::string& newDirectory,
                                           std::int64_t newParentId) {
  try {
    return TMoveLocal{*this, STask, newDirectory, newParentId}.Run();
  } catch (...) {
    return Failed(STask, "OnMoveLocalSTask", MoveCounts);
  }
}

bool TLocalChangeActions::OnUpdateLocalSTask(TSyncTask& STask, const std::string& MD5,
                                             TDateTime date, std::int64_t size) {
  try {
    return TUpdateLocal{STask, MD5, date, size, {}}.Run();
  } catch (...) {
    // Unlike the other actions, an update passes a rule that answers false for each exception.
    return Failed(STask, "OnUpdateLocalSTask", [](const std::exception&) { return false; });
  }
}

// Must run before local changes are handled, because the actions are reached through this shared
// holder.
void RegisterSynchronization() {
  gLocalChangeActions.Set(std::make_shared<TLocalChangeActions>());
}

}  // namespace vexil
