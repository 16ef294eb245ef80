// Folders shared with the user and the rights he has in them; the sharing
// of the user's own folders with its cache and folder icons; leaving a
// shared folder.
#include "sync/SyncTaskSharing.h"

#include <string>

#include "database/DB.h"
#include "database/ItemTransaction.h"
#include "database/SyncListLookups.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcFolderIcons.h"
#include "foundation/MyObjects.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/ShellIcon.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "platform/FolderSettings.h"
#include "serverapi/Account.h"
#include "serverapi/AccountList.h"
#include "serverapi/MyItemServer.h"
#include "serverapi/MyWeb.h"
#include "sync/LocalPaths.h"
#include "sync/SyncActions.h"
#include "sync/SyncTaskCancel.h"
#include "sync/SyncTaskRelations.h"

namespace vexil {
namespace {

using ST = TSyncStopType;

constexpr const char* kSharedWithMeName = "Shared With Me";

// The icons of the program's folder-icon library that show a folder's sharing.
constexpr int kIconSharedWithInvites = -4015;
constexpr int kIconShared = -4014;
constexpr int kIconInvitesOnly = -4016;

// The file id of the properties of a file the server no longer lets the user see.
constexpr std::int64_t kFileAccessRefusedId = -99999;

std::string ActiveRootPath() {
  const TSyncFolderRef active = Sync().GetActiveSFolderRef();
  return active.get() ? active.get()->PCFolder : std::string();
}

// The icon a share mode and invited members give; 0: none.
int SharingIcon(int ShareMode, bool HasInvites) {
  // Only modes 0 and 1 can give an icon. Mode 1 without invited members gives -4014 and with them
  // -4015, mode 0 with them gives -4016, and mode 2 gives 0 even with invited members, which
  // SetShared treats as "remove the icon".
  if (ShareMode == 1) return HasInvites ? kIconSharedWithInvites : kIconShared;
  if (ShareMode == 0 && HasInvites) return kIconInvitesOnly;
  return 0;
}

// A special account folder directly under the active sync folder with a
// desktop.ini of its own keeps that icon.
bool KeepsOwnIcon(const std::string& path) {
  // Without an active sync folder the answer is false, so SetShared may then set or delete the
  // icon. The desktop.ini is looked for only once the path has passed the special folder test.
  const std::string root = ActiveRootPath();
  return !root.empty() && TMyProc::CheckIfAdvancedDir(path, root, false) &&
         FolderSettings::IniExists(path);
}

void RedrawParent(const std::string& path) {
  if (const auto overlay = ShellOverlay()) {
    overlay->UpdateShell(TMyProc::MyExtractFileDir(path), true, false);
  }
}

// Both kinds of folder properties: the own folder's sharing, or the access
// to a folder shared with the user.
std::unique_ptr<TFolderProperties> ReadProperties(TSyncTask& item, bool refreshFromWeb,
                                                  bool sharedWithMe, const char* context) {
  // The cached path and the server path share this one handler, so a caller sees a failure as nil,
  // the same as "no properties".
  try {
    if (item.isFile) return nullptr;
    const auto db = GlobalDB();
    if (!refreshFromWeb) {
      // A cached row is returned as it stands. The shared flag, the icon and the read-only state
      // are applied only after a server read further down.
      if (auto cached = db->GetFolderProperties(item.id, sharedWithMe)) return cached;
    }
    // These one-argument calls pick the overloads that ask the server. The functions of the same
    // names in this file take a second argument, so this does not call itself again.
    auto properties = sharedWithMe ? GetSharedFolderProperties(item) : GetFolderProperties(item);
    if (!properties) {
      // With no answer from the server the old row must go, or the next call without
      // refreshFromWeb would still return sharing or rights that no longer hold.
      db->DeleteItemById(TTableList::tlFolderPermission, item.id, false, 0);
      return nullptr;
    }
    // The folder id and the kind are filled in before the row is stored, because the cache lookup
    // above asks for exactly these two.
    properties->FolderID = item.id;
    properties->SharedWithMe = sharedWithMe;
    db->SetFolderProperties(item.id, *properties);
    SetShared(item, properties->ShareMode == 1, item.directory, properties->HasInvites,
              properties->ShareMode, true);
    // Access 0 marks the files below read-only and access 1 makes them writable again. A value of
    // 2 or more leaves them as they are, and so does a read of the user's own sharing.
    if (sharedWithMe && properties->Access <= 1) MarkFilesReadOnly(item, properties->Access == 0);
    return properties;
  } catch (...) {
    LogCurrentException(context);
    return nullptr;
  }
}

// Removes a file the user may no longer have; raises when that fails.
void RemoveLocally(TSyncTask& item, const char* callerTag) {
  // The false result is turned into an exception so that UpdateFileProperties logs it and answers
  // false, instead of going on to its final true.
  if (!OnDeleteSiteSTask(item, "", callerTag)) {
    throw TSyncException(TranslatedText("Errors", "unableToOnDeleteSiteSTask") + ": " + item.name);
  }
}

}  // namespace

bool IsSharedWithMeFolder(const TSyncTask& item, bool checkPath) {
  try {
    if (item.isFile) return false;
    // The reserved id settles the question without a look at the sync folder. The path comparison
    // below is only for callers that pass checkPath.
    if (item.id == kSharedWithMeId) return true;
    if (!checkPath) return false;
    // Local paths compare exactly.
    const std::string root = ActiveRootPath();
    // The empty root is ruled out first, since without an active sync folder there is no place to
    // compare with.
    return !root.empty() && item.Path() == TMyProc::ToPath(root, kSharedWithMeName);
  } catch (...) {
    LogCurrentException("TSyncTask.IsSharedWithMeFolder");
    throw;
  }
}

bool IsSharedForCurrentUser(const TSyncTask& item) {
  return CatchAndLog("TSyncTask.IsSharedForCurrentUser", false, [&] {
    // This test comes before the climb so that the "Shared With Me" folder itself answers false
    // and ends the search there.
    if (IsSharedWithMeFolder(item, false)) return false;
    if (item.IsInSharedWithMeFolder()) return true;
    const TOwnedRef<TSyncTask> parent = GetParent(item);
    // Climbs one parent per call. For a file in B, with B in A and A directly in "Shared With Me",
    // the file asks B, B asks A, and A answers true. An item whose chain of parents runs out is
    // the user's own.
    return parent && IsSharedForCurrentUser(*parent);
  });
}

bool HasSameSharedParent(const TSyncTask& item, const TSyncTask& STask) {
  return CatchAndLog("TSyncTask.HasSameSharedParent", false, [&] {
    if (!IsSharedForCurrentUser(item) || !IsSharedForCurrentUser(STask)) return false;
    // The directories compared are those that hold the items, not the items' own paths, so two
    // items side by side match. Directories S\A and S\A\B match in either order, while S\A and S\C
    // do not.
    return TMyProc::PathIsAtOrBelow(item.directory, STask.directory) ||
           TMyProc::PathIsAtOrBelow(STask.directory, item.directory);
  });
}

bool HasEditRights(const TSyncTask& item, bool AIgnoreSharedWithMeCheck) {
  return CatchAndLog("TSyncTask.HasEditRights", true, [&] {
    if (item.IsInSharedWithMeFolder()) return false;
    if ((AIgnoreSharedWithMeCheck || !IsSharedWithMeFolder(item, false)) &&
        IsSharedForCurrentUser(item)) {
      // The rights are those of the holding folder, read from the cache when it has a row.
      // Otherwise this asks the server, which also updates that folder's flag, icon and read-only
      // files. Access 1 allows editing and access 0 does not; a missing parent or missing
      // properties count as allowed.
      const TOwnedRef<TSyncTask> parent = GetParent(item);
      const auto properties = parent ? GetSharedFolderProperties(*parent, false) : nullptr;
      return !properties || properties->Access == 1;
    }
    return true;
  });
}

std::unique_ptr<TFolderProperties> GetFolderProperties(TSyncTask& item, bool RefreshFromWeb) {
  return ReadProperties(item, RefreshFromWeb, false, "TSyncTask.GetFolderProperties");
}

std::unique_ptr<TFolderProperties> GetSharedFolderProperties(TSyncTask& item, bool RefreshFromWeb) {
  return ReadProperties(item, RefreshFromWeb, true, "TSyncTask.GetSharedFolderProperties");
}

bool UpdateFolderProperties(TSyncTask& item) {
  return CatchAndLog("TSyncTask.UpdateFolderProperties", false, [&] {
    GetFolderProperties(item, true);
    return true;
  });
}

bool SetFolderProperties(TSyncTask& item, const TFolderProperties& FolderProperties) {
  return CatchAndLog("TSyncTask.SetFolderProperties", false, [&] {
    // The cast selects the overload for TMyItem, which writes to the server; without it this
    // function would call itself without end. When the server write fails, neither the cache nor
    // the icon is touched.
    if (!SetFolderProperties(static_cast<TMyItem&>(item), FolderProperties)) return false;
    // The copy is needed because the argument is const and may carry another folder id or kind.
    // The stored row must match what GetFolderProperties looks up for an own folder.
    TFolderProperties cached = FolderProperties;
    cached.FolderID = item.id;
    cached.SharedWithMe = false;
    GlobalDB()->SetFolderProperties(item.id, cached);
    SetShared(item, FolderProperties.ShareMode, FolderProperties.HasInvites, "");
    return true;
  });
}

bool SetShared(TSyncTask& item, bool AShared, const std::string& ADirectory, bool HasInvites,
               int ShareMode, bool ShareModeDecides) {
  return CatchAndLog("TSyncTask.SetShared", false, [&] {
    // When the share mode decides, AShared is ignored and only mode 1 counts as shared.
    item.TMyItem::SetShared(ShareModeDecides ? ShareMode == 1 : AShared);
    const std::string path =
        TMyProc::ToPath(ADirectory.empty() ? item.directory : ADirectory, item.name);
    if (!KeepsOwnIcon(path)) {
      // There are four outcomes. If the share mode decides, a nonzero icon is set and a zero one
      // deletes the present icon. If it does not, an unshared folder loses its icon and a shared
      // one keeps whatever it has, because the mode and invited members passed in are then not
      // meaningful.
      const int icon = SharingIcon(ShareMode, HasInvites);
      if (ShareModeDecides && icon != 0) {
        TLocalProc::SetFolderIcon(path, icon, icon, true);
      } else if (ShareModeDecides || !item.shared) {
        TLocalProc::DeleteFolderIcon(path);
      }
    }
    // The parent directory is redrawn even when the folder kept its own icon.
    RedrawParent(path);
    return true;
  });
}

bool SetShared(TSyncTask& item, int ShareMode, bool HasInvites, const std::string& ADirectory) {
  return SetShared(item, ShareMode == 1, ADirectory, HasInvites, ShareMode, true);
}

bool UpdateFileProperties(TSyncTask& item) {
  return CatchAndLog("TSyncTask.UpdateFolderProperties", false, [&] {
    // Folders, items without a real server id and the user's own files need no check, and count as
    // success.
    if (!item.isFile || !item.HasRealId() || !IsSharedForCurrentUser(item)) return true;
    const RFilePropertiesInfo info = GetFileProperties(item);
    // Two answers remove the file: the refused id, or a positive id marked for the publisher only.
    // Any other id of zero or below leaves the file in place.
    if (info.fileID == kFileAccessRefusedId) {
      RemoveLocally(item, "UpdateFileProperties2");
    } else if (info.fileID > 0 && info.forPublisherOnly) {
      RemoveLocally(item, "UpdateFileProperties");
    }
    return true;
  });
}

bool Unsubscribe(TSyncTask& item) {
  return CatchAndLog("TSyncTask.UnInvite", false, [&] {
    // Without a real id there is nothing to leave on the server, so this is a success. A missing
    // account below is a failure.
    if (!item.HasRealId()) return true;
    const TAccount* account = gAccount.Get();
    if (account == nullptr) return false;
    // The server call returns a message, and an empty one means success. Any other text is raised,
    // so the balloon is shown only after the user has really left the folder.
    const std::string refusal = AcquireMyWeb()->unInviteDirectory({account->Login()}, item.id);
    if (!refusal.empty()) throw TMyException(refusal);
    TMyProc::ShowBalloonHint(
        Format(TranslatedText("SyncTranslation", "deleteSharedFolderByUser"), {item.name}),
        THintTypeEx::htInfo, true);
    return true;
  });
}

bool UnsubscribeSubTasks(TSyncTask& item) {
  return CatchAndLog("TSyncTask.UnsubscribeSubTasks", false, [&] {
    // A nil list means the subfolders could not be read, which must not pass for having none.
    const auto folders = GetSubFolders(item);
    if (!folders) return false;
    for (int i = 0; i < folders->Count(); ++i) {
      TSyncTask& folder = *folders->GetItems(i);
      if (folder.stopType == ST::sstManually || folder.stopType == ST::sstError) continue;
      // The first failure ends the loop. Folders already left stay left, as nothing here undoes
      // them.
      if (!Unsubscribe(folder)) return false;
    }
    return true;
  });
}

void RegisterSyncTaskSharing() {
  SetSharedIconUpdater([](std::int64_t id, bool shared) {
    const TOwnedRef<TSyncTask> item = GetSTask(Sync().List, id, false);
    // ShareModeDecides is false here, so this updater can remove the icon of a folder that is no
    // longer shared but never sets one. Stopped items are left alone.
    if (item && item->stopType == ST::sstNone) SetShared(*item, shared, "", false, 0, false);
  });
}

}  // namespace vexil
