// The undo of local changes the user may not make in a folder shared with
// him: a new item is stopped, a deletion restored from the Trash (or the
// server's copy fetched again), a rename turned back, a change kept as a
// conflicted copy while the server's version comes back.
#include "sync/SyncTaskCancel.h"

#include <string>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/LocalProcRecycleBin.h"
#include "foundation/Log.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "serverapi/Account.h"
#include "sync/LocalPaths.h"
#include "sync/SyncActions.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncTaskAnalysis.h"
#include "sync/SyncTaskOperations.h"
#include "sync/SyncTaskSharing.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"

namespace vexil {
namespace {

using A = TSyncHistoryTaskAction;
using P = TSyncTaskParam;
using ST = TSyncStopType;

// The notice of a refused change, once while the account's flag says it was
// not shown yet.
void NoticeOnce(const std::string& text) {
  TAccount* account = gAccount.Get();
  if (account && account->LimitStatus && account->LimitStatus->NoPermissionsLimit.exchange(true)) {
    return;
  }
  TMyProc::ShowBalloonHint(text, THintTypeEx::htErrorPermission, false);
}

// What a refused change tells: a shared folder's own root has its own text.
std::string NoticeText(const TSyncTask& item) {
  return ErrorsText(item.IsInSharedWithMeFolder() ? "NoRightsInSharedWithMe"
                                                  : "hasntFolderPermission");
}

bool Analysing(const TSyncFolder& folder) {
  return folder.Status() == TSyncFolderStatus::sfsAnalyzing;
}

// An ignore event the caller withdraws when the disk step does not happen.
class TExpectedEvent {
 public:
  TExpectedEvent(TSyncFolder* folder, const std::string& path, A action) : folder_(folder) {
    if (folder_) {
      event_ = new TIgnoreEvent(path, action);
      folder_->IgnoreEvents.Add(event_);
    }
  }
  void Withdraw() {
    if (folder_) folder_->IgnoreEvents.Withdraw(event_);
  }

