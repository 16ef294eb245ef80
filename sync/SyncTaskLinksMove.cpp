// A synced folder moved out of the sync root to a place the user picks, a
// shortcut left behind that links it back as a linked folder.
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/LocalProcListings.h"
#include "foundation/MessageDialog.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcLinks.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "sync/LocalPaths.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncList.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncTaskLinks.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using A = TSyncHistoryTaskAction;
using F = TFolderIsAlreadySyncType;

void ErrorBox(const std::string& text) {
  TMyProc::MessageBox(text, "Vexil", TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Why the place cannot take a synced folder; empty when it can.
std::string AlreadySyncText(const std::string& path, const std::string& name) {
  // A place inside a sync folder could never become a linked folder.
  const F synced = ValidateDirectory(Sync().List, path, true)
                       ? CheckIfAlreadySync(Sync().List, path, 0)
                       : F::fasAsChild;
  return synced == F::fasNone ? std::string() : AlreadySyncMessage(synced, name);
}

struct TDestination {
  std::string path;
  bool move = true;  // the same file system: moved, else copied
};

// Asks until the user picks an acceptable place or cancels (false).
bool AskDestination(const TSyncTask& item, const std::string& oldPath, TDestination& chosen) {
  const auto held = gInterfaceController.Get();
  if (!held) return false;
  TInterfaceController& controller = *held;
  for (;;) {
    std::string folder;
    if (!controller.AdvSelectDirectory(TranslatedText("MainForm", "ExtFolderPathDialog"), folder,
                                       true)) {
      return false;
    }
    chosen.path = TMyProc::ToPath(folder, item.name);
    if (NameTaken(chosen.path)) {
      ErrorBox(Format(ErrorsText("newFolderExists"), {item.name}));
      continue;
    }
    chosen.move = LocalDisk::SameFileSystem(oldPath, folder);
    if (!chosen.move && controller.GetFreeSpace(folder) < TLocalProc::GetDirSize(oldPath)) {
      ErrorBox(ErrorsText("spaceNotEnough"));
      continue;
    }
    const std::string synced = AlreadySyncText(chosen.path, item.name);
    if (!synced.empty()) {
      ErrorBox(synced);
      continue;
    }
    return true;
  }
}

// The old folder under the first free numbered name.
std::string RenameAside(const std::string& oldPath, TSyncFolder* folder) {
  const std::string aside = TLocalProc::RenameIfDuplicate(oldPath, false, true);
  if (aside.empty() || !TLocalProc::MyRenameDir(oldPath, aside, folder).empty()) {
    throw TRenameFolderException(oldPath);
  }
  return aside;
}

// What stays behind of the old folder becomes a new local item, a twin of
// the folder as it was.
void AddLeftover(TSyncTask& twin, TSyncFolder* folder, const std::string& leftover) {
  twin.id = 0;
  twin.name = fs::path(leftover).filename().string();
  twin.downloadLink.clear();
  LocalChangeActions()->OnAddLocalSTask(folder, twin, true, false, true);
}

// The shortcut in the item's directory that links the folder's new place.
void MakeLink(TSyncTask& item, TSyncFolder* folder, const std::string& newPath) {
  const std::string link = TLocalProc::GetLinkFileName(newPath, item.directory, false);
  for (const A action : {A::shtaAdded, A::shtaUpdated}) {
    folder->IgnoreEvents.Add(new TIgnoreEvent(link, action));
  }
  TLocalProc::CreateLink(newPath, item.directory, TMyProc::MyExtractFileDir(newPath), "", "", 0,
                         true, false);
  SetDeleted(item);
  ConvertToShortcut(item, newPath);
}

}  // namespace

bool MoveToExternalFolder(TSyncTask& item) {
  return CatchAndLog("TSyncTask.MoveToExternalFolder", false, [&] {
    const std::string oldPath = item.Path();
    const TSyncFolderRef held = item.GetSFolder();
    TSyncFolder* folder = held.get();
    if (!folder) return false;
    TDestination chosen;
    if (!AskDestination(item, oldPath, chosen)) return false;
    TOwnedRef<TSyncTask> twin(new TSyncTask);
    AssignSyncState(*twin, item);
    if (chosen.move) {
      const std::string failed = TLocalProc::MyMoveDir(oldPath, chosen.path, folder, nullptr);
      if (!failed.empty()) {
        if (IsDirectory(chosen.path)) TLocalProc::MyMoveDir(chosen.path, oldPath, nullptr, folder);
        ErrorBox(failed);
        return false;
      }
      if (IsDirectory(oldPath)) AddLeftover(*twin, folder, RenameAside(oldPath, folder));
      MakeLink(item, folder, chosen.path);
    } else {
      const std::string failed = TLocalProc::MyCopyDir(oldPath, chosen.path, 0, true, true);
      if (!failed.empty()) {
        TLocalProc::MyDeleteDir(chosen.path, nullptr, false);
        ErrorBox(failed);
        return false;
      }
      const std::string aside = RenameAside(oldPath, folder);
      MakeLink(item, folder, chosen.path);
      TLocalProc::MyDeleteDir(aside, folder, false);
      if (IsDirectory(aside)) AddLeftover(*twin, folder, aside);
    }
    return LocalChangeActions()->OnAddLocalSTask(folder, item, true, false, true);
  });
}

}  // namespace vexil
