// Folders other accounts share with the user: their invitations and their
// place below "Shared With Me".
#include <string>

#include "database/SyncListLookups.h"
#include "foundation/Constants.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncActionSteps.h"
#include "sync/SyncActions.h"
#include "sync/SyncList.h"
#include "sync/SyncTaskAnalysis.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"

namespace vexil {
namespace {

using namespace actions;
using SAT = TSyncAnalysisType;
using ST = TSyncStopType;
using Invite = eSharedEntityInviteStatus;

// Looks the key up in the "SyncTranslation" table, so the keys used below must exist there.
std::string SyncText(const char* key) {
  return TranslatedText("SyncTranslation", key);
}

// While the folder is analysed, a local folder stopped for missing
// permission is the shared folder itself: it takes the server id and
// joins the sync again.
bool ReleasedFromPermissionStop(const TSyncTask& sharedWithMe, const TMyItem& site) {
  // The folder is looked up by name and place, because it carries no server id of this share until
  // SetId below gives it one.
  const TOwnedRef<TSyncTask> local =
      GetSTask(Sync().List, site.name, sharedWithMe.Path(), false, SAT::satBoth, false);
  if (!local || local->stopType != ST::sstPermission) return false;
  SetId(*local, site.id);
  if (local->Status != TSyncTaskStatus::stsSynced) SetSynced(*local, true);
  SetDoNotSync(*local, ST::sstNone, false, false);
  // The sub-items are analysed only after the folder's own stop is lifted.
  AnalyzeSubTasks(*local, SAT::satBoth, 0, false);
  return true;
}

// The shared folder's new item below its known server parent, else below
// "Shared With Me".
TOwnedRef<TSyncTask> NewSharedItem(const TMyItem& site, const TSyncTask& sharedWithMe) {
  // A parent id of 0 or less skips the lookup. With parentId 0, or a parent the list does not
  // know, the item lands below "Shared With Me".
  TOwnedRef<TSyncTask> parent =
      site.parentId > 0 ? GetSTask(Sync().List, site.parentId, false) : TOwnedRef<TSyncTask>();
  const TSyncTask& under = parent ? *parent : sharedWithMe;
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->GetFromMyItem(site);
  item->id = site.id;
  item->isFile = false;
  item->name = site.name;
  // The parent id, sync folder and directory come from the same item, so the new row cannot point
  // at two different places.
  item->parentId = under.id;
  item->SFolder_id = under.SFolder_id;
  item->directory = under.Path();
  return item;
}

// Asks the server for the folder, then takes one of three ways: release a stopped local folder,
// add an item the list knows, or create a new one. False also covers the release, where this call
// adds nothing itself.
bool BringSharedFolder(std::int64_t folderId) {
  bool isError = false;
  const TOwnedRef<TMyItem> site = AcquireMyWeb()->getItemInfo(folderId, false, isError);
  if (isError || !site) return false;
  const TOwnedRef<TSyncTask> sharedWithMe = GetSharedWithMeSTask(Sync().List);
  if (!sharedWithMe) return false;
  const TSyncFolderRef folder = sharedWithMe->GetSFolder();
  if (Analyzing(folder.get()) && ReleasedFromPermissionStop(*sharedWithMe, *site)) return false;
  const TOwnedRef<TSyncTask> known = GetSTask(Sync().List, folderId, false);
  if (known) {
    // A stopped item is left as it is and counts as handled.
    if (Stopped(*known)) return true;
    const TSyncFolderRef owner = known->GetSFolder();
    // The sub-items are analysed only if adding the folder succeeded, since && skips the second
    // call otherwise.
    return OnAddSiteSTask(owner.get(), *known, false, true, "", false,
                          "AddSiteSharedWithMeFolderOnLocal1") &&
           AnalyzeSubTasks(*known, SAT::satBoth, 0, false);
  }
  const TOwnedRef<TSyncTask> item = NewSharedItem(*site, *sharedWithMe);
  const TSyncFolderRef owner = item->GetSFolder();
  return OnAddSiteSTask(owner.get(), *item, true, true, "", true,
                        "AddSiteSharedWithMeFolderOnLocal2");
}

}  // namespace

bool AddSiteSharedWithMeFolderOnLocal(std::int64_t folderId) {
  try {
    return BringSharedFolder(folderId);
  } catch (...) {
    LogCurrentException("AddSiteSharedWithMeFolderOnLocal", "DirID=" + std::to_string(folderId));
    return false;
  }
}

// True means the invite was dealt with, also when the user declines. False comes only from an
// exception, including the two thrown here, which the catch below logs.
bool AcceptInvite(const RSharedInvite& invite) {
  try {
    if (invite.ID < 0) throw TSyncException("Can't find Invite");
    // An invite already accepted needs no question and no server call. The folder is brought in
    // only if the hint sets shown.
    if (invite.Status == Invite::seisAccepted) {
      bool shown = false;
      TMyProc::ShowBalloonHint(
          Format(SyncText("downloadSharedFolder"), {invite.InviterEmail, invite.Name}), htInfo,
          true, &shown);
      if (shown) AddSiteSharedWithMeFolderOnLocal(invite.EntityID);
      return true;
    }
    const int answer = TMyProc::MessageBox(
        Format(SyncText("acceptinvite"), {invite.InviterEmail, invite.Name}), kProductName,
        mtConfirmation, {mbYes, mbNo}, true, TMyProc::kDefaultDontAskID);
    // Any answer but yes sends nothing to the server.
    if (answer != mrYes) return true;
    // An empty text means the server accepted. Any other text is the reason for refusal and ends
    // in the log.
    const std::string refusal = AcquireMyWeb()->acceptInviteForDirectory(invite.ID);
    if (!refusal.empty()) throw TSyncException(refusal);
    // The result is ignored: the invite stays accepted even if the folder could not be placed.
    AddSiteSharedWithMeFolderOnLocal(invite.EntityID);
    return true;
  } catch (...) {
    LogCurrentException("AcceptInvite");
    return false;
  }
}

bool OnInvite(std::int64_t folderId) {
  try {
    const auto invites = AcquireMyWeb()->findActiveInvitesForDirectory(folderId);
    if (!invites) return true;
    // Runs from the last invite to the first. AcceptInvite catches its own exceptions, so one
    // failed invite does not keep the next from its turn.
    for (auto it = invites->rbegin(); it != invites->rend(); ++it) {
      if (it->Status == Invite::seisWaiting || it->Status == Invite::seisAccepted)
        AcceptInvite(*it);
    }
    return true;
  } catch (...) {
    LogCurrentException("OnInvite");
    return false;
  }
}

}  // namespace vexil
