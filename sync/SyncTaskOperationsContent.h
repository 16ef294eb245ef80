#pragma once

#include "foundation/Globals.h"
#include "foundation/SharedObject.h"
#include "model/SyncedItemRow.h"
#include "platform/Thread.h"

namespace vexil {

// A folder item's whole content added on one side, and an item's MD5
// (sync/SyncTaskOperationsContent.cpp). Any engine thread.

// Every local (server) item below the folder item becomes a new item to
// upload (download); false when none could be listed or on a failure
// (logged under "TSyncTask.<operation>"). A file item has no server content
// below it: AddSiteSubItemsOnLocal answers true for it without a listing;
// with `onlyUnknown` it adds only the server items that have no row yet.
bool AddLocalSubltemsOnSite(TSyncTask& item);
bool AddSiteSubItemsOnLocal(TSyncTask& item, bool onlyUnknown = false);
// Stores the MD5 of the item's local file (in a thread of its own with the
// flag); a file that cannot be read leaves it as it was. Failures are logged
// under "TSyncTask.GetMD5".
void GetMD5(TSyncTask& item, bool inThread);

// Computes and stores the MD5 of a detached twin of an item, which it owns;
// starts at once and frees itself. Failures are logged under
// "TGetSTaskMD5Thread.Execute".
class TGetSTaskMD5Thread : public TThread {
 public:
  explicit TGetSTaskMD5Thread(TOwnedRef<TSyncTask> PSTask);

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_{&TThreadCount::GetSTaskMD5};
  TOwnedRef<TSyncTask> STask;
};

}  // namespace vexil
