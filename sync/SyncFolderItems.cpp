// The synced items of a sync folder: its cached root item and the STask rows
// of the folder, read and written on demand.
#include "sync/SyncFolderItems.h"

#include "database/DB.h"
#include "database/SyncListLookups.h"
#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncTaskAnalysis.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"

namespace vexil {
namespace {

// The length test comes first because size() - 4 would wrap around for a shorter name and make
// substr throw. Case is folded on both sides, so "Docs.LNK" matches, and so does a bare ".lnk".
bool EndsWithLnk(const std::string& name) {
  return name.size() >= 4 && CaseFold(name.substr(name.size() - 4)) == CaseFold(".lnk");
}

}  // namespace

TOwnedRef<TSyncTask> GetRoot(TSyncFolder& folder) {
  return CatchAndLog("TSyncFolder.GetRoot", TOwnedRef<TSyncTask>(), [&] {
    // The root item is stored under the folder's own ID, which is why FindDir can answer folder.ID
    // for the local root.
    return folder.CachedRoot([&] { return GetSTask(Sync().List, folder.ID, false); });
  });
}

void SetRootUpdated(TSyncFolder& folder) {
  try {
    if (TOwnedRef<TSyncTask> root = GetRoot(folder)) SetUpdated(*root, true, true);
  } catch (...) {
    LogCaught("TSyncFolder.SetRootUpdated");
  }
}

TOwnedRef<TSyncTask> GetSTaskByID(TSyncFolder& folder, std::int64_t STask_id, bool IsFile) {
  return CatchAndLog("TSyncFolder.GetSTaskbyId", TOwnedRef<TSyncTask>(),
                     [&] { return GlobalDB()->GetSTaskById(folder.ID, STask_id, IsFile); });
}

TOwnedRef<TSyncTask> GetSTaskByName(TSyncFolder& folder, const std::string& Name,
                                    const std::string& Directory, bool IsFile,
                                    TSyncAnalysisType SyncType) {
  return CatchAndLog("TSyncFolder.GetSTaskByName", TOwnedRef<TSyncTask>(), [&] {
    // Kept in a local so that both lookups below use the same database object and it stays alive
    // between them.
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    TOwnedRef<TSyncTask> found = db->GetSTaskByName(Name, Directory, IsFile, &folder, SyncType, 0);
    // A linked folder's item carries its shortcut's name.
    if (!found && IsFile && EndsWithLnk(Name)) {
      // The item found this way is a folder item although the caller asked for a file, so callers
      // must not assume the kind they passed in.
      found = db->GetSTaskByName(Name, Directory, false, &folder, SyncType, 0);
    }
    return found;
  });
}

// Splits the path into name and parent and looks that pair up. With PCFolder "/home/u/Sync",
// "/home/u/Sync/Docs/" loses its last slash and is searched as "Docs" in "/home/u/Sync". A failed
// lookup gives 0, just like an unknown folder.
std::int64_t FindDir(TSyncFolder& folder, const std::string& Directory) {
  return CatchAndLog("TSyncFolder.FindDir", std::int64_t{0}, [&]() -> std::int64_t {
    std::string dir = Directory;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Local paths compare exactly.
    if (dir == folder.PCFolder) return folder.ID;
    const std::size_t slash = dir.rfind('/');
    // Rejects a bare name without a slash, and "/" itself, which the trimming above leaves whole
    // and which has no name part.
    if (slash == std::string::npos || slash + 1 >= dir.size()) return 0;
    // For "/Docs" the slash is at 0 and substr would give an empty parent, so "/" is put in its
    // place.
    const std::string parent = slash == 0 ? "/" : dir.substr(0, slash);
    const TOwnedRef<TSyncTask> item =
        GetSTaskByName(folder, dir.substr(slash + 1), parent, false, TSyncAnalysisType::satBoth);
    return item ? item->id : 0;
  });
}

std::unique_ptr<TSyncTaskList> GetSTasks(TSyncFolder& folder, int Count, TSTPSet STaskParams,
                                         std::int64_t FParentId, TSTSSet Statuses, bool IsFile,
                                         TSyncStopType stopType) {
  return CatchAndLog("TSyncFolder.GetStasks2", std::unique_ptr<TSyncTaskList>(), [&] {
    return GlobalDB()->GetSTasksEx(folder.ID, Count, STaskParams, FParentId, Statuses, IsFile,
                                   stopType, 0);
  });
}

std::unique_ptr<TSyncTaskList> GetSTasks(TSyncFolder& folder, TSTPSet STaskParams,
                                         std::int64_t FParentId, TSTSSet Statuses, bool IsFile,
                                         TSyncStopType stopType) {
  return CatchAndLog("TSyncFolder.GetStasks", std::unique_ptr<TSyncTaskList>(), [&] {
    return GlobalDB()->GetSTasksEx(folder.ID, 0, STaskParams, FParentId, Statuses, IsFile, stopType,
                                   0);
  });
}

bool DeleteSTaskById(TSyncFolder& folder, std::int64_t STask_id, bool IsFile) {
  // The item id goes first and the folder's ID last, the reverse of GetSTaskById; both are 64-bit
  // integers, so a swap would compile unnoticed.
  return CatchAndLog("TSyncFolder.DeleteSTaskById", false,
                     [&] { return GlobalDB()->DeleteSTask(STask_id, IsFile, folder.ID); });
}

void ClearSTasks(TSyncFolder& folder, bool deleteRoot) {
  CatchAndLog("TSyncFolder.ClearSTasks", false,
              [&] { return GlobalDB()->DeleteSTasks(folder.ID, deleteRoot); });
  // Reached even when the deletion failed, since the answer of CatchAndLog is dropped.
  if (deleteRoot) folder.UpdateRootSTask();
}

// Stops at the first item that fails to save; this function does not undo the ones saved before
// it. An empty list answers true.
bool SaveSTasks(const TSyncTaskList& STasks, bool toAdd) {
  return CatchAndLog("TSyncFolder.SaveSTasks", false, [&] {
    for (int i = 0; i < STasks.Count(); ++i) {
      if (!STasks.GetItems(i)->Save({}, toAdd)) return false;
    }
    return true;
  });
}

bool MoveSTasksToParent(TSyncFolder& folder) {
  return CatchAndLog("TSyncFolder.MoveSTasksToParent", false,
                     [&] { return GlobalDB()->SetSTSFolderId(folder.ID, folder.ParentID); });
}

// Unlike the other operations here, this one logs and then raises again, so the caller learns of a
// stop. The failure of a single item is only logged, and the loop goes on with the next.
void CheckSTasksAnalyzing(TSyncFolder& folder) {
  try {
    CheckExit(true);
    std::unique_ptr<TSyncTaskList> items =
        GetSTasks(folder, {TSyncTaskParam::stpStatus}, 0, {TSyncTaskStatus::stsAnalyzing}, false,
                  TSyncStopType::sstNone);
    // A failed query yields a null list, which ends the loop at once like an empty one.
    for (int i = 0; items && i < items->Count(); ++i) {
      CheckExit(true);
      TSyncTask& item = *items->GetItems(i);
      try {
        if (AnalyzeSubTasks(item, TSyncAnalysisType::satBoth, 0, false)) {
          CheckIfDirSynced(item, true);
        } else {
          SetDoNotSync(item, TranslatedText("Captions", "reanalyzeFolderErr"));
        }
        item.Save({TSyncTaskParam::stpStatus});
      } catch (const TEmptyException&) {
        // An abort must leave the loop; the handler below would log it as this item's failure and
        // carry on.
        throw;
      } catch (...) {
        LogCaught("TSyncFolder.CheckSTasksAnalyzing(for)");
      }
    }
  } catch (...) {
    LogCaught("TSyncFolder.CheckSTasksAnalyzing");
    throw;
  }
}

}  // namespace vexil
