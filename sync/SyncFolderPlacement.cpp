// A sync folder's place in the shell: the registry list the shell extension
// reads, the overlay root row, and for a sync root its folder icon, held
// desktop.ini, favourites entry, premium and getting-started shortcuts and
// default sub-folders; and the folder's own record in the sync history.
#include "sync/SyncFolderPlacement.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "foundation/AppRegistry.h"
#include "foundation/BuildSettings.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Constants.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcFolderIcons.h"
#include "foundation/MyProcPaths.h"
#include "foundation/ShellIcon.h"
#include "foundation/UserOptions.h"
#include "model/InterfaceControllerLinks.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcLinks.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "model/SyncHistoryRow.h"
#include "platform/IniFile.h"
#include "platform/System.h"
#include "serverapi/Account.h"
#include "sync/LocalPaths.h"
#include "sync/SizeManager.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderPath.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncHistory.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// The premium offer is the desktop's own link entry, which file managers
// open in the browser; an earlier version left the other desktops' internet
// shortcut, which goes when the entry comes or goes.
constexpr const char* kPremiumName = "100DI Devavad";
constexpr const char* kPremiumShortcut = "100DI Devavad.desktop";
constexpr const char* kLegacyPremiumShortcut = "100DI Devavad.url";
constexpr const char* kGuideDocument = "Getting Started with Vexil.pdf";
constexpr const char* kSharedWithMeFolder = "Shared With Me";
constexpr int kGuideIcon = -4001;
constexpr int kSharedWithMeIcon = -4017;

std::string ProgramFolder() {
  return fs::path(ExecutablePath()).parent_path().string();
}

// The default sub-folders a new sync root gets made (the others only get
// their icon when they exist).
bool MadeForNewRoot(int index) {
  return index >= adAudio && index <= adDocs;
}

void SetRegistryPath(const std::string& path, std::int64_t id) {
  const TDesktop* desktop = gDesktop.Get();
  if (desktop != nullptr && desktop->Registry) desktop->Registry->SetSyncFolderPath(path, id);
}

// The shortcut file of a linked folder whose root item points at its target.
std::string ShortcutSource(TSyncFolder& folder) {
  if (folder.ParentID == 0) return {};
  const TOwnedRef<TSyncTask> root = GetRoot(folder);
  if (!root || root->shortcutTarget.empty()) return {};
  return TMyProc::ToPath(root->directory, root->name);
}

void PlaceOverlayRow(TSyncFolder& folder) {
  const std::shared_ptr<IOverlayIcon> overlay = ShellOverlay();
  if (!overlay) return;
  overlay->SetActive(true);
  overlay->AddFolderPath(folder.PCFolder, ShortcutSource(folder));
  if (folder.ParentID == 0) overlay->SetUpdateAll(true);
  overlay->UpdateShellItemsInOpenFolder(folder.PCFolder);
}

void PlaceGuideShortcut(const std::string& root) {
  const std::string guide = TMyProc::ToPath(ProgramFolder(), kGuideDocument);
  const std::string plain = TLocalProc::GetLinkFileName(guide, root, false);
  // A taken name means the shortcut (or the user's own item) is there already.
  if (plain.empty() || TLocalProc::GetLinkFileName(guide, root, true) != plain) return;
  TLocalProc::CreateLink(guide, root, ProgramFolder(), "", TLocalProc::DefaultIconLibrary(),
                         kGuideIcon, false, false);
}

// The user excluded the default sub-folder of that name from the root.
bool Excluded(TSyncFolder& folder, const std::string& name) {
  const TOwnedRef<TSyncTask> item =
      GetSTaskByName(folder, name, folder.PCFolder, false, TSyncAnalysisType::satBoth);
  return item && item->parentId == folder.ID && item->stopType == TSyncStopType::sstManually;
}

void PlaceDefaultFolders(TSyncFolder& folder) {
  for (int i = 0; i < kAdvDirectoryCount; ++i) {
    const std::string path = TMyProc::ToPath(folder.PCFolder, kAdvDirectoryNames[i]);
    if (MadeForNewRoot(i) && !Excluded(folder, kAdvDirectoryNames[i])) {
      std::error_code error;
      fs::create_directories(path, error);
    }
    TLocalProc::SetFolderIcon(path, kAdvDirectoryIcons[i], kAdvDirectoryIcons[i], true);
  }
  const std::string shared = TMyProc::ToPath(folder.PCFolder, kSharedWithMeFolder);
  if (IsDirectory(shared)) {
    TLocalProc::SetFolderIcon(shared, kSharedWithMeIcon, kSharedWithMeIcon, true);
  }
}

