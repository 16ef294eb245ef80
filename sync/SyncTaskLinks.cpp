// Shortcut files (".lnk") inside a sync folder: a link to a file makes a
// linked file, a link to a folder a linked folder with a sync folder of its
// own; the end of a linked folder.
#include "sync/SyncTaskLinks.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "database/ItemTransaction.h"
#include "database/SyncListLookups.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MessageDialog.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcLinks.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "serverapi/AccountServices.h"
#include "serverapi/MyWeb.h"
#include "sync/LocalPaths.h"
#include "sync/SyncActions.h"
#include "sync/SyncFolderBreak.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncList.h"
#include "sync/SyncListCreate.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncTaskOperationsPlace.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using P = TSyncTaskParam;
using ST = TSyncStopType;

// The question whether a ".lnk" file that no longer links a folder goes.
constexpr const char* kNotLinkedAnymoreID = "{D423D4E5-C596-4F40-BB1F-55300152221E}";

// Takes off the last extension alone: "Reports.lnk" gives "Reports" and "a.b.lnk" gives "a.b".
std::string Stem(const std::string& name) {
  return fs::path(name).stem().string();
}

// Something the user would miss is there: a file anywhere below, or a file
// in place of the folder.
bool Occupied(const std::string& path) {
  // symlink_status looks at the entry itself, so a symbolic link in the folder's place counts as
  // something there even if it points to a directory.
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return false;
  if (!fs::is_directory(status)) return true;
  // Subfolders alone do not count, however deep they nest; the first entry that is no directory
  // settles the answer.
  for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_directory(error)) return true;
  }
  // A walk that broke off may have missed a file, so it counts as occupied. This matters because
  // TakeOver deletes a folder reported as empty.
  return static_cast<bool>(error);
}

void LogText(const std::string& text, const char* context) {
  if (TLog* log = gLog.Get()) log->AddText(text, context);
}

// Failures from outside the program's own exception family get no balloon; LinkOperation has
// already logged them.
void ShowFailure(const std::exception& e) {
  if (const auto* own = dynamic_cast<const TMyException*>(&e)) {
    TMyProc::ShowBalloonHint(own->what(), THintTypeEx::htError, true);
  }
}

// Runs a link operation: a failure is logged under `context`, one of the
// program's own is also shown; the answer is then false.
template <class F>
bool LinkOperation(const char* context, F&& body) {
  // TEmptyException is the quiet way out, neither logged nor shown. It has to be caught before
  // std::exception to keep that meaning.
  try {
    return std::forward<F>(body)();
  } catch (const TEmptyException&) {
    return false;
  } catch (const std::exception& e) {
    LogCurrentException(context);
    ShowFailure(e);
    return false;
  }
}

// Makes room for a linked folder's name beside its ".lnk" file (see
// HandleFolderShortcut): the shortcut takes the next free name while a
// folder with content, a file or a stopped item holds the name; a known
// item over an empty folder hands its id over.
class TFolderNameRoom {
 public:
  explicit TFolderNameRoom(TSyncTask& item) : item_(item) {}

  // Each rename changes item_.name and with it the folder name wanted, so both checks start over.
  // If "Docs" is occupied and the shortcut becomes "Docs2.lnk", the next pass tests "Docs2" on
  // disk and then among the known items. The loop ends when a name passes both checks or a step
  // throws.
  void Make() {
    for (;;) {
      const std::string plain = TMyProc::ToPath(item_.directory, Stem(item_.name));
      if (Occupied(plain)) {
        RenameShortcut("HandleFolderShortcut1");
        continue;
      }
      const TOwnedRef<TSyncTask> known = GetSTask(Sync().List, Stem(item_.name), item_.directory,
                                                  false, TSyncAnalysisType::satBoth, true);
      if (!known) return;
      // An item stopped as sstShortcut does not block the name; its id is taken over like that of
      // an item that is not stopped.
      if (known->stopType != ST::sstNone && known->stopType != ST::sstShortcut) {
        RenameShortcut("HandleFolderShortcut2");
        continue;
      }
      TakeOver(*known, plain);
      return;
    }
  }

 private:
  void RenameShortcut(const char* context) {
    const std::string oldPath = TMyProc::ToPath(item_.directory, item_.name);
    const std::string newPath = TLocalProc::RenameIfDuplicate(oldPath, true, true);
    // MyRenameFile answers with an error text, empty on success. The throw also ends the loop in
    // Make, which would otherwise try the same name again.
    if (newPath.empty() || !TLocalProc::MyRenameFile(oldPath, newPath, item_.SFolder_id).empty()) {
      throw TRenameFileException(oldPath);
    }
    LogText("Renamed to " + newPath, context);
    item_.name = fs::path(newPath).filename().string();
    updateIcon(item_, TOverlayIconType::oitLoading, oldPath);
  }
  void TakeOver(TSyncTask& known, const std::string& plain) {
    // The empty folder goes first: if that fails, the throw comes before either item has changed.
    if (IsDirectory(plain) && !TLocalProc::MyDeleteDir(plain, item_.SFolder_id, true).empty()) {
      throw TDeleteFolderException(Stem(item_.name));
    }
    // The id moves over before the known item is marked deleted. If it is a real one, say 57,
    // HandleFolderShortcut then creates the sync folder with 57 instead of -1.
    item_.id = known.id;
    SetDeleted(known);
  }

