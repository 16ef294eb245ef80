// The synced item's lookups, identity, transfer task and queued
// requests; the status rules are in SyncTaskStatus.cpp.
#include "sync/SyncTaskRelations.h"

#include <filesystem>
#include <system_error>

#include "database/DB.h"
#include "database/ItemTransaction.h"
#include "database/SyncListLookups.h"
#include "foundation/Globals.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/IconQueue.h"
#include "model/SyncController.h"
#include "sync/BackgroundQueues.h"
#include "sync/LocalPaths.h"
#include "sync/SyncList.h"

namespace vexil {
namespace {

using P = TSyncTaskParam;
namespace fs = std::filesystem;

// `path` is `root` or lies below it, compared component by component.
bool PathHolds(const std::string& root, const std::string& path) {
  // With an empty root, back() on the next lines would be undefined, and a sync folder without a
  // path holds nothing.
  if (root.empty()) return false;
  if (path == root) return true;
  // The closing slash keeps neighbours apart: "/s/ab" starts with "/s/a" but not with "/s/a/". A
  // root that already ends in a slash, such as "/", must not get a second one.
  const std::string prefix = root.back() == '/' ? root : root + "/";
  return path.starts_with(prefix);
}

// The rows of one sync folder that pass the filter; TSyncException when
// they cannot be read.
std::unique_ptr<TSyncTaskList> ReadItems(std::int64_t folderId, TSTPSet params,
                                         std::int64_t parentId, bool isFile) {
  // Just the columns named in params filter. GetSubTasks passes isFile false without stpIsFile and
  // still gets files.
  auto list =
      GlobalDB()->GetSTasksEx(folderId, 0, params, parentId, {}, isFile, TSyncStopType::sstNone, 0);
  // A null list means the read failed, while a folder without rows gives an empty one. Throwing
  // here keeps callers such as SetId from taking an unread folder for a childless one.
  if (!list) throw TSyncException(TranslatedText("Errors", "getFolderContent"));
  return list;
}

// Moves the items of `from` to the end of `to`, which takes them over.
void Append(TSyncTaskList& to, TSyncTaskList& from) {
  for (int i = 0; i < from.Count(); ++i) to.Add(from.GetItems(i));
  from.Clear();
}

// The sync folder whose rows hold the item's children: a linked folder is a
// sync folder of its own, under the item's id.
std::int64_t ChildrensFolderId(const TSyncTask& item) {
  return item.FolderShortcut() ? item.id : item.SFolder_id;
}

}  // namespace

// Gives an item the state of another one. GetMD5 fills a detached twin this way, so its thread
// works on an object of its own and not on the caller's.
void AssignSyncState(TSyncTask& item, const TSyncTask& Source) {
  item.AssignInfo(&Source);
  item.directory = Source.directory;
  item.Status = Source.Status;
  item.Action = Source.Action;
  item.SFolder_id = Source.SFolder_id;
  item.dateLocal = Source.dateLocal;
  item.doNotSync = Source.doNotSync;
  item.stopType = Source.stopType;
}

// A nonzero oldParentId takes the place of the item's own parentId, so a caller can ask for the
// parent from before a move. The result is empty when there is no parent or the lookup failed.
TOwnedRef<TSyncTask> GetParent(const TSyncTask& item, std::int64_t oldParentId) {
  return ItemOperation("TSyncTask.GetParent", TOwnedRef<TSyncTask>(), [&] {
    const std::int64_t parent = oldParentId != 0 ? oldParentId : item.parentId;
    if (parent == 0) return TOwnedRef<TSyncTask>();
    TSyncList& folders = Sync().List;
    if (parent == kSharedWithMeId) return GetSharedWithMeSTask(folders);
    return GetSTask(folders, parent, false);
  });
}

// Null after a failure, an empty list for a folder without children; RenameSubTasks relies on the
// difference. The recursive walk goes level by level: with B and C in the folder and D in B, the
// list is B, C, D, so a parent precedes what lies below it.
std::unique_ptr<TSyncTaskList> GetSubTasks(const TSyncTask& item, bool recursive) {
  return ItemOperation("TSyncTask.GetSubTasks", std::unique_ptr<TSyncTaskList>(), [&] {
    const std::int64_t folderId = ChildrensFolderId(item);
    // For the root of a sync folder one unfiltered read replaces a read per folder.
    if (recursive && item.id == item.SFolder_id) return ReadItems(item.SFolder_id, {}, 0, false);
    auto list = ReadItems(folderId, {P::stpParentId}, item.id, false);
    // The list grows while it is walked: each folder's children go to its end.
    for (int i = 0; recursive && i < list->Count(); ++i) {
      const TSyncTask* sub = list->GetItems(i);
      // A linked folder is listed but not entered: its children are stored under its own id, so a
      // read with this folderId would look in the wrong sync folder.
      if (sub->isFile || sub->FolderShortcut()) continue;
      auto children = ReadItems(folderId, {P::stpParentId}, sub->id, false);
      Append(*list, *children);
    }
    return list;
  });
}

std::unique_ptr<TSyncTaskList> GetSubFolders(const TSyncTask& item) {
  return ItemOperation("TSyncTask.GetSubFolders", std::unique_ptr<TSyncTaskList>(), [&] {
    const std::int64_t folderId = ChildrensFolderId(item);
    // With stpIsFile in the set, the final false does filter: files are left out. One level only.
    return ReadItems(folderId, {P::stpParentId, P::stpIsFile}, item.id, false);
  });
}

std::unique_ptr<TSyncTaskList> GetSublingTasks(const TSyncTask& item) {
  return ItemOperation("TSyncTask.GetSublingTasks", std::unique_ptr<TSyncTaskList>(), [&] {
    const TSyncFolderRef folder = item.GetSFolder();
    if (folder.get() == nullptr) return std::make_unique<TSyncTaskList>();
    // No filter, so this reads the item's whole sync folder and not just the rows that share its
    // parent.
    return ReadItems(folder.get()->ID, {}, 0, false);
  });
}

bool ExistsLocal(const TSyncTask& item) {
  return ItemOperation("TSyncTask.ExistsLocal", false, [&] {
    // A linked folder is a file on disk at its own place, so this test must come before the isFile
    // choice, which would look for a directory.
    if (item.FolderShortcut()) return IsFile(TMyProc::ToPath(item.directory, item.name));
    return item.isFile ? IsFile(item.Path()) : IsDirectory(item.Path());
  });
}

// Rename and Move call this after setting the new directory. If the item's own sync folder no
// longer holds that directory, the item passes to the one that does; if none does, it keeps its
// old folder id.
void CheckSFolderByPath(TSyncTask& item) {
  ItemOperation("TSyncTask.CheckSFolderByPath", 0, [&] {
    TSyncList& folders = Sync().List;
    folders.RWLock(TLockType::ltLockForRead, "TSyncTask.CheckSFolderByPath");
    std::int64_t holder = 0;
    bool moved = false;
    try {
      const TSyncFolder* own = folders.GetSFolder(item.SFolder_id);
      // With fewer than two sync folders there is no other one to pass to, so the search is
      // skipped.
      moved = folders.Count() >= 2 && !(own != nullptr && PathHolds(own->PCFolder, item.directory));
      // The innermost folder that holds the directory (linked folders lie
      // inside their parents' trees).
      std::size_t longest = 0;
      for (int i = 0; moved && i < folders.Count(); ++i) {
        const TSyncFolder* folder = folders.GetItems(i);
        if (folder->Status() == TSyncFolderStatus::sfsDeleted) continue;
        // Each match is a prefix of the same directory, so the longest is the innermost. An item
        // that left /t for /s/a/x matches both /s and /s/a; 4 characters beat 2, and /s/a wins.
        if (PathHolds(folder->PCFolder, item.directory) && folder->PCFolder.size() > longest) {
          longest = folder->PCFolder.size();
          holder = folder->ID;
        }
      }
    } catch (...) {
      // The lock is released by hand, so the failing path needs its own release; without it the
      // list would stay locked for reading.
      folders.RWUnLock(TLockType::ltLockForRead, "TSyncTask.CheckSFolderByPath");
      throw;
    }
    folders.RWUnLock(TLockType::ltLockForRead, "TSyncTask.CheckSFolderByPath");
    // Only the id leaves the locked section, not a folder pointer, and the row is saved after the
    // release.
    if (moved && holder != 0) SetSFolderId(item, holder);
    return 0;
  });
}

// False also when the item already has this folder id; nothing is written then.
bool SetSFolderId(TSyncTask& item, std::int64_t FSFolder_Id) {
  return ItemOperation("TSyncTask.SetSFolderId", false, [&] {
    if (item.SFolder_id == FSFolder_Id) return false;
    item.SFolder_id = FSFolder_Id;
    item.Save({P::stpSFolderId});
    return true;
  });
}

// Moves the row, and for a folder its children's parent ids, from the old id to newId in one
// transaction, so that no child is left pointing to an id that is gone.
void SetId(TSyncTask& item, std::int64_t newId) {
  ItemOperation("TSyncTask.SetId", 0, [&] {
    const std::int64_t oldId = item.id;
    TItemTransaction transaction("TSyncTask.SetId");
    try {
      if (!item.isFile) {
        const auto children = ReadItems(ChildrensFolderId(item), {P::stpParentId}, item.id, false);
        for (int i = 0; i < children->Count(); ++i) {
          TSyncTask* child = children->GetItems(i);
          child->parentId = newId;
          child->Save({P::stpParentId, P::stpDirectory});
        }
        GlobalDB()->UpdateChildTasksParentID(oldId, newId);
      }
      // A folder with a temporary id may already have a row under newId. If directory and name
      // agree, both rows mean the same folder: the temporary one is deleted and the known one
      // stays. Otherwise the item's own row changes its id.
      const TOwnedRef<TSyncTask> known = item.HasTempId() && !item.isFile
                                             ? GlobalDB()->GetSTaskByID(newId)
                                             : TOwnedRef<TSyncTask>();
      // Local paths compare exactly: another case is another folder.
      if (known && known->directory == item.directory && known->name == item.name) {
        GlobalDB()->DeleteItemById(TTableList::tlSTask, oldId, item.isFile, 0);
        item.id = newId;
      } else {
        item.id = newId;
        // The row is still stored under the old id, so Save needs it to find the row.
        item.Save({P::stpId}, false, oldId);
      }
    } catch (...) {
      item.id = oldId;  // the rows keep the old id: so does the object
      throw;
    }
    transaction.Commit();
    return 0;
  });
}

// Empty when the item has no transfer task, which DTask_id 0 stands for, or after a failure.
TOwnedRef<TDownloadTask> GetDTask(const TSyncTask& item) {
  return ItemOperation("TSyncTask.GetDTask", TOwnedRef<TDownloadTask>(), [&] {
    if (item.DTask_id == 0) return TOwnedRef<TDownloadTask>();
    return GlobalDB()->GetDTaskById(item.DTask_id, item.isFile);
  });
}

bool DeleteDTask(TSyncTask& item) {
  return ItemOperation("TSyncTask.DeleteDTask", false, [&] {
    // Having no task counts as success.
    if (item.DTask_id == 0) return true;
    // The task's own removal (files, server side, active lists) belongs to
    // the transfer engine; here its rows go and the item lets go of it.
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    db->DeleteSegmentsOk(item.DTask_id);
    db->DeleteDTask(item.DTask_id, item.isFile);
    // Cleared only after both deletions, which need the id, and then saved so that the row doesn't
    // name a deleted task.
    item.DTask_id = 0;
    return item.Save({P::stpDTaskId});
  });
}

std::int64_t UploadId(const TSyncTask& item) {
  return ItemOperation("TSyncTask.MarkDTaskModified", std::int64_t{0}, [&] {
    // Uploads have negative task ids: a file with DTask_id -12 goes on to the lookup, one with 12
    // or 0 yields 0. Folders yield 0 too.
    if (!item.isFile || item.DTask_id >= 0) return std::int64_t{0};
    const TOwnedRef<TDownloadTask> task = GetDTask(item);
    return task && task->UploadId > 0 ? task->UploadId : std::int64_t{0};
  });
}

// The path an overlay request names: the one given, else the item's own
// place (a linked folder's place, not its target).
static std::string IconPath(const TSyncTask& item, const std::string& FPath) {
  return FPath.empty() ? TMyProc::ToPath(item.directory, item.name) : FPath;
}

void SetIcon(TSyncTask& item, TOverlayIconType overlayIcon, bool addParent, bool toUpdate,
             const std::string& FPath) {
  ItemOperation("TSyncTask.SetIcon", false, [&] {
    const auto queue = IconQueueMan();
    if (!queue) return false;
    const std::string text = item.GetErrorText();
    queue->SetIcon(overlayIcon, nullptr, addParent, toUpdate, IconPath(item, FPath), text);
    // A linked folder shows the state on its target as well.
    if (FPath.empty() && item.FolderShortcut() && item.stopType != TSyncStopType::sstManually) {
      queue->SetIcon(overlayIcon, nullptr, addParent, toUpdate, item.shortcutTarget, text);
    }
    return true;
  });
}

void RemoveIcon(TSyncTask& item, TOverlayIconType overlayIcon, bool toUpdateIcon,
                const std::string& FPath) {
  ItemOperation("TSyncTask.RemoveIcon", false, [&] {
    const auto queue = IconQueueMan();
    if (!queue) return false;
    queue->RemoveIcon(overlayIcon, toUpdateIcon, IconPath(item, FPath));
    // Unlike SetIcon this ignores the stop type, so an overlay put on the target before a manual
    // stop is removed as well.
    if (FPath.empty() && item.FolderShortcut()) {
      queue->RemoveIcon(overlayIcon, toUpdateIcon, item.shortcutTarget);
    }
    return true;
  });
}

// The item must already have its new place, as Path() supplies the new path; callers keep the old
// one from before the change.
void updateIcon(TSyncTask& item, TOverlayIconType overlayIcon, const std::string& oldPath) {
  ItemOperation("TSyncTask.updateIcon", false, [&] {
    const auto queue = IconQueueMan();
    if (queue) queue->UpdateIcon(overlayIcon, oldPath, item.Path());
    return true;
  });
}

bool MarkReadOnly(TSyncTask& item, const std::string& ADirectory, bool AReadOnly) {
  return ItemOperation("TSyncTask.MarkReadOnly", false, [&] {
    const std::string path = TMyProc::ToPath(ADirectory, item.name);
    // Tested in ADirectory, which may differ from the item's own directory. A folder or a missing
    // file gives false.
    if (!item.isFile || !IsFile(path)) return false;
    // The attribute change is only queued, so true doesn't mean that the file has it yet.
    if (const auto queue = AttribQueueMan()) queue->SetReadOnly(path, AReadOnly);
    return true;
  });
}

bool MarkFilesReadOnly(TSyncTask& item, bool AReadOnly) {
  return ItemOperation("TSyncTask.MarkFilesReadOnly", false, [&] {
    if (item.isFile) return false;
    const std::string path = TMyProc::ToPath(item.directory, item.name);
    // A missing directory is skipped and still gives true; the request names the folder's path,
    // and its files are not walked here.
    if (IsDirectory(path)) {
      if (const auto queue = AttribQueueMan()) queue->SetReadOnly(path, AReadOnly);
    }
    return true;
  });
}

}  // namespace vexil
