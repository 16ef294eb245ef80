/*
 * Fills the signed-in account's folder list from the service's listing. LoadAccountFolders fetches
 * the listing when the list is empty and passes it to TakeAccountFolders, which rebuilds the list
 * under its write lock and drops entries that IsUsableFolderName refuses.
 */
#include "app/controller/AccountFolders.h"

#include <cstdint>
#include <exception>
#include <string>

#include "foundation/AccountTree.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "model/SyncController.h"
#include "platform/Utf8.h"
#include "serverapi/Account.h"
#include "serverapi/MyItemServer.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

constexpr const char* kAccountRootName = "Vexil";

}  // namespace

bool IsUsableFolderName(const std::string& AName) {
  if (AName.empty() || AName == "." || AName == "..") return false;
  // The explicit length 3 keeps the NUL in the searched set; built from the bare literal, the set
  // would end before it.
  if (AName.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
  return IsValidUtf8(AName);
}

void LogSkippedFolder(std::int64_t AId, const char* AContext) {
  if (gLog.Get()) {
    Log().AddText("folder " + std::to_string(AId) + " skipped: its name cannot be a local folder",
                  AContext);
  }
}

void TakeAccountFolders(TMyOwnedList<TMyItem>* AFolders, const char* AContext) {
  auto& dirs = Account().List.Dirs;
  const TListLock writing(dirs, TLockType::ltLockForWrite, AContext);
  dirs.ClearItems();
  // A null listing still empties the list, because the clearing comes before this loop.
  for (int i = 0; AFolders != nullptr && i < AFolders->Count(); ++i) {
    TMyItem* folder = AFolders->GetItems(i);
    if (folder == nullptr || IsPseudoFolderId(folder->id)) continue;
    // Only the entry at index 0 may be nameless; a nameless one further on fails the name check
    // and is skipped.
    if (i == 0 && folder->name.empty()) {
      folder->name = kAccountRootName;
      folder->parentId = 0;
    } else if (!IsUsableFolderName(folder->name)) {
      LogSkippedFolder(folder->id, AContext);
      continue;
    }
    AddToMyItems(*folder, false, false);
  }
}

void LoadAccountFolders() {
  constexpr const char* kContext = "TLoadDataThread.LoadAccountFolders";
  try {
    auto& dirs = Account().List.Dirs;
    // Tested before the request, so a list that is already filled costs no call to the service.
    if (dirs.Count() > 0) return;
    auto folders = AcquireMyWeb()->getAllFolders();
    // A folder tree may have filled the list meanwhile: that list stays,
    // since the tree's nodes are its nodes.
    const TListLock writing(dirs, TLockType::ltLockForWrite, kContext);
    // TakeAccountFolders takes the same write lock again inside this one, so the lock must allow
    // re-entry by its thread.
    if (dirs.Count() == 0) TakeAccountFolders(folders.get(), kContext);
  } catch (const std::exception& E) {
    // An exception without a text is the program's silent stop.
    if (*E.what() != '\0' && gLog.Get()) LogCurrentException(kContext);
  }
}

}  // namespace vexil