  TSyncTask& item_;
};

// What the ".lnk" file of a dissolved linked folder becomes: a file item of
// its own, uploaded unless the user lets it go.
void HandOverShortcutFile(const TSyncTask& item, TSyncTask& newSTask,
                          const std::string& shortcutName) {
  // Only blanks are filled, so whatever the caller set in newSTask stays. Blank means an empty
  // text, a size of -1 or a dateLocal of 0.
  if (newSTask.name.empty()) newSTask.name = shortcutName;
  if (newSTask.directory.empty()) newSTask.directory = item.directory;
  newSTask.isFile = true;
  if (newSTask.size == -1) newSTask.size = item.size;
  if (newSTask.md5.empty()) newSTask.md5 = item.md5;
  if (newSTask.dateLocal == 0) newSTask.dateLocal = item.dateLocal;
  newSTask.Action = TSyncTaskAction::staUpload;
  // The sync folder is looked up by directory, since the item's own linked folder has been
  // dissolved by now.
  const TSyncFolderRef folder = Sync().List.GetSFolderRef(newSTask.directory);
  if (folder.get()) newSTask.SFolder_id = folder.get()->ID;
  const int answer = TMyProc::MessageBox(
      Format(TranslatedText("SyncTranslation", "shortcutNotLinkedAnymore"), {shortcutName}),
      "Vexil", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, true,
      kNotLinkedAnymoreID, "", true);
  // Any answer but Yes keeps the file and hands it over as a new local item.
  if (answer == mrYes) {
    OnDeleteSiteSTask(newSTask, "", "BreakSubSynchronization");
  } else {
    LocalChangeActions()->OnAddLocalSTask(folder.get(), newSTask, false, false, true);
  }
}

}  // namespace

bool HandleShortcut(TSyncTask& item) {
  return LinkOperation("TSyncTask.HandleShortcut", [&] {
    if (!item.IsShortcut()) return false;
    const std::string shortcut = TMyProc::ToPath(item.directory, item.name);
    const std::string target = TLocalProc::GetShortcutTarget(shortcut, false);
    // A link to itself is no linked file.
    if (IsFile(target) && TMyProc::ExtFileName(target) != shortcut) {
      return SetShortcutTarget(item, target);
    }
    // An empty or missing target also ends up here and is refused there. That call handles its own
    // exceptions, so a failure in it arrives as a plain false and is not logged or shown twice.
    return HandleFolderShortcut(item, target, "");
  });
}

bool HandleFolderShortcut(TSyncTask& item, const std::string& FShortcutTarget,
                          const std::string& FName) {
  return LinkOperation("TSyncTask.HandleFolderShortcut", [&] {
    TSyncList& folders = Sync().List;
    if (FShortcutTarget.empty() || !IsDirectory(FShortcutTarget) ||
        !ValidateDirectory(folders, item.directory, false) ||
        !ValidateDirectory(folders, FShortcutTarget, true)) {
      return false;
    }
    // Read before Make, which may give the item another item's id. The Save below depends on
    // whether the item had a real id of its own at the start.
    const bool hadRealId = item.HasRealId();
    if (!hadRealId) TFolderNameRoom(item).Make();
    // Kept because item.id is overwritten with the new sync folder's ID, while Save still needs
    // the id the item had before.
    const std::int64_t oldId = item.id;
    const TSyncFolderRef created =
        CreateSFolder(folders, Stem(item.name), item.HasRealId() ? item.id : -1, FShortcutTarget,
                      item.parentId, item.SFolder_id);
    if (!created.get()) return false;
    item.isFile = false;
    item.id = created.get()->ID;
    item.Status = TSyncTaskStatus::stsSynced;
    item.Action = TSyncTaskAction::staNone;
    item.shortcutTarget = FShortcutTarget;
    if (!FName.empty()) item.name = FName;
    // An item without a real id at the start is changed in memory only; storing it is left to the
    // caller.
    if (hadRealId) {
      item.Save({P::stpStatus, P::stpId, P::stpAction, P::stpName, P::stpShortcutTarget}, false,
                oldId);
    }
    RunWork(AccountServices().SendUsageEvent, "SendUsageEvent", std::string("Folder shortcut"));
    return true;
  });
}