 private:
  TSyncFolder* folder_;
  TIgnoreEvent* event_ = nullptr;
};

// The server's version comes back (a folder with its content).
void FetchServerVersion(TSyncFolder* folder, TSyncTask& item, const char* callerTag) {
  OnAddSiteSTask(folder, item, false, true, "", !item.isFile, callerTag);
}

// Puts the item's local copy back from the Trash; true when it is there again.
bool RestoreFromTrash(TSyncFolder* folder, const TSyncTask& item, const std::string& path) {
  if (!IsDirectory(item.directory) || !TLocalProc::IsFSObjInOSRecycleBin(path, !item.isFile, "")) {
    return false;
  }
  TExpectedEvent added(folder, path, A::shtaAdded);
  const bool restored = TLocalProc::RestoreFSObjFromRecycleBin(path, !item.isFile, item.md5) &&
                        (item.isFile ? IsFile(path) : IsDirectory(path));
  if (!restored) added.Withdraw();
  return restored;
}

void LogRenamed(const std::string& newPath, const char* context) {
  if (TLog* log = gLog.Get()) log->AddText("Renamed to " + newPath, context);
}

}  // namespace

bool CheckToCancel(TSyncTask& item, TSyncHistoryTaskAction AAction, const std::string& ANewName,
                   TSyncFolder* ASFolder) {
  return CatchAndLog("TSyncTask.CheckToCancel", false, [&] {
    if (item.stopType != ST::sstNone) return false;
    switch (AAction) {
      case A::shtaAdded:
        return CancelAdd(item, ASFolder);
      case A::shtaDeleted:
      case A::shtaRenamedOld:
      case A::shtaRenamedNew:
      case A::shtaUpdated:
        break;
      default:
        return false;
    }
    if (HasEditRights(item, true)) return false;
    if (AAction == A::shtaDeleted) {
      CancelDelete(item);
    } else if (AAction == A::shtaUpdated) {
      CancelUpdate(item);
    } else {
      CancelRename(item, ANewName, ASFolder);
    }
    return true;
  });
}

bool CancelAdd(TSyncTask& item, TSyncFolder* ASFolder) {
  return CatchAndLog("TSyncTask.CancelAdd", false, [&] {
    if (!ASFolder) return false;
    if (HasEditRights(item, item.isFile)) return false;
    if (!Analysing(*ASFolder)) {
      if (item.isFile) {
        NoticeOnce(NoticeText(item));
      } else {
        TMyProc::ShowBalloonHint(NoticeText(item), THintTypeEx::htError, false);
      }
    }
    SetDoNotSync(item, ST::sstPermission, false, false);
    return true;
  });
}

bool CancelDelete(TSyncTask& item) {
  return CatchAndLog("TSyncTask.CancelDelete", false, [&] {
    NoticeOnce(ErrorsText("hasntFolderPermission"));
    const TSyncFolderRef held = item.GetSFolder();
    TSyncFolder* folder = held.get();
    const std::string path = TMyProc::ToPath(item.directory, item.name);
    const bool inTrash =
        IsDirectory(item.directory) && TLocalProc::IsFSObjInOSRecycleBin(path, !item.isFile, "");
    if (!inTrash) {
      FetchServerVersion(folder, item, item.isFile ? "CancelDelete4" : "CancelDelete7");
    } else if (!RestoreFromTrash(folder, item, path)) {
      FetchServerVersion(folder, item, item.isFile ? "CancelDelete2" : "CancelDelete5");
    } else if (!item.isFile) {
      SetSynced(item, true);
      AnalyzeSubTasks(item, TSyncAnalysisType::satBoth, 0, false);
    } else if (TLocalProc::GetFileMD5(path, 1) == item.md5) {
      SetSynced(item, true);
    } else {
      // Another file of that name came back: it goes again, and the
      // server's version takes its place.
      TLocalProc::MyDeleteFile(path, folder, true);
      FetchServerVersion(folder, item, "CancelDelete1");
    }
    return true;
  });
}

bool CancelRename(TSyncTask& item, const std::string& ANewName, TSyncFolder* ASFolder) {
  return CatchAndLog("TSyncTask.CancelRename", false, [&] {
    NoticeOnce(NoticeText(item));
    TSyncFolderRef held;
    TSyncFolder* folder = ASFolder;
    if (!folder) {
      held = item.GetSFolder();
      folder = held.get();
    }
    if (!folder) return false;
    const std::string renamed = TMyProc::ToPath(item.directory, ANewName);
    const std::string own = TMyProc::ToPath(item.directory, item.name);
    const std::string failed = item.isFile ? TLocalProc::MyRenameFile(renamed, own, folder)
                                           : TLocalProc::MyRenameDir(renamed, own, folder);
    if (failed.empty()) {
      SetSynced(item, true);
      return true;
    }
    // The renamed copy stays a local item of its own; the server's version
    // comes back under the old name.
    SeparateLocal(item, ANewName);
    Synchronize(item, -1, false);
    return true;
  });
}

bool CancelUpdate(TSyncTask& item) {
  return CatchAndLog("TSyncTask.CancelUpdate", false, [&] {
    NoticeOnce(ErrorsText("hasntFolderPermission"));
    const TOwnedRef<TSyncTask> copy = SeparateLocalEx(item, "");
    if (copy && copy.get() != &item) {
      const TSyncFolderRef folder = copy->GetSFolder();
      const std::string newPath =
          TLocalProc::RenameToConflictedCopy(copy->directory, copy->name, true);
      LogRenamed(newPath, "CancelUpdate");
      // Without the rename the download would take the changed file's place.
      if (newPath.empty() ||
          !TLocalProc::MyRenameFile(copy->Path(), newPath, folder.get()).empty()) {
        throw TRenameFileException(copy->Path());
      }
      copy->name = TMyProc::ExtractDirName(newPath);
      copy->Save({P::stpName});
      LocalChangeActions()->OnAddLocalSTask(folder.get(), *copy, false, false, false);
    }
    Synchronize(item, -1, false);
    return true;
  });
}

}  // namespace vexil