void EmbedRoot(TSyncFolder& folder, bool newlyCreated, bool onMoving) {
  TInterfaceController& controller = *InterfaceController();
  SetFolderIcon(controller, folder.PCFolder);
  folder.LockFolder();
  Sync().currentDirID = folder.ID;
  const bool isNew = folder.Status() == TSyncFolderStatus::sfsNew;
  if (onMoving || isNew) AddShortcutToFavorites(controller, folder.PCFolder);
  Desktop().SetLinked(true);
  // Until an account is known it counts as free.
  const auto account = gAccount.Get();
  if (account && account->premium.load()) {
    RemovePremiumShortcut(folder);
  } else {
    CreatePremiumShortcut(folder);
  }
  if (const auto guard = gSizeManager.Get()) guard->Start();
  if (isNew) PlaceGuideShortcut(folder.PCFolder);
  if (newlyCreated && IsDirectory(folder.PCFolder)) PlaceDefaultFolders(folder);
}

std::string PremiumShortcutPath(const TSyncFolder& folder, const char* name = kPremiumShortcut) {
  return TMyProc::ToPath(folder.PCFolder, name);
}

void WritePremiumShortcut(const std::string& path) {
  TIniFile ini(path);
  ini.WriteString("Desktop Entry", "Type", "Link");
  ini.WriteString("Desktop Entry", "Name", kPremiumName);
  ini.WriteString("Desktop Entry", "URL",
                  TMyProc::AddURLRef(std::string(build::kWebSite) + "/payment.jsp"));
  ini.UpdateFile();
}

// Deletes the file when there is one; false when it stays.
bool DeletedOrAbsent(TSyncFolder& folder, const std::string& path) {
  return !IsFile(path) || TLocalProc::MyDeleteFile(path, &folder, false).empty();
}

}  // namespace

bool Embed(TSyncFolder& folder, bool newlyCreated, bool onMoving) {
  return CatchAndLog("TSyncFolder.Embed", false, [&] {
    SetRegistryPath(folder.PCFolder, folder.ID);
    PlaceOverlayRow(folder);
    if (folder.ParentID == 0) EmbedRoot(folder, newlyCreated, onMoving);
    return true;
  });
}

bool UnEmbed(TSyncFolder& folder) {
  return CatchAndLog("TSyncFolder.UnEmbed", false, [&] {
    SetRegistryPath("", folder.ID);
    if (folder.ParentID == 0) folder.UnlockFolder();
    const std::shared_ptr<IOverlayIcon> overlay = ShellOverlay();
    if (overlay && overlay->GetActive()) {
      overlay->DeleteFolderPath(folder.PCFolder);
      if (IsDirectory(folder.PCFolder)) overlay->UpdateShellItemsInOpenFolder(folder.PCFolder);
    }
    if (folder.ParentID == 0) DeleteShortcutFromFavorites(*InterfaceController(), folder.PCFolder);
    return true;
  });
}

void CreatePremiumShortcut(TSyncFolder& folder) {
  CatchAndLog("TSyncFolder.CreatePremiumShortcut", 0, [&] {
    if (!IsDirectory(folder.PCFolder)) return 0;
    const std::string path = PremiumShortcutPath(folder);
    DeletedOrAbsent(folder, PremiumShortcutPath(folder, kLegacyPremiumShortcut));
    if (!DeletedOrAbsent(folder, path)) return 0;
    WritePremiumShortcut(path);
    return 0;
  });
}

void RemovePremiumShortcut(TSyncFolder& folder) {
  CatchAndLog("TSyncFolder.RemovePremiumShortcut", 0, [&] {
    if (!IsDirectory(folder.PCFolder)) return 0;
    DeletedOrAbsent(folder, PremiumShortcutPath(folder));
    DeletedOrAbsent(folder, PremiumShortcutPath(folder, kLegacyPremiumShortcut));
    return 0;
  });
}

void ClearTempCacheDirs(TSyncFolder& folder) {
  TLocalProc::RemoveTempCacheDirs(folder.PCFolder);
  TLocalProc::RemoveTempCacheDirs(
      TMyProc::ToPath(folder.PCFolder, kAdvDirectoryNames[adScreenshots]));
}

void UpdateShellItemsInOpenFolder(const TSyncFolder& folder) {
  const std::shared_ptr<IOverlayIcon> overlay = ShellOverlay();
  // A full redraw was waited for: the folder's windows are drawn anew once.
  if (!overlay || !overlay->GetUpdateAll()) return;
  overlay->SetUpdateAll(false);
  overlay->UpdateShellItemsInOpenFolder(folder.PCFolder);
}

void AddAsSHTask(TSyncFolder& folder, TSyncHistoryTaskAction shtAction) {
  CatchAndLog("TSyncFolder.AddAsSHTask", 0, [&] {
    TOwnedRef<TSyncHistoryTask> entry(new TSyncHistoryTask);
    entry->id = folder.ID;
    entry->name = folder.Name;
    entry->isFile = false;
    entry->directory = TMyProc::MyExtractFileDir(folder.PCFolder);
    entry->Action = shtAction;
    entry->Source = TSyncQueueSource::sqsLocal;
    entry->computerName = UserOptions().ComputerName();
    entry->TimeFinish = Now();
    RecordSyncHistory(std::move(entry));
    return 0;
  });
}

}  // namespace vexil
