// The synced item's lookups, identity, links, transfer task and queued
// requests; the status rules are in SyncTaskStatus.cpp.
#include "model/SyncedItemRow.h"

#include <filesystem>
#include <system_error>

#include "database/DB.h"
#include "database/ItemTransaction.h"
#include "foundation/Globals.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/IconQueue.h"
#include "model/SyncController.h"
#include "sync/BackgroundQueues.h"
#include "sync/LocalPaths.h"

namespace vexil {
namespace {

using P = TSyncTaskParam;
namespace fs = std::filesystem;

// `path` is `root` or lies below it, compared component by component.
bool PathHolds(const std::string& root, const std::string& path) {
  if (root.empty()) return false;
  if (path == root) return true;
  const std::string prefix = root.back() == '/' ? root : root + "/";
  return path.starts_with(prefix);
}

// The rows of one sync folder that pass the filter; TSyncException when
// they cannot be read.
std::unique_ptr<TSyncTaskList> ReadItems(std::int64_t folderId, TSTPSet params,
                                         std::int64_t parentId, bool isFile) {
  auto list =
      GlobalDB()->GetSTasksEx(folderId, 0, params, parentId, {}, isFile, TSyncStopType::sstNone, 0);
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

void TSyncTask::AssignSyncState(const TSyncTask& Source) {
  AssignInfo(&Source);
  directory = Source.directory;
  Status = Source.Status;
  Action = Source.Action;
  SFolder_id = Source.SFolder_id;
  dateLocal = Source.dateLocal;
  doNotSync = Source.doNotSync;
  stopType = Source.stopType;
}

TOwnedRef<TSyncTask> TSyncTask::GetParent(std::int64_t oldParentId) const {
  return ItemOperation("TSyncTask.GetParent", TOwnedRef<TSyncTask>(), [&] {
    const std::int64_t parent = oldParentId != 0 ? oldParentId : parentId;
    if (parent == 0) return TOwnedRef<TSyncTask>();
    TSyncList& folders = Sync().List;
    if (parent == kSharedWithMeId) return folders.GetSharedWithMeSTask();
    return folders.GetSTask(parent, false);
  });
}

std::unique_ptr<TSyncTaskList> TSyncTask::GetSubTasks(bool recursive) const {
  return ItemOperation("TSyncTask.GetSubTasks", std::unique_ptr<TSyncTaskList>(), [&] {
    const std::int64_t folderId = ChildrensFolderId(*this);
    if (recursive && id == SFolder_id) return ReadItems(SFolder_id, {}, 0, false);
    auto list = ReadItems(folderId, {P::stpParentId}, id, false);
    // The list grows while it is walked: each folder's children go to its end.
    for (int i = 0; recursive && i < list->Count(); ++i) {
      const TSyncTask* item = list->GetItems(i);
      if (item->isFile || item->FolderShortcut()) continue;
      auto children = ReadItems(folderId, {P::stpParentId}, item->id, false);
      Append(*list, *children);
    }
    return list;
  });
}

std::unique_ptr<TSyncTaskList> TSyncTask::GetSubFolders() const {
  return ItemOperation("TSyncTask.GetSubFolders", std::unique_ptr<TSyncTaskList>(), [&] {
    const std::int64_t folderId = ChildrensFolderId(*this);
    return ReadItems(folderId, {P::stpParentId, P::stpIsFile}, id, false);
  });
}

std::unique_ptr<TSyncTaskList> TSyncTask::GetSublingTasks() const {
  return ItemOperation("TSyncTask.GetSublingTasks", std::unique_ptr<TSyncTaskList>(), [&] {
    const TSyncFolderRef folder = GetSFolder();
    if (folder.get() == nullptr) return std::make_unique<TSyncTaskList>();
    return ReadItems(folder.get()->ID, {}, 0, false);
  });
}

bool TSyncTask::ExistsLocal() const {
  return ItemOperation("TSyncTask.ExistsLocal", false, [&] {
    if (FolderShortcut()) return IsFile(TMyProc::ToPath(directory, name));
    return isFile ? IsFile(Path()) : IsDirectory(Path());
  });
}

void TSyncTask::CheckSFolderByPath() {
  ItemOperation("TSyncTask.CheckSFolderByPath", 0, [&] {
    TSyncList& folders = Sync().List;
    folders.RWLock(TLockType::ltLockForRead, "TSyncTask.CheckSFolderByPath");
    std::int64_t holder = 0;
    bool moved = false;
    try {
      const TSyncFolder* own = folders.GetSFolder(SFolder_id);
      moved = folders.Count() >= 2 && !(own != nullptr && PathHolds(own->PCFolder, directory));
      // The innermost folder that holds the directory (linked folders lie
      // inside their parents' trees).
      std::size_t longest = 0;
      for (int i = 0; moved && i < folders.Count(); ++i) {
        const TSyncFolder* folder = folders.GetItems(i);
        if (folder->Status() == TSyncFolderStatus::sfsDeleted) continue;
        if (PathHolds(folder->PCFolder, directory) && folder->PCFolder.size() > longest) {
          longest = folder->PCFolder.size();
          holder = folder->ID;
        }
      }
    } catch (...) {
      folders.RWUnLock(TLockType::ltLockForRead, "TSyncTask.CheckSFolderByPath");
      throw;
    }
    folders.RWUnLock(TLockType::ltLockForRead, "TSyncTask.CheckSFolderByPath");
    if (moved && holder != 0) SetSFolderId(holder);
    return 0;
  });
}

bool TSyncTask::SetSFolderId(std::int64_t FSFolder_Id) {
  return ItemOperation("TSyncTask.SetSFolderId", false, [&] {
    if (SFolder_id == FSFolder_Id) return false;
    SFolder_id = FSFolder_Id;
    Save({P::stpSFolderId});
    return true;
  });
}

void TSyncTask::SetId(std::int64_t newId) {
  ItemOperation("TSyncTask.SetId", 0, [&] {
    const std::int64_t oldId = id;
    TItemTransaction transaction("TSyncTask.SetId");
    try {
      if (!isFile) {
        const auto children = ReadItems(ChildrensFolderId(*this), {P::stpParentId}, id, false);
        for (int i = 0; i < children->Count(); ++i) {
          TSyncTask* child = children->GetItems(i);
          child->parentId = newId;
          child->Save({P::stpParentId, P::stpDirectory});
        }
        GlobalDB()->UpdateChildTasksParentID(oldId, newId);
      }
      const TOwnedRef<TSyncTask> known =
          HasTempId() && !isFile ? GlobalDB()->GetSTaskByID(newId) : TOwnedRef<TSyncTask>();
      // Local paths compare exactly: another case is another folder.
      if (known && known->directory == directory && known->name == name) {
        GlobalDB()->DeleteItemById(TTableList::tlSTask, oldId, isFile, 0);
        id = newId;
      } else {
        id = newId;
        Save({P::stpId}, false, oldId);
      }
    } catch (...) {
      id = oldId;  // the rows keep the old id: so does the object
      throw;
    }
    transaction.Commit();
    return 0;
  });
}

bool TSyncTask::SetDirectLink(const std::string& ADirectLink) {
  return ItemOperation("TSyncTask.SetDirectLink", false, [&] {
    TMyItem::SetDirectLink(ADirectLink);
    return Save({P::stpDirectLink});
  });
}

bool TSyncTask::SetDownloadLink(const std::string& ADownloadLink) {
  return ItemOperation("TSyncTask.SetDowlnoadLink", false, [&] {
    TMyItem::SetDownloadLink(ADownloadLink);
    return Save({P::stpDownloadLink});
  });
}

void TSyncTask::StartGetDirectLink(TThreadEndHandler FOnTerminate) {
  TMyItem::StartGetDirectLink(std::move(FOnTerminate), TProcessType::ptSync, true);
}

TOwnedRef<TDownloadTask> TSyncTask::GetDTask() const {
  return ItemOperation("TSyncTask.GetDTask", TOwnedRef<TDownloadTask>(), [&] {
    if (DTask_id == 0) return TOwnedRef<TDownloadTask>();
    return GlobalDB()->GetDTaskById(DTask_id, isFile);
  });
}

bool TSyncTask::DeleteDTask() {
  return ItemOperation("TSyncTask.DeleteDTask", false, [&] {
    if (DTask_id == 0) return true;
    // The task's own removal (files, server side, active lists) belongs to
    // the transfer engine; here its rows go and the item lets go of it.
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    db->DeleteSegmentsOk(DTask_id);
    db->DeleteDTask(DTask_id, isFile);
    DTask_id = 0;
    return Save({P::stpDTaskId});
  });
}

std::int64_t TSyncTask::UploadId() const {
  return ItemOperation("TSyncTask.MarkDTaskModified", std::int64_t{0}, [&] {
    if (!isFile || DTask_id >= 0) return std::int64_t{0};
    const TOwnedRef<TDownloadTask> task = GetDTask();
    return task && task->UploadId > 0 ? task->UploadId : std::int64_t{0};
  });
}

// The path an overlay request names: the one given, else the item's own
// place (a linked folder's place, not its target).
static std::string IconPath(const TSyncTask& item, const std::string& FPath) {
  return FPath.empty() ? TMyProc::ToPath(item.directory, item.name) : FPath;
}

void TSyncTask::SetIcon(TOverlayIconType overlayIcon, bool addParent, bool toUpdate,
                        const std::string& FPath) {
  ItemOperation("TSyncTask.SetIcon", false, [&] {
    const auto queue = IconQueueMan();
    if (!queue) return false;
    const std::string text = GetErrorText();
    queue->SetIcon(overlayIcon, nullptr, addParent, toUpdate, IconPath(*this, FPath), text);
    // A linked folder shows the state on its target as well.
    if (FPath.empty() && FolderShortcut() && stopType != TSyncStopType::sstManually) {
      queue->SetIcon(overlayIcon, nullptr, addParent, toUpdate, shortcutTarget, text);
    }
    return true;
  });
}

void TSyncTask::RemoveIcon(TOverlayIconType overlayIcon, bool toUpdateIcon,
                           const std::string& FPath) {
  ItemOperation("TSyncTask.RemoveIcon", false, [&] {
    const auto queue = IconQueueMan();
    if (!queue) return false;
    queue->RemoveIcon(overlayIcon, toUpdateIcon, IconPath(*this, FPath));
    if (FPath.empty() && FolderShortcut()) {
      queue->RemoveIcon(overlayIcon, toUpdateIcon, shortcutTarget);
    }
    return true;
  });
}

void TSyncTask::updateIcon(TOverlayIconType overlayIcon, const std::string& oldPath) {
  ItemOperation("TSyncTask.updateIcon", false, [&] {
    const auto queue = IconQueueMan();
    if (queue) queue->UpdateIcon(overlayIcon, oldPath, Path());
    return true;
  });
}

bool TSyncTask::MarkReadOnly(const std::string& ADirectory, bool AReadOnly) {
  return ItemOperation("TSyncTask.MarkReadOnly", false, [&] {
    const std::string path = TMyProc::ToPath(ADirectory, name);
    if (!isFile || !IsFile(path)) return false;
    if (const auto queue = AttribQueueMan()) queue->SetReadOnly(path, AReadOnly);
    return true;
  });
}

bool TSyncTask::MarkFilesReadOnly(bool AReadOnly) {
  return ItemOperation("TSyncTask.MarkFilesReadOnly", false, [&] {
    if (isFile) return false;
    const std::string path = TMyProc::ToPath(directory, name);
    if (IsDirectory(path)) {
      if (const auto queue = AttribQueueMan()) queue->SetReadOnly(path, AReadOnly);
    }
    return true;
  });
}

}  // namespace vexil
