// New server items and server copies made on the disk.
#include <filesystem>
#include <string>

#include "database/DB.h"
#include "database/SyncListLookups.h"
#include "foundation/CaseFold.h"
#include "foundation/Constants.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcFolderIcons.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "sync/SyncActionSteps.h"
#include "sync/SyncActions.h"
#include "sync/SyncTaskAnalysis.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskSharing.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"

namespace vexil {
namespace {

using namespace actions;
using P = TSyncTaskParam;
using A = TSyncHistoryTaskAction;
using S = TSyncTaskStatus;
using ST = TSyncStopType;

bool Analyzed(const TSyncFolder* folder) {
  return folder && folder->Status() == TSyncFolderStatus::sfsAnalyzed;
}

// The item shown to the user as downloading from the server.
void BecomeNewOnSite(TSyncTask& item) {
  item.Status = S::stsNew;
  item.Action = TSyncTaskAction::staDownload;
}

// A stopped item of that place, name and kind takes the server item over
// instead of a second row for the same thing.
bool ClaimedByStopped(TSyncTask& item, const std::string& directory) {
  const TOwnedRef<TSyncTask> known =
      GetSTask(Sync().List, item.name, directory, item.isFile, TSyncAnalysisType::satBoth, false);
  if (!known || (known->id == item.id && known->isFile == item.isFile)) return false;
  if (!Stopped(*known) || IsSharedForCurrentUser(*known)) return false;
  UnifyWithSite(*known, item);
  return true;
}

// Special folders of the account show their own icon.
void GiveSpecialFolderIcon(const std::string& path) {
  TAdvDirectory special = adOthers;
  if (!TMyProc::GetAdvancedDir(path, ActiveRoot(), special)) return;
  const int icon = kAdvDirectoryIcons[special];
  TLocalProc::SetFolderIcon(path, icon, icon, true);
}

struct TAddSite {
  TSyncFolder* folder;
  TSyncTask& item;
  bool isNew, syncNow;
  const std::string& computerName;
  bool withSubItems;
  bool analyzing = false;

  void Save(TSTPSet params) {
    if (!isNew) item.Save(params);
  }

  bool Run() {
    analyzing = Analyzing(folder);
    if (!analyzing) Debug("Added on site " + item.name);
    if (folder) item.SFolder_id = folder->ID;
    if (isNew) {
      if (const TOwnedRef<TSyncTask> known = GetSTask(Sync().List, item.id, item.isFile)) {
        return GoOn(*known);
      }
    }
    const TOwnedRef<TSyncTask> parent = GetParent(item);
    if (!parent) {
      SetDoNotSync(item, TSyncErrorType::setParentNotFound);
      return AddStopped();
    }
    PlaceBelow(*parent);
    if (!analyzing && ClaimedByStopped(item, item.directory)) return true;
    BecomeNewOnSite(item);
    Save({P::stpStatus, P::stpAction, P::stpSFolderId});
    if (!Stopped(item)) {
      if (Stopped(*parent)) {
        SetDoNotSync(item, ST::sstParent, false, false);
      } else {
        SetUpdated(*parent, true, Analyzed(folder));
      }
    }
    if (Stopped(item)) return AddStopped();
    const bool inSync = item.isFile ? FileInSync() : MakeFolder();
    if (isNew) item.Save({}, true);
    if (!item.isFile) AdoptWaitingItems();
    if (!syncNow) return true;
    ResetRetry(item);
    if (inSync) Complete();
    if (isNew && !analyzing) {
      AddHistory(item, A::shtaAdded, TSyncQueueSource::sqsSite, "", computerName);
    }
    if (item.isFile && !analyzing && !inSync) Synchronize(item);
    return true;
  }

  // The server may bring an item back before the folder that holds it
  // (a restore answered item by item): such an item was stopped for want of
  // its parent, and is placed below the folder once the folder arrives.
  void AdoptWaitingItems() {
    const auto waiting = GlobalDB()->GetSTasksEx(
        item.SFolder_id, 0, {P::stpParentId, P::stpStopType}, item.id, {}, false, ST::sstError, 0);
    for (int i = 0; waiting && i < waiting->Count(); ++i) {
      TSyncTask& child = *waiting->GetItems(i);
      if (WaitsForParent(child)) Adopt(child, item);
    }
  }

