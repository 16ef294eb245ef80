/*
 * Keeps the account's folders as a flat list in which parent ids form the tree, and starts the
 * threads that create a folder on the server or read one again. Node methods look for relatives in
 * Account().List, so they act on that one list wherever the node itself came from. The list's own
 * methods hold its lock through TListLock while they search or change it. Work runs inside
 * CatchAndLog, so an exception ends in the log and the caller gets the fallback value named there.
 */
#include "serverapi/AccountList.h"

#include <memory>

#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcTexts.h"
#include "foundation/Seam.h"
#include "serverapi/Account.h"
#include "serverapi/AccountThreads.h"

namespace vexil {
namespace {

// Holds a list's lock of the given type for a scope.
template <class L>
class TListLock {
 public:
  // Tied to the scope, so the early returns and exceptions in the methods below release the lock
  // as well.
  TListLock(L& list, TLockType type) : list_(list), type_(type) { list_.RWLock(type_); }
  ~TListLock() { list_.RWUnLock(type_); }
  TListLock(const TListLock&) = delete;
  TListLock& operator=(const TListLock&) = delete;

 private:
  L& list_;
  TLockType type_;
};

// Starts `thread`; unless `wait`, it frees itself and is let go. Waiting, the
// caller keeps it for its results.
template <class T>
void StartThread(std::unique_ptr<T>& thread, bool wait) {
  // Must be settled before Start, as a short thread could end before a later change.
  thread->SetFreeOnTerminate(!wait);
  if (!wait) {
    // Ownership is dropped before the start, which leaves the caller's pointer null;
    // StartCreateFolder tells the two cases apart by that.
    thread.release()->Start();
    return;
  }
  thread->Start();
  InterfaceController()->SafeWaitFor(*thread);
}

}  // namespace

TMyDir::TMyDir(const TMyItem* PItem) {
  if (PItem == nullptr) return;
  id = PItem->id;
  parentId = PItem->parentId;
  removed = PItem->Removed();
  name = PItem->name;
  shared = PItem->shared;
}

// 0 means that no item has the name, so RenameDuplicateItem accepts its first candidate.
std::int64_t TMyDir::MyItemNameExists(const std::string& /*name*/, bool /*isFile*/) const {
  return 0;
}

void TMyDir::IncFilesCount(int Count) {
  CatchAndLog("TMyDir.IncFilesCount", 0, [&] {
    for (TMyDir* dir = this; dir != nullptr; dir = Account().List.GetMyDirById(dir->parentId)) {
      if (TMyItem* item = dir->GetMyItem()) item->size += Count;
    }
    return 0;
  });
}

std::string TMyDir::RenameDuplicateItem(const std::string& oldName, bool isFile) {
  return CatchAndLog("TMyDir.RenameDuplicateItem", oldName, [&] {
    // Only the last dot splits the name: "a.tar.gz" becomes "a.tar(1).gz", "notes" becomes
    // "notes(1)" and ".profile" becomes "(1).profile".
    const auto dot = oldName.rfind('.');
    const std::string stem = dot == std::string::npos ? oldName : oldName.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : oldName.substr(dot);
    for (int n = 1;; ++n) {
      std::string candidate = stem + "(" + std::to_string(n) + ")" + ext;
      if (MyItemNameExists(candidate, isFile) == 0) return candidate;
    }
  });
}

namespace {

Seam<std::function<void(std::int64_t, bool)>> gSharedIconUpdater("SharedIconUpdater");
std::atomic<bool> gToldNoUpdater{false};

}  // namespace

void SetSharedIconUpdater(std::function<void(std::int64_t id, bool shared)> updater) {
  gSharedIconUpdater.Set(std::move(updater));
}

void TMyDir::UpdateSharedIcon() {
  CatchAndLog("TMyDir.UpdateSharedIcon", 0, [&] {
    // A copy of the function is called, so replacing the updater meanwhile does not disturb a call
    // under way.
    const auto updater = gSharedIconUpdater.Get();
    if (updater) {
      updater(id, shared);
    } else if (!gToldNoUpdater.exchange(true)) {
      if (TLog* log = gLog.Get()) log->AddText("The shared-icon updater is not set", "TMyDir");
    }
    return 0;
  });
}

bool TMyDir::SetSynced(bool FSynced) {
  return CatchAndLog("TMyDir.SetSynced", false, [&] {
    Synced = FSynced;
    auto& dirs = Account().List.Dirs;
    for (int i = 0; i < dirs.Count(); ++i) {
      TMyDir* child = dirs.GetItems(i);
      // Each child repeats the scan for its own children: from node 5, a node 6 with parent 5 is
      // set, then a node 7 with parent 6. The test against this stops a node that is its own
      // parent, such as one with the default id and parentId of 0, from recursing forever.
      if (child != this && child->parentId == id) child->SetSynced(FSynced);
    }
    return true;
  });
}

std::int64_t TMyDir::StartCreateFolder(const std::string& FName, bool FShared, bool FWaitFor) {
  return CatchAndLog("TMyDir.StartCreateFolder", std::int64_t{0}, [&]() -> std::int64_t {
    auto thread = std::make_unique<TCreateFolderThread>(this);
    thread->dirName = FName;
    thread->shared = FShared;
    StartThread(thread, FWaitFor);
    // The pointer is null when the thread was let go, which gives 0 at once; after a wait it still
    // holds the thread and its result.
    return thread ? thread->id : 0;
  });
}

void TMyDir::Update(bool silent, bool wait) {
  CatchAndLog("TMyDir.Update", 0, [&] {
    auto thread = std::make_unique<TUpdateDirThread>(this, silent);
    StartThread(thread, wait);
    return 0;
  });
}

TMyDir* TAccountList::GetMyDirById(std::int64_t id, int& listId) {
  // Set outside CatchAndLog, so the index is -1 after an error too.
  listId = -1;
  return CatchAndLog("TAccountList.GetMyDirById2", static_cast<TMyDir*>(nullptr), [&] {
    const TListLock reading(Dirs, TLockType::ltLockForRead);
    for (int i = 0; i < Dirs.Count(); ++i) {
      if (Dirs.GetItems(i)->id == id) {
        listId = i;
        // The read lock ends with this return, so the pointer stays good only as long as nobody
        // deletes the node.
        return Dirs.GetItems(i);
      }
    }
    return static_cast<TMyDir*>(nullptr);
  });
}

bool TAccountList::DeleteMyDirById(std::int64_t id) {
  return CatchAndLog("TAccountList.DeleteMyDirById", false, [&] {
    // Held from the lookup to the removal, so the index found still belongs to the same node when
    // it is deleted.
    const TListLock writing(Dirs, TLockType::ltLockForWrite);
    int index = -1;
    TMyDir* dir = GetMyDirById(id, index);
    if (dir == nullptr) return false;
    Dirs.Delete(index);
    delete dir;
    return true;
  });
}

bool TAccountList::MoveItems(TMyList<TMyItem>* MyItems, std::int64_t toParentId) {
  return CatchAndLog("TAccountList.MoveItems", false, [&] {
    // No list counts as success, since there is nothing to move.
    if (MyItems == nullptr) return true;
    const TListLock writing(*MyItems, TLockType::ltLockForWrite);
    for (int i = 0; i < MyItems->Count(); ++i) MyItems->GetItems(i)->parentId = toParentId;
    return true;
  });
}

std::vector<TAccountFolder> TAccountList::Folders() {
  // An error gives an empty vector, which a caller cannot tell from an account without folders.
  return CatchAndLog("TAccountList.Folders", std::vector<TAccountFolder>(), [&] {
    const TListLock reading(Dirs, TLockType::ltLockForRead);
    std::vector<TAccountFolder> folders;
    for (int i = 0; i < Dirs.Count(); ++i) {
      const TMyDir* dir = Dirs.GetItems(i);
      folders.push_back({dir->id, dir->parentId, dir->name, dir->extraFolder});
    }
    return folders;
  });
}

}  // namespace vexil
