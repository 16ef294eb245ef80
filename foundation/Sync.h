#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/MyList.h"
#include "foundation/SharedObject.h"
#include "foundation/SyncFolder.h"
#include "foundation/SyncTask.h"

namespace vexil {

class TSyncProcess;

// The sync controller's list of sync folders; owns them (ClearItems frees
// them). Searches hold the list's read lock.
class TSyncList : public TMyList<TSyncFolder> {
 public:
  ~TSyncList() override;

  // The last folder of that id whose status is not sfsDeleted, or nil; no
  // reference is taken, so only a caller that knows the folder stays may use it.
  TSyncFolder* GetSFolder(std::int64_t SFolder_id);
  // The same folder held by a counted reference taken under the list's lock,
  // so that it outlives the caller's use; empty when there is none.
  TSyncFolderRef GetSFolderRef(std::int64_t SFolder_id);

  // Defined by the sync engine (sync/SyncList.cpp).
  // The live row of that id and kind in any sync folder; nil when there is
  // none or it cannot be read (logged).
  TOwnedRef<TSyncTask> GetSTask(std::int64_t ID, bool isFile);
  // The item of the virtual "Shared With Me" folder when its row and its
  // local folder exist; nil otherwise.
  TOwnedRef<TSyncTask> GetSharedWithMeSTask();
};

// The sync controller: what the lower layers use of it.
class TSync {
 public:
  TSync() = default;
  ~TSync();
  TSync(const TSync&) = delete;
  TSync& operator=(const TSync&) = delete;

  TSyncList List;
  std::string activeRootName;
  // The sync engine's transfer process (made by the transfer engine); its
  // running threads hold it too, so it outlives them.
  std::shared_ptr<TSyncProcess> Process;
  // The sync root the main window shows (0: none); the status of its items
  // ends at it and refreshes the window instead.
  std::atomic<std::int64_t> currentDirID{0};

  // The active sync folder (the first of the list when none is set), nil
  // when there is none.
  TSyncFolder* GetActiveSFolder();
  // The same, held by a counted reference taken under the list's lock.
  TSyncFolderRef GetActiveSFolderRef();
  void SetActiveSFolder(TSyncFolder* folder);

 private:
  TSyncFolder* FindActive();
  TSyncFolder* FActiveSFolder = nullptr;
};

}  // namespace vexil