  static bool WaitsForParent(const TSyncTask& row) {
    return row.stopType == ST::sstError && row.ErrorType() == TSyncErrorType::setParentNotFound;
  }

  void Adopt(TSyncTask& child, const TSyncTask& parent) {
    child.directory = parent.Path();
    child.Save({P::stpDirectory});
    SetDoNotSync(child, ST::sstNone, false, false);
    OnAddSiteSTask(folder, child, false, syncNow, computerName, false, "ParentArrived");
  }

  // A server item can arrive twice, by its own event and in its folder's
  // listing: the second arrival goes on with the row the first one made,
  // never a second row. A row still waiting for its folder takes its place
  // below the folder once the folder has a row; until then it waits.
  bool GoOn(TSyncTask& known) {
    if (!WaitsForParent(known)) return true;
    const TOwnedRef<TSyncTask> parent = GetParent(known);
    if (parent) Adopt(known, *parent);
    return true;
  }

  bool AddStopped() {
    if (isNew) item.Save({}, true);
    return true;
  }

  void PlaceBelow(const TSyncTask& parent) {
    const std::string directory = parent.Path();
    if (item.directory != directory) {
      item.directory = directory;
      Save({P::stpDirectory});
    }
    std::string name;
    CheckNameSiteSTask(folder, item, item.name, name);
    if (name != item.name) {
      item.name = name;
      Save({P::stpName});
    }
    // A folder shared again finds its old local folder still in place.
    if (isNew && item.parentId == kSharedWithMeId && ExistsLocal(item.Path())) {
      const std::string free = TLocalProc::RenameIfDuplicate(item.Path(), item.isFile, false);
      if (free.empty()) throw TCreateFolderException(item.name);
      item.name = std::filesystem::path(free).filename().string();
    }
  }

  // The local file is the server's when the MD5s agree, or, for a server
  // file without an MD5, the sizes; another file there is kept under its
  // conflicted-copy name and the server's is downloaded.
  bool FileInSync() {
    const std::string path = item.Path();
    if (!ExistsLocal(path) || analyzing) return false;
    bool same = false;
    if (!item.md5.empty()) {
      const std::string local = TLocalProc::GetFileMD5(path, 15);
      if (local.empty()) throw TCalcMd5Exception(path);
      same = SameText(local, item.md5);
    } else {
      same = TLocalProc::GetFileSizeByName(path) == item.size;
    }
    if (same) return true;
    const std::string copy = TLocalProc::RenameToConflictedCopy(item.directory, item.name, true);
    if (copy.empty()) throw TRenameFileException(path);
    Log().AddText("Renamed to " + copy, "OnAddSiteSTask");
    RequireDiskStep<TRenameFileException>(TLocalProc::MyRenameFile(path, copy, nullptr),
                                          item.directory, path);
    return false;
  }

  bool MakeFolder() {
    const std::string path = item.Path();
    const std::string failed = TLocalProc::MyCreateDir(path, syncNow ? folder : nullptr);
    RequireDiskStep<TCreateFolderException>(failed, item.directory, item.name);
    GiveSpecialFolderIcon(path);
    return true;
  }

  void Complete() {
    if (item.isFile) {
      item.dateLocal = TLocalProc::GetFileDateTime(item.Path());
      item.Save({P::stpDateLocal});
      SetSynced(item, Analyzed(folder));
      return;
    }
    item.dateLocal = Now();
    item.Save({P::stpDateLocal});
    if (withSubItems) {
      SetAnalyzing(item);
      if (!AnalyzeSubTasks(item, TSyncAnalysisType::satSite, 0, false)) {
        throw TSyncException("AddSiteSubItemsOnLocal: " + item.name);
      }
    }
    CheckIfDirSynced(item, true);
  }
};

// ---- Copies ----

struct TCopySite {
  TSyncTask& source;
  TSyncTask& copy;
  bool addHistory;
  const std::string& computerName;