// Changes the record alone: "Reports" becomes "Reports.lnk" there, while nothing is created or
// renamed on disk.
bool ConvertToShortcut(TSyncTask& item, const std::string& APath) {
  return CatchAndLog("TSyncTask.ConvertToShortcut", false, [&] {
    item.shortcutTarget = APath;
    item.name = TMyProc::ChangeFileExt(item.name, ".lnk");
    return item.Save({P::stpName, P::stpShortcutTarget});
  });
}

bool SetShortcutTarget(TSyncTask& item, const std::string& FShortcutTarget) {
  return CatchAndLog("TSyncTask.SetShortcutTarget", false, [&] {
    // The new target and the sub-items' paths belong to one transaction; an exception in either
    // step leaves before Commit.
    TItemTransaction transaction("TSyncTask.SetShortcutTarget");
    if (FShortcutTarget != item.shortcutTarget) {
      const std::string oldTarget = item.shortcutTarget;
      item.shortcutTarget = FShortcutTarget;
      item.Save({P::stpShortcutTarget});
      // Sub-items follow only from one target to another. Setting a first target or clearing it,
      // as BreakSubSynchronization does, leaves them alone.
      if (!item.isFile && !oldTarget.empty() && !FShortcutTarget.empty()) {
        RenameSubTasks(item, FShortcutTarget);
      }
    }
    return transaction.Commit();
  });
}

bool BreakSubSynchronization(TSyncTask& item, TSyncTask* newSTask, bool deleteOnServer,
                             bool deleteOnLocal) {
  // With sstNone and neither delete flag set, the item becomes new on the site.
  return BreakSubSynchronization(item, newSTask, deleteOnServer, deleteOnLocal, ST::sstNone,
                                 TSyncErrorType::setNone, "", false);
}

bool BreakSubSynchronization(TSyncTask& item, TSyncStopType AStopType, TSyncErrorType AErrorType,
                             const std::string& AErrorText, bool forceRemove) {
  // Without a newSTask the user is not asked about the ".lnk" file.
  return BreakSubSynchronization(item, nullptr, false, false, AStopType, AErrorType, AErrorText,
                                 forceRemove);
}

bool BreakSubSynchronization(TSyncTask& item, TSyncTask* newSTask, bool deleteOnServer,
                             bool deleteOnLocal, TSyncStopType AStopType, TSyncErrorType AErrorType,
                             const std::string& AErrorText, bool forceRemove) {
  return CatchAndLog("TSyncTask.BreakSubSynchronization", false, [&] {
    if (!item.FolderShortcut()) return true;
    TSyncFolderRef linked = item.GetSFolder();
    const TSyncFolderRef parent = linked.get() ? GetParent(*linked.get()) : TSyncFolderRef();
    // Declared before the transaction, so on an early return the transaction is destroyed first
    // and the parent's item lock released after it.
    std::unique_lock<std::recursive_mutex> items;
    if (parent.get()) items = std::unique_lock(parent.get()->csSTasks);
    TItemTransaction transaction("TSyncTask.BreakSubSynchronization");
    // deleteOnLocal wins when both flags are set. A failed deletion does not stop the operation;
    // its text is kept as the item's error text.
    if (deleteOnLocal) {
      item.SetErrorText(TLocalProc::MyDeleteFile(TMyProc::ToPath(item.directory, item.name),
                                                 item.SFolder_id, true));
    } else if (deleteOnServer) {
      // A refusal by the server leaves before Commit, with the link and its sync folder still in
      // place.
      if (!AcquireMyWeb()->deleteFolder(item.id)) return false;
    } else {
      if (AStopType != ST::sstNone) {
        SetDoNotSync(item, AStopType, AErrorType, AErrorText, forceRemove, true, false);
      } else {
        SetNewOnSite(item, true);
      }
      // The sub-items must change over to the parent before BreakSynchronization ends the folder
      // that holds them. The two delete branches skip this.
      if (linked.get()) MoveSTasksToParent(*linked.get());
    }
    // Rename is about to turn "Reports.lnk" into "Reports", but HandOverShortcutFile still needs
    // the file's name.
    const std::string shortcutName = item.name;
    SetShortcutTarget(item, "");
    Rename(item, item.directory, Stem(shortcutName));
    if (TSyncFolder* ended = linked.get()) {
      BreakSynchronization(*ended, true);
      // This function's own reference is dropped before the folder is freed; `ended` only carries
      // the pointer across.
      linked = TSyncFolderRef();
      FreeBrokenSFolder(ended);
    }
    if (!transaction.Commit()) return false;
    // The lock goes before the hand-over, which waits for the user's answer in a message box and
    // would otherwise block the parent's items meanwhile.
    if (items.owns_lock()) items.unlock();
    if (newSTask) HandOverShortcutFile(item, *newSTask, shortcutName);
    return true;
  });
}

}  // namespace vexil
