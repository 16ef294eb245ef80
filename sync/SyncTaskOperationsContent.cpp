// A folder item's whole content added on one side, and an item's MD5.
#include "sync/SyncTaskOperationsContent.h"

#include "database/ItemTransaction.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/LocalProcListings.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "sync/LocalPaths.h"
#include "sync/ServerFolderListing.h"
#include "sync/SyncActions.h"
#include "sync/SyncList.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncTaskRelations.h"

namespace vexil {
namespace {

using P = TSyncTaskParam;

// How often a busy file is tried before its MD5 stays unknown.
constexpr int kMd5Attempts = 15;

// A new local item takes what the disk says of it; a folder its parent's
// local date.
void TakeLocalState(TSyncTask& item, const TSyncTask& parent) {
  if (item.isFile && IsFile(item.Path())) {
    item.dateLocal = TLocalProc::GetFileDateTime(item.Path());
    item.size = TLocalProc::GetFileSizeByName(item.Path());
  } else if (!item.isFile) {
    item.dateLocal = parent.dateLocal;
  }
}

}  // namespace

bool AddLocalSubltemsOnSite(TSyncTask& folderItem) {
  try {
    const TSyncFolderRef folder = folderItem.GetSFolder();
    if (folder.get() == nullptr) return false;
    const auto found = TLocalProc::GetAllFiles(folderItem.Path(), false, false, 0, "*.*", false);
    if (!found || found->Count() == 0) return false;
    const auto items = LocalItemsToSTasks(found.get());
    if (!items) return false;
    const auto actions = LocalChangeActions();
    for (int i = 0; i < items->Count(); ++i) {
      CheckExit(true, true);
      TSyncTask& item = *items->GetItems(i);
      item.SFolder_id = folder.get()->ID;
      TakeLocalState(item, folderItem);
      actions->OnAddLocalSTask(folder.get(), item, true, false, true);
    }
    return true;
  } catch (...) {
    LogCurrentException("TSyncTask.AddLocalSubltemsOnSite");
    return false;
  }
}

bool AddSiteSubItemsOnLocal(TSyncTask& item, bool onlyUnknown) {
  try {
    const TSyncFolderRef folder = item.GetSFolder();
    if (folder.get() == nullptr) return false;
    // A file has nothing below it on the server. The service numbers files
    // and folders apart, so a listing by a file's id would bring the content
    // of whichever folder has the same number.
    if (item.isFile) return true;
    int errorCode = -1;
    const auto listed = GetDirItemsAsSTasks(item.Path(), errorCode, item.id);
    if (!listed) throw TSyncException(TranslatedText("Errors", "getFolderContent"));
    TItemTransaction transaction("TSyncTask.AddSiteSubItemsOnLocal");
    for (int i = 0; i < listed->Count(); ++i) {
      CheckExit(true, true);
      TSyncTask& child = *listed->GetItems(i);
      if (onlyUnknown && GetActiveSTask(child.id, child.isFile)) continue;
      OnAddSiteSTask(folder.get(), child, true, true, std::string(), false,
                     "AddSiteSubItemsOnLocal");
    }
    transaction.Commit();
    return true;
  } catch (...) {
    LogCurrentException("TSyncTask.AddSiteSubItemsOnLocal");
    return false;
  }
}

void GetMD5(TSyncTask& item, bool inThread) {
  ItemOperation("TSyncTask.GetMD5", 0, [&] {
    if (inThread) {
      TOwnedRef<TSyncTask> twin(new TSyncTask);
      AssignSyncState(*twin, item);
      auto* thread = new TGetSTaskMD5Thread(std::move(twin));
      thread->SetFreeOnTerminate(true);
      thread->Start();
      return 0;
    }
    const std::string local = TLocalProc::GetFileMD5(item.Path(), kMd5Attempts);
    if (!local.empty()) {
      item.md5 = local;
      item.Save({P::stpMD5});
    }
    return 0;
  });
}

TGetSTaskMD5Thread::TGetSTaskMD5Thread(TOwnedRef<TSyncTask> PSTask) : STask(std::move(PSTask)) {}

void TGetSTaskMD5Thread::Execute() {
  try {
    GetMD5(*STask, false);
  } catch (...) {
    LogCurrentException("TGetSTaskMD5Thread.Execute");
  }
}

}  // namespace vexil