  bool Run() {
    Debug("Copied on site " + source.name + " to " + std::to_string(copy.parentId));
    const TOwnedRef<TSyncTask> parent = GetParent(copy);
    if (!parent) {
      SetDoNotSync(copy, TSyncErrorType::setParentNotFound);
    } else {
      copy.directory = parent->Path();
      if (Stopped(*parent)) {
        SetDoNotSync(copy, ST::sstParent, false, false);
      } else {
        SetUpdated(*parent, true, true);
      }
    }
    if (!Stopped(copy)) {
      const TSyncFolderRef owner = Sync().List.GetSFolderRef(copy.directory);
      if (owner.get()) copy.SFolder_id = owner.get()->ID;
      BecomeNewOnSite(copy);
      if (ClaimedByStopped(copy, copy.directory)) return true;
      if (Stopped(source)) return AddAsNew(true, "OnCopySiteSTask1");
    }
    copy.Save({}, true);
    if (!Stopped(copy) && !MakeLocal()) return true;
    if (addHistory) {
      AddHistory(copy, A::shtaCopied, TSyncQueueSource::sqsSite, source.Path(), computerName);
    }
    return true;
  }

  // Downloaded like any new server item: the local source cannot serve.
  bool AddAsNew(bool isNew, const char* tag) {
    const TSyncFolderRef owner = copy.GetSFolder();
    AbortUnless(OnAddSiteSTask(owner.get(), copy, isNew, true, "", false, tag));
    return true;
  }

  // False when the copy went the way of a new server item instead.
  bool MakeLocal() {
    std::string name;
    const TSyncFolderRef owner = copy.GetSFolder();
    CheckNameSiteSTask(owner.get(), copy, copy.name, name);
    if (name != copy.name) {
      copy.name = name;
      copy.Save({P::stpName});
    }
    const std::string target = copy.Path();
    if (copy.isFile) {
      if (!ExistsLocal(source.Path())) {
        AddAsNew(false, "OnCopySiteSTask2");
        return false;
      }
      if (!ExistsLocal(target)) {
        if (!TLocalProc::MyCopyFile(source.Path(), target, copy.SFolder_id)) {
          throw TCopyFileException(source.Path());
        }
        // The record dates the file made here, as every later look at the
        // disk sees it: the source's record may date its file otherwise.
        copy.dateLocal = TLocalProc::GetFileDateTime(target);
      }
    } else {
      RequireDiskStep<TCreateFolderException>(TLocalProc::MyCreateDir(target, copy.SFolder_id),
                                              copy.directory, copy.name);
      copy.dateLocal = Now();
    }
    copy.Save({P::stpDateLocal});
    SetSynced(copy, true);
    return true;
  }
};

}  // namespace

bool OnAddSiteSTask(TSyncFolder* SFolder, TSyncTask& STask, bool isNew, bool syncNow,
                    const std::string& computerName, bool withSubItems,
                    const std::string& callerTag) {
  const std::string context = "OnAddSiteSTask (" + callerTag + ")";
  try {
    return TAddSite{SFolder, STask, isNew, syncNow, computerName, withSubItems}.Run();
  } catch (const TDBException&) {
    LogCurrentException(context);
    CheckIfParentSynced(STask, true);
    return true;
  } catch (...) {
    return Failed(STask, context, [syncNow](const std::exception& e) {
      return syncNow && CountsAgainst(e, false);
    });
  }
}

bool OnCopySiteSTask(TSyncTask& source, TSyncTask& copy, bool addHistory,
                     const std::string& computerName) {
  try {
    return TCopySite{source, copy, addHistory, computerName}.Run();
  } catch (...) {
    return Failed(copy, "OnCopySiteSTask",
                  [](const std::exception& e) { return CountsAgainst(e, false); });
  }
}

bool AddAsSTask(TMyItem& site) {
  try {
    TOwnedRef<TSyncTask> item(new TSyncTask);
    item->GetFromMyItem(site);
    const TSyncFolderRef active = Sync().GetActiveSFolderRef();
    AbortUnless(OnAddSiteSTask(active.get(), *item, !IsRow(*item), true, "", false, "AddAsSTask"));
    return true;
  } catch (...) {
    LogCurrentException("TMyItem.AddAsSTask");
    return false;
  }
}

}  // namespace vexil
