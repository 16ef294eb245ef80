/*
 * Looks up sync folders by id, path or active choice, scanning the list under its read lock. The
 * Ref variants wrap the plain lookups and return a held folder. The active folder is a bare
 * pointer, checked against the list at each use.
 */
#include "foundation/Sync.h"

#include "foundation/InterfaceController.h"
#include "foundation/MyProcPaths.h"

namespace vexil {
namespace {

// The folder list's read lock for one scope.
class Reading {
 public:
  explicit Reading(TSyncList& list) : list_(list) {
    list_.RWLock(TLockType::ltLockForRead, "Folders");
  }
  ~Reading() { list_.RWUnLock(TLockType::ltLockForRead, "Folders"); }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

 private:
  TSyncList& list_;
};

}  // namespace

TSyncList::~TSyncList() {
  ClearItems();
}

TSyncFolder* TSyncList::GetSFolder(std::int64_t SFolder_id) {
  try {
    const Reading reading(*this);
    TSyncFolder* found = nullptr;
    for (int i = 0; i < Count(); ++i) {
      TSyncFolder* folder = GetItems(i);
      if (folder->ID == SFolder_id && folder->Status() != TSyncFolderStatus::sfsDeleted) {
        found = folder;
      }
    }
    return found;
  } catch (...) {
    LogCaught("TSyncList.GetSFolder2");
    return nullptr;
  }
}

TSyncFolderRef TSyncList::GetSFolderRef(std::int64_t SFolder_id) {
  // Held across the nested lookup until the reference is taken; otherwise the folder could leave
  // the list in between.
  const Reading reading(*this);
  return TSyncFolderRef(GetSFolder(SFolder_id));
}

TSyncFolder* TSyncList::GetSFolder(const std::string& directory) {
  try {
    const Reading reading(*this);
    TSyncFolder* found = nullptr;
    for (int i = 0; i < Count(); ++i) {
      TSyncFolder* folder = GetItems(i);
      // List position decides, not depth: for /a/b/c, roots /a then /a/b give /a/b, the reverse
      // order gives /a.
      if (folder->Status() != TSyncFolderStatus::sfsDeleted &&
          TMyProc::PathIsAtOrBelow(directory, folder->PCFolder)) {
        found = folder;
      }
    }
    return found;
  } catch (...) {
    LogCaught("TSyncList.GetSFolder");
    return nullptr;
  }
}

TSyncFolderRef TSyncList::GetSFolderRef(const std::string& directory) {
  const Reading reading(*this);
  return TSyncFolderRef(GetSFolder(directory));
}

TSync::~TSync() {
  // Frees the folders while the members declared after List still exist.
  List.ClearItems();
}

TSyncFolder* TSync::FindActive() {
  for (int i = 0; i < List.Count(); ++i) {
    // Compared by address only, so a chosen folder no longer listed is not dereferenced; callers
    // hold the list's lock.
    if (List.GetItems(i) == FActiveSFolder) return FActiveSFolder;
  }
  return List.Count() > 0 ? List.GetItems(0) : nullptr;
}

TSyncFolder* TSync::GetActiveSFolder() {
  const Reading reading(List);
  return FindActive();
}

TSyncFolderRef TSync::GetActiveSFolderRef() {
  const Reading reading(List);
  return TSyncFolderRef(FindActive());
}

void TSync::SetActiveSFolder(TSyncFolder* folder) {
  List.Lock();
  FActiveSFolder = folder;
  List.UnLock();
}

}  // namespace vexil
