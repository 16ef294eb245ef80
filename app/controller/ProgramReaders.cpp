#include "app/controller/ProgramReaders.h"

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/AppRegistry.h"
#include "foundation/Globals.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "serverapi/Account.h"

namespace vexil {
namespace {

bool AccountPremium() {
  const TAccount* account = gAccount.Get();
  return account != nullptr && account->premium.load();
}

std::int64_t OwnedSizeLimit() {
  const TAccount* account = gAccount.Get();
  return account != nullptr ? account->OwnedSizeLimit.load() : 0;
}

// The machine's key holds it whoever is signed in; every read opens the
// hive afresh, so a reinstall's source is seen at once.
std::string InstallSource() {
  return TAppRegistry([] { return std::string(); }).GetInstallSource();
}

}  // namespace

std::string ActiveRootName() {
  const TSync* sync = gSync.Get();
  return sync != nullptr ? sync->activeRootName.Get() : std::string("Vexil");
}

// Copied under the list's lock: the node may go as soon as the lock is let go.
std::optional<TCorvaneFolder> AccountFolder(std::int64_t id) {
  TAccount* account = gAccount.Get();
  if (account == nullptr) return std::nullopt;
  auto& dirs = account->List.Dirs;
  const TListLock reading(dirs, TLockType::ltLockForRead, "AccountFolder");
  for (int i = 0; i < dirs.Count(); ++i) {
    const TMyDir* dir = dirs.GetItems(i);
    if (dir->id == id) return TCorvaneFolder{dir->name, dir->parentId};
  }
  return std::nullopt;
}

void InstallProgramReaders() {
  TMyProc::SetActiveRootNameReader(ActiveRootName);
  TMyProc::SetFolderLookup(AccountFolder);
  SetOwnedSizeLimitReader(OwnedSizeLimit);
  SetAccountPremiumSource(AccountPremium);
  TMyProc::SetInstallSourceReader(InstallSource);
}

}  // namespace vexil
