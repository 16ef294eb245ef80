// The analysis of a folder item: its known children against the server's
// listing and a scan of the disk, every difference handed to a sync action;
// the merge and split of an item's two sides; the check of a new local
// item's name against the known ones.
#include "sync/SyncTaskAnalysis.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "database/DB.h"
#include "database/ItemTransaction.h"
#include "database/SyncListLookups.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalItem.h"
#include "foundation/LocalProcFolderIcons.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcLinks.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "model/SyncQueueRow.h"
#include "model/SyncedItemRow.h"
#include "serverapi/Account.h"
#include "sync/LocalPaths.h"
#include "sync/ServerFolderListing.h"
#include "sync/SyncActions.h"
#include "sync/SyncAnalysisRules.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncFolderBreak.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncTaskLinks.h"
#include "sync/SyncTaskOperationsContent.h"
#include "sync/SyncTaskOperationsHistory.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"
#include "transfer/DownloadFiles.h"

namespace vexil {
namespace {

using P = TSyncTaskParam;
using S = TSyncTaskStatus;
using AFS = TAnalyzeFolderStatus;
using SST = TSyncStopType;
using A = TSyncHistoryTaskAction;
namespace fs = std::filesystem;

// Rounds to the nearest whole percent: 1 of 3 gives 33, 2 of 3 gives 67. An empty or negative
// total gives 0, so an empty list cannot divide by zero.
int Percent(std::int64_t done, std::int64_t all) {
  return all <= 0 ? 0 : static_cast<int>(std::lround(100.0 * static_cast<double>(done) / all));
}

// The sync actions of the server side, as an analysis applies them.
bool AddSite(TSyncFolder* folder, TSyncTask& item, bool isNew, const char* tag) {
  return OnAddSiteSTask(folder, item, isNew, true, std::string(), false, tag);
}
bool DeleteSite(TSyncTask& item, const char* tag) {
  return OnDeleteSiteSTask(item, std::string(), tag);
}
bool AddLocal(TSyncFolder* folder, TSyncTask& item) {
  return LocalChangeActions()->OnAddLocalSTask(folder, item, true, false, true);
}
void HistoryOfSite(TSyncTask& item, A action) {
  AddAsSHTask(item, action, TSyncQueueSource::sqsSite, std::string(), std::string());
}

// The deletion stamp of an item: while it exists, the item's local file is
// being replaced by a download and its absence is no deletion.
bool DeletionStampExists(const TSyncTask& item) {
  // The stamp's name joins the MD5 of the item's path with its id, as in "<md5>.42.del" for item
  // 42. A stamp made before a rename or a change of id therefore no longer matches the item.
  const std::string stamp =
      TLocalProc::GetStringMD5(item.Path()) + "." + std::to_string(item.id) + ".del";
  const std::string path =
      TLocalProc::ToVexilTemp(item.directory, stamp, kDownloadTempFolder, false, true);
  return !path.empty() && Exists(path);
}

// A folder of the server listing that the service could not list: what
// lies below it is left out of both comparisons (nothing there counts as
// deleted on the server or new here), and the folder is stopped with that
// error.
struct TLeftOut {
  std::int64_t id;
  std::string path;
};
using TLeftOutList = std::vector<TLeftOut>;

// Ids and paths are copied out, since matched entries leave the listing during the server
// comparison and the listing itself is gone by the time the local comparison uses these paths.
TLeftOutList LeftOutFolders(const TSyncTaskList& listing) {
  TLeftOutList out;
  for (int i = 0; i < listing.Count(); ++i) {
    const TSyncTask& entry = *listing.GetItems(i);
    if (IsUnlisted(entry)) out.push_back({entry.id, entry.Path()});
  }
  return out;
}

// Strictly below: the left-out folder itself gives false, so it is still compared, renamed or
// moved like other items. Only its contents, of which nothing is known, are skipped.
bool BelowLeftOut(const TLeftOutList& out, const std::string& path) {
  for (const TLeftOut& folder : out) {
    if (path != folder.path && TMyProc::PathIsAtOrBelow(path, folder.path)) return true;
  }
  return false;
}

// The listing was just tried with its retries: the stop comes at once, not
// after the one re-analysis a generic error asks for first.
void StopLeftOut(const TLeftOutList& out) {
  for (const TLeftOut& folder : out) {
    const TOwnedRef<TSyncTask> item = GetSTask(Sync().List, folder.id, false);
    // A folder without an item in the sync list has nothing to stop and is passed over.
    if (!item) continue;
    item->ReanalyzeCount = 1;
    SetDoNotSync(*item, SST::sstError, TSyncErrorType::setOther,
                 TranslatedText("Errors", "getFolderContent"), false, false, false);
  }
}

// The root item of the list (the first one, for the folder's root) takes
// no part in a comparison.
int FirstCompared(const TSyncTask& self, const TSyncTaskList& known) {
  // Gives the index at which a comparison starts: 1 only if the analyzed item is the sync root and
  // also heads its own list, else 0. Without this the root would be looked up among its own
  // children and be taken for missing.
  return known.Count() > 0 && self.id == self.SFolder_id && known.GetItems(0)->id == self.id ? 1
                                                                                             : 0;
}

// ---- The server side ----

class TSiteComparison {
 public:
  TSiteComparison(TSyncTask& self, TSyncFolder& folder, TSyncTaskList& listing,
                  const TLeftOutList& leftOut)
      : self_(self), folder_(folder), listing_(listing), leftOut_(leftOut) {}

  // The known items go first and each takes its entry out of the listing, so what remains
  // afterwards is new on the server. Adding entries before that loop had finished would add the
  // known items a second time.
  void Run() {
    SetStatus(folder_.analysis, AFS::afsIndexSiteItems);
    const auto known = GetSubTasks(self_, true);
    if (!known) throw TSyncException(TranslatedText("Errors", "getFolderContent"));
    const int first = FirstCompared(self_, *known);
    for (int i = known->Count() - 1; i >= first; --i) {
      CheckExit(true, true);
      Compare(*known->GetItems(i));
    }
    AddNewEntries();
  }

 private:
  // The first live entry of that id and kind; its index, or -1.
  int FindSiteSTask(std::int64_t id, bool isFile) const {
    // The kind is part of the key, so a file and a folder with the same id number are not taken
    // for each other. Entries marked deleted do not match, which makes their item count as
    // missing.
    for (int i = 0; i < listing_.Count(); ++i) {
      const TSyncTask* entry = listing_.GetItems(i);
      if (entry->id == id && entry->isFile == isFile && entry->Status != S::stsDeleted) return i;
    }
    return -1;
  }
  int FindSiteSTask(const TSyncTask& item) const { return FindSiteSTask(item.id, item.isFile); }

  void Compare(TSyncTask& item) {
    if (item.Status == S::stsDeleted || BelowLeftOut(leftOut_, item.Path())) return;
    // The entry is taken before the stop is looked at. A stopped item gets no changes from the
    // server, but its entry must still leave the listing, or AddNewEntries would add the same id
    // again as new.
    const TOwnedRef<TSyncTask> entry = TakeEntry(FindSiteSTask(item));
    if (item.stopType != SST::sstNone) return;
    if (!entry) {
      Missing(item);
      return;
    }
    Matched(item, *entry);
  }

  // The entry at that place leaves the listing; nil for -1.
  TOwnedRef<TSyncTask> TakeEntry(int index) {
    if (index < 0) return nullptr;
    TOwnedRef<TSyncTask> entry(listing_.GetItems(index));
    listing_.Delete(index);  // the list's reference went to `entry`
    return entry;
  }

  // Applies the differences in a fixed order: a folder that is still only on the server is created
  // first, then the name, then the parent, and last, for files, the content. One item can pass
  // through several of these steps in one visit, for instance when it was both renamed and moved.
  void Matched(TSyncTask& item, const TSyncTask& entry) {
    if (!item.isFile && item.NewOnSite()) AddSite(&folder_, item, false, "CompareSiteSTasks1");
    if (item.name != entry.name) {
      OnRenameSiteSTask(item, entry.name, std::string(), std::string());
    }
    if (item.parentId != entry.parentId) {
      MakeParentFirst(entry.parentId);
      OnMoveSiteSTask(item, entry.directory, std::string(), entry.parentId, std::string());
    }
    if (!item.isFile || SameFile(item, entry)) return;
    // Equal content with another size or date only needs the stored values brought up to date.
    // Without this branch a mere change of date on the server would be handled as a new version of
    // the file.
    if (Md5Equal(item.md5, entry.md5)) {
      item.size = entry.size;
      item.date = entry.date;
      item.Save({P::stpSize, P::stpDate});
      return;
    }
    OnUpdateSiteSTask(item, entry.md5, std::string(), entry.date, entry.size);
  }

  // The server moved an item into a folder that is new there too. The
  // folder's entry would only be added after every known item; the move
  // would meet no folder and stop the item for want of its parent, or meet
  // no directory and count as a failure. So the folder, and any new folder
  // above it, is made here first, and the move lands at once.
  void MakeParentFirst(std::int64_t parentId) {
    // A parent that is already known needs work only when it is new on the server and has no
    // directory on disk yet. Otherwise the move can go ahead.
    if (const TOwnedRef<TSyncTask> known = GetSTask(Sync().List, parentId, false)) {
      if (known->NewOnSite() && !ExistsLocal(*known)) {
        AddSite(&folder_, *known, false, "CompareSiteSTasks1");
      }
      return;
    }
    // Taking the entry keeps AddNewEntries from adding the folder again. For a move into A/B with
    // both folders new, B is taken, the call for A takes A, the call for A's known parent returns,
    // and then A is added before B. As each entry is taken before the recursion, the chain of
    // parents cannot run in circles.
    const TOwnedRef<TSyncTask> entry = TakeEntry(FindSiteSTask(parentId, false));
    if (!entry) return;
    MakeParentFirst(entry->parentId);
    AddSite(&folder_, *entry, true, "CompareSiteSTasks2");
  }

  // Absence from the listing means something only for items the server is known to have had. An
  // item that is new locally and still waits for its upload matches none of these states and stays
  // as it is.
  void Missing(TSyncTask& item) {
    const bool known = item.Status == S::stsSynced || item.Status == S::stsUpdated ||
                       item.Status == S::stsConflicted || item.NewOnSite();
    if (!known) return;
    // With this account flag set, an item missing on the server is handed over as a local addition
    // instead of being deleted here, so the local copy decides.
    if (Account().reAnalyze) {
      AddLocal(&folder_, item);
    } else {
      DeleteSite(item, "CompareSiteSTasks");
    }
  }

  // Works on what the known items left in the listing. The progress counts finished entries: with
  // four of them it shows 25, 50, 75 and 100. The commit comes only after the last entry, so an
  // exception on the way skips it.
  void AddNewEntries() {
    TItemTransaction transaction("CompareSiteSTasks");
    SetStatus(folder_.analysis, AFS::afsIndexSiteItems);
    const int all = listing_.Count();
    for (int i = 0; i < all; ++i) {
      CheckExit(true, true);
      TSyncTask* entry = listing_.GetItems(i);
      if (entry->Status != S::stsDeleted) AddSite(&folder_, *entry, true, "CompareSiteSTasks2");
      SetDone(folder_.analysis, Percent(i + 1, all));
    }
    transaction.Commit();
  }

  TSyncTask& self_;
  TSyncFolder& folder_;
  TSyncTaskList& listing_;
  const TLeftOutList& leftOut_;
};

// ---- The local side ----

class TLocalComparison {
 public:
  TLocalComparison(TSyncTask& self, TSyncFolder& folder, bool onlyZeroLevel,
                   const TLeftOutList& leftOut)
      : self_(self),
        folder_(folder),
        onlyZeroLevel_(onlyZeroLevel),
        leftOut_(leftOut),
        db_(GlobalDB()) {}

  // Mirrors the server comparison, but on the scan table that GetLocalItems filled beforehand.
  // Each known item looks up its row and normally deletes it, so the rows left at the end are the
  // ones AddLeftRows takes for new items.
  void Run() {
    SetStatus(folder_.analysis, AFS::afsIndexLocalItems);
    // The depth must match that of the disk scan. If deeper items were listed here after a scan of
    // the top level only, they would find no row and all go through NotOnDisk.
    const auto known = GetSubTasks(self_, !onlyZeroLevel_);
    if (!known) throw TSyncException(TranslatedText("Errors", "getFolderContent"));
    const int first = FirstCompared(self_, *known);
    const int compared = known->Count() - first;
    for (int i = first; i < known->Count(); ++i) {
      CheckExit(true, true);
      // The skipped root does not count: with five known items and first at 1, the visit at index
      // 1 shows 1 of 4, that is 25 percent.
      SetDone(folder_.analysis, Percent(i - first + 1, compared));
      Compare(*known->GetItems(i));
    }
    AddLeftRows();
  }

 private:
  // The scanned row of an item: a linked item only as its ".lnk" file; in
  // an analysis of both sides the exact name, then its ".lnk" form.
  std::unique_ptr<TLocalItem> FindLocalItemInBase(const TSyncTask& item) const {
    if (!item.shortcutTarget.empty()) {
      // A linked item whose name already ends in ".lnk" is looked up by that very name. One
      // without the ending is looked up in its ".lnk" form, so a real file or folder of the plain
      // name is not mistaken for the link.
      return db_->GetLocalItem(item.name, item.directory, item.isFile, IsLnk(item.name) ? 1 : 2);
    }
    const bool both = folder_.analysis.AnalysisType.load() == TSyncAnalysisType::satBoth;
    return db_->GetLocalItem(item.name, item.directory, item.isFile, both ? 0 : 1);
  }

  // Renews the icon or active status of a stopped item and lifts one kind of stop: a file stopped
  // for being empty that now has content. As Compare calls this before it tests the stop type,
  // such a file is already compared as a normal one in the same visit.
  void RefreshStop(TSyncTask& item) const {
    switch (item.stopType) {
      case SST::sstManually:
      case SST::sstPermission:
        SetIcon(item, TOverlayIconType::oitDisabled, false, true);
        break;
      case SST::sstError:
        SetIcon(item, TOverlayIconType::oitError, false, true);
        AddActiveStatus(item, true, A::shtaNone, false);
        break;
      case SST::sstEmptyFile:
        if (TLocalProc::GetFileSizeByName(item.Path()) > 0) {
          item.stopType = SST::sstNone;
          item.Save({P::stpStopType});
        } else {
          SetIcon(item, TOverlayIconType::oitDisabled, false, true);
        }
        break;
      default:
        break;
    }
  }

  void Compare(TSyncTask& item) {
    if (item.Status == S::stsDeleted || BelowLeftOut(leftOut_, item.Path())) return;
    RefreshStop(item);
    const std::unique_ptr<TLocalItem> row = FindLocalItemInBase(item);
    if (!row) {
      NotOnDisk(item);
      return;
    }
    // Decides whether AddLeftRows will see the row. By default it is deleted, also for stopped
    // items, as it would otherwise come back as a new item of the same name. It stays for an item
    // stopped as a shortcut whose row is a shortcut, and when Found has renamed the local file.
    bool keepRow = false;
    if (item.stopType == SST::sstShortcut && row->IsShortcut()) {
      keepRow = true;
    } else if (item.stopType == SST::sstNone) {
      keepRow = Found(item, *row);
    }
    if (!keepRow) row->Delete();
  }

  // True when the row stays in the scan table (a conflicted copy).
  bool Found(TSyncTask& item, TLocalItem& row) {
    // The target is resolved only where the disk holds a shortcut and the item is not yet known as
    // one. In the other cases it stays empty, which the methods below read as "compare the file or
    // folder itself".
    const bool lnkRow = row.IsShortcut() && !item.IsShortcut();
    const std::string target = lnkRow ? TLocalProc::GetShortcutTarget(row.Path(), false) : "";
    if (item.NewOnSite()) return FoundNewOnSite(item, row, target, lnkRow);
    FoundKnown(item, row, target);
    return false;
  }

  // Handles an item that still waits for its download while something of that name is already on
  // disk. A folder is simply adopted. A file is adopted if its MD5 equals the server's, which
  // saves the download; a different plain file is moved aside and its row kept, so that both
  // versions survive.
  bool FoundNewOnSite(TSyncTask& item, TLocalItem& row, const std::string& target, bool lnkRow) {
    if (!item.isFile) {
      HandleFolderShortcut(item, target, row.name);
      CommonEnd(item, row);
      return false;
    }
    std::string localMd5;
    if (!target.empty()) {
      localMd5 = IsFile(target) ? TLocalProc::GetFileMD5(target, 1) : "";
    } else {
      localMd5 = TLocalProc::GetFileMD5(row.Path(), 1);
      row.md5 = localMd5;
    }
    if (Md5Equal(localMd5, item.md5)) {
      // The content matched through the shortcut's target, so the item becomes a linked one. From
      // here on its name, size and MD5 describe the ".lnk" file on disk and no longer the target,
      // so later scans compare like with like.
      if (!target.empty()) {
        item.shortcutTarget = target;
        item.name = row.name;
        item.size = row.size;
        item.md5 = TLocalProc::GetFileMD5(row.Path(), 1);
        item.Save({P::stpMD5, P::stpSize, P::stpName, P::stpShortcutTarget});
      }
      CommonEnd(item, row);
      return false;
    }
    if (lnkRow) {
      CommonEnd(item, row);
      return false;
    }
    KeepAsConflictedCopy(row);
    return true;
  }

  // The local file is another file of the same name: it steps aside, and
  // the server's file is downloaded under its name.
  static void KeepAsConflictedCopy(TLocalItem& row) {
    const std::string newPath = TLocalProc::RenameToConflictedCopy(row.directory, row.name, true);
    Log().AddText("Renamed to " + newPath, "CompareLocalSTasks");
    // An empty answer means success. The row takes its new name only after the rename on disk has
    // worked. AddLeftRows then finds it under that name and adds the copy as a new file, while the
    // original name is free for the download.
    if (!TLocalProc::MyRenameFile(row.Path(), newPath, nullptr).empty()) {
      throw TRenameFileException(row.Path());
    }
    row.name = fs::path(newPath).filename().string();
    row.Save(false);
  }

  // Closes the visit of an item whose two sides now agree. For a file the pending download is
  // dropped before it is set synced, since nothing is left to fetch. A folder is not set synced
  // directly but goes through CheckIfDirSynced.
  void CommonEnd(TSyncTask& item, const TLocalItem& row) {
    if (item.isFile) DeleteDTask(item);
    item.dateLocal = row.date;
    item.Save({P::stpDateLocal});
    if (item.isFile) {
      SetSynced(item, true);
      return;
    }
    CheckIfDirSynced(item, true);
    if (!TMyProc::CheckIfAdvancedDir(item.Path(), folder_.PCFolder, false) && !item.shared) {
      TLocalProc::DeleteFolderIcon(item.Path());
    }
  }

  // Files are handed over with the scanned MD5, date and size without a comparison here; judging
  // whether anything changed is left to the update action. A folder that still has a temporary id
  // is offered for addition again.
  void FoundKnown(TSyncTask& item, const TLocalItem& row, const std::string& target) {
    const auto actions = LocalChangeActions();
    if (item.isFile) {
      actions->OnUpdateLocalSTask(item, row.md5, row.date, row.size);
    } else if (item.HasTempId()) {
      actions->OnAddLocalSTask(&folder_, item, true, false, false);
    } else if (!target.empty()) {
      // The known folder is a shortcut on disk now. If the target is no directory, the folder
      // counts as deleted locally; if it is a directory other than the recorded one, that is
      // passed on as an update.
      if (!IsDirectory(target)) {
        actions->OnDeleteLocalSTask(item, "CompareLocalSTasks4", true);
      } else if (target != item.shortcutTarget) {
        actions->OnUpdateLocalSTask(item, row.md5, row.date, row.size);
      }
    }
    if (!item.isFile && item.Status == S::stsUpdated) CheckIfDirSynced(item, true);
  }

  // A missing row alone does not prove a deletion, so the disk is asked once more. After that the
  // state decides: a stopped item is deleted only if it is new locally, a synced, conflicted or
  // locally new one is deleted, and an updated one only if no deletion stamp shows a replacement
  // in progress.
  void NotOnDisk(TSyncTask& item) {
    if (ExistsLocal(item)) return;
    const auto actions = LocalChangeActions();
    if (item.stopType != SST::sstNone) {
      if (item.NewOnLocal()) actions->OnDeleteLocalSTask(item, "CompareLocalSTasks3", true);
      return;
    }
    if (item.Status == S::stsSynced || item.Status == S::stsConflicted || item.NewOnLocal()) {
      actions->OnDeleteLocalSTask(item, "CompareLocalSTasks2", true);
    } else if (item.Status == S::stsUpdated) {
      if (DeletionStampExists(item)) {
        Log().AddText("Skip delete Local STask for: " + item.Path(), "CompareLocalSTasks");
      } else {
        actions->OnDeleteLocalSTask(item, "CompareLocalSTasks2", true);
      }
    } else {
      HistoryOfSite(item, A::shtaAdded);
    }
  }

  // Must run after all known items have been compared, as only then do the remaining rows stand
  // for new items and renamed conflicted copies. Rows below a folder the server could not list are
  // skipped, because their items may well exist there.
  void AddLeftRows() {
    TItemTransaction transaction("CompareLocalSTasks");
    SetStatus(folder_.analysis, AFS::afsProcessLocalQueue);
    const auto rows = db_->GetLocalItems();
    if (!rows) throw TSyncException(TranslatedText("Errors", "getFolderContent"));
    const int all = rows->Count();
    for (int i = 0; i < all; ++i) {
      CheckExit(true, true);
      SetDone(folder_.analysis, Percent(i, all));
      TLocalItem& row = *rows->GetItems(i);
      if (!BelowLeftOut(leftOut_, row.Path())) AddAsSTask(row, &folder_);
    }
    transaction.Commit();
  }

  TSyncTask& self_;
  TSyncFolder& folder_;
  bool onlyZeroLevel_;
  const TLeftOutList& leftOut_;
  std::shared_ptr<TSQLiteDB> db_;
};

// The sync root's server folder is gone: the user hears of it and the
// folder's synchronization ends. The ended folder has left the list, so
// nothing else would free it; its free waits for the analysis's hold.
void ServerFolderGone(const TSyncTask& item, TSyncFolder& folder, WindowHandle sourceHandle) {
  TMyProc::MessageBox(TranslatedText("Errors", "syncFindFolderOnSite") + ":\r\n" + folder.PCFolder +
                          "\r\n" + TranslatedText("Infos", "syncFolderStopped"),
                      TranslatedText("Captions", "syncErr"), TMsgDlgType::mtError,
                      {TMsgDlgBtn::mbOK});
  if (!item.FolderShortcut()) {
    // The location travels as the message's own copy, valid until handled.
    InterfaceController()->PostMessage(sourceHandle, WM_OPEN_LOGIN_FORM, 8, 0, folder.PCFolder);
  }
  // The break and the free come last, because the texts and the message above still read the
  // folder's path. AnalyzeSubTasks keeps its own reference meanwhile, so its phase reset can still
  // write to the folder while the exception passes through.
  BreakSynchronization(folder, true);
  FreeBrokenSFolder(&folder);
}

// Sets the folder's analysis phase back to none however the analysis ends.
class TPhaseReset {
 public:
  explicit TPhaseReset(TSyncFolder& folder) : folder_(folder) {}
  // This also runs while an exception unwinds the analysis. An exception leaving a destructor
  // would end the process, hence the catch of everything.
  ~TPhaseReset() {
    try {
      SetStatus(folder_.analysis, AFS::afsNone);
    } catch (...) {  // the program stops: nobody shows the phase any more
    }
  }
  TPhaseReset(const TPhaseReset&) = delete;
  TPhaseReset& operator=(const TPhaseReset&) = delete;

 private:
  TSyncFolder& folder_;
};

}  // namespace

// Fills the scan table for TLocalComparison, which reads the rows from the database; the returned
// list only shows whether the scan worked. The table is cleared first so that rows of an earlier
// scan are not taken for files on disk. A file item or a failed scan gives false.
bool GetLocalItems(TSyncTask& item, bool OnlyZeroLevel) {
  try {
    if (item.isFile) return false;
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    db->ClearTable(TTableList::tlLocalItem, 0);
    std::unique_ptr<TLocalItemList> list;
    {
      TItemTransaction transaction("TSyncTask.GetLocalItems");
      try {
        list = TLocalProc::GetAllFiles(item.Path(), false, true, 0, "*.*", OnlyZeroLevel);
      } catch (...) {
        LogCurrentException("TSyncTask.GetLocalItems(1)");
        // A scan that broke off may have left some rows. They are removed, since a partial picture
        // of the disk must not serve a comparison.
        db->ClearTable(TTableList::tlLocalItem, 0);
        throw;
      }
      transaction.Commit();
    }
    if (!list) throw TSyncException(TranslatedText("Errors", "Execute") + " GetAllFiles");
    return true;
  } catch (const TEmptyException&) {
    // This exception asks for a quiet end and must reach AnalyzeSubTasks, which answers it with
    // false and logs nothing. The handler below would turn it into a logged scan failure.
    throw;
  } catch (const std::exception& e) {
    LogCurrentException(std::string("TSyncTask.GetLocalItems") + e.what());
    return false;
  }
}

// Runs the server side before the local side, because the folders the server could not list must
// also be left out locally. An analysis of the local side alone has no such folders. True means
// the analysis finished and the item still exists; errors are logged here and give false.
bool AnalyzeSubTasks(TSyncTask& item, TSyncAnalysisType AType, WindowHandle sourceHandle,
                     bool OnlyZeroLevel) {
  try {
    CheckExit(true, true);
    if (item.isFile || item.Status == S::stsDeleted) return false;
    // This reference keeps the folder alive through both comparisons, even when the folder is
    // broken off on the way. It is declared before the phase reset and so is released after it.
    TSyncFolderRef held = item.GetSFolder();
    TSyncFolder* folder = held.get();
    if (folder == nullptr) throw TSyncException("Unable to find SFolder");
    SetAnalyzing(item);
    {
      const TPhaseReset phaseReset(*folder);
      const bool site = AType == TSyncAnalysisType::satSite || AType == TSyncAnalysisType::satBoth;
      const bool local =
          AType == TSyncAnalysisType::satLocal || AType == TSyncAnalysisType::satBoth;
      TLeftOutList leftOut;
      if (site) {
        CheckExit(true, true);
        SetStatus(folder->analysis, AFS::afsGetSiteItems);
        int errorCode = -1;
        std::unique_ptr<TSyncTaskList> listing =
            GetDirItemsAsSTasks(item.Path(), errorCode, sourceHandle, item.id);
        // The code starts at -1 and only a positive value counts as the folder's absence; other
        // failures show as a null listing below. For a subfolder the analysis just ends with
        // false, while for the sync root the whole synchronization ends.
        if (errorCode > 0) {
          if (item.id != folder->ID) return false;
          ServerFolderGone(item, *folder, sourceHandle);
          throw TEmptyException();
        }
        if (!listing) throw TSyncException(TranslatedText("Errors", "getFolderContent"));
        leftOut = LeftOutFolders(*listing);
        // The lock is taken only once the listing has arrived, so other users of the folder's
        // items do not wait for the server. The disk scan below is likewise done before its lock.
        // AddNewEntries and AddLeftRows open their own transactions inside these outer ones.
        const std::lock_guard items(folder->csSTasks);
        TItemTransaction transaction("TSyncTask.AnalyzeSubTasks");
        TSiteComparison(item, *folder, *listing, leftOut).Run();
        // Has to follow the comparison: a folder that is both new and unlisted gets its item only
        // in AddNewEntries, and before that there would be nothing to stop.
        StopLeftOut(leftOut);
        transaction.Commit();
      }
      if (local) {
        CheckExit(true, true);
        SetStatus(folder->analysis, AFS::afsGetLocalItems);
        if (!GetLocalItems(item, OnlyZeroLevel)) {
          throw TSyncException(TranslatedText("Errors", "getFolderContent"));
        }
        const std::lock_guard items(folder->csSTasks);
        TItemTransaction transaction("TSyncTask.AnalyzeSubTasks-2");
        TLocalComparison(item, *folder, OnlyZeroLevel, leftOut).Run();
        transaction.Commit();
        GlobalDB()->ClearTable(TTableList::tlLocalItem, 0);
      }
    }
    held = TSyncFolderRef();
    // The comparisons may have removed the analyzed item itself, either in memory or from the
    // database. Its folder status must then not be worked out any more.
    if (item.Status == S::stsDeleted || !GlobalDB()->GetSTaskById(0, item.id, false)) return false;
    CheckIfDirSynced(item, true);
    return true;
  } catch (const TEmptyException&) {
    return false;
  } catch (...) {
    LogCurrentException("TSyncTask.AnalyzeSubTasks");
    // The clearing can fail too, for instance when the database was the cause of the first error.
    // It is guarded so that the caller still gets false and no second exception.
    CatchAndLog("TSyncTask.AnalyzeSubTasks", false,
                [] { return GlobalDB()->ClearTable(TTableList::tlLocalItem, 0); });
    return false;
  }
}

// ---- Name clashes of a new local item ----

namespace {

// The known item in the way of a new local item's name; nil when none.
TOwnedRef<TSyncTask> KnownInTheWay(const TSyncTask& self, const std::string& name,
                                   const std::string& directory) {
  // A folder shortcut such as "Photos.lnk" competes with a real folder "Photos", so the name
  // without its ending is looked up among the folders first. The general lookup then leaves out
  // the item's own id, or an item would stand in its own way.
  if (self.FolderShortcut()) {
    const std::string plain = fs::path(name).replace_extension().string();
    if (auto found =
            GetSTask(Sync().List, plain, directory, false, TSyncAnalysisType::satBoth, true)) {
      return found;
    }
  }
  return GlobalDB()->GetSTaskByName(name, directory, self.isFile, nullptr,
                                    TSyncAnalysisType::satBoth, self.id);
}

// kDone ends the check without touching the disk; kRename sends the caller on to move the local
// copy to another name.
enum class TClash { kDone, kRename };

// The first check of a clash: merges where the items are one, else asks for
// the local copy to step aside.
TClash FirstClashCheck(TSyncTask& self, TSyncTask& known, TSyncHistoryTaskAction FAction) {
  // The known item is the one that stays and takes over the local data. A failed merge must not
  // pass as settled, so it throws.
  const auto unify = [&] {
    if (!UnifyWithLocal(known, self)) {
      throw TSyncException(TranslatedText("Errors", "unableToUnify"));
    }
  };
  const bool isMove = FAction == A::shtaMoved;
  // A stopped known item absorbs the new one whatever their contents, and the new one is marked
  // deleted so that the name is not held twice. Folder shortcuts are excepted and go through the
  // checks below.
  if (known.stopType != SST::sstNone && !self.FolderShortcut()) {
    unify();
    self.Status = S::stsDeleted;
    return TClash::kDone;
  }
  if (self.isFile) {
    if (known.NewOnSite()) {
      // Hashing reads the whole file, so it is done only if the new item has no MD5 yet and the
      // known one has something to compare it with.
      if (self.md5.empty() && !known.md5.empty())
        self.md5 = TLocalProc::GetFileMD5(self.Path(), 15);
      if (Md5Equal(self.md5, known.md5)) {
        unify();
        return TClash::kDone;
      }
      return isMove ? TClash::kDone : TClash::kRename;
    }
    // A file renamed onto the name of a known one is two changes: the renamed item disappears, and
    // the known item gets new content. The deletion goes first, and if it is refused the check
    // ends before the known item is touched.
    if (FAction == A::shtaRenamedOld || FAction == A::shtaRenamedNew) {
      if (!LocalChangeActions()->OnDeleteLocalSTask(self, "checkIfExistsOnServer", false)) {
        throw TEmptyException();
      }
    }
    LocalChangeActions()->OnUpdateLocalSTask(known, "", 0, -1);
    self.Status = S::stsDeleted;
    return TClash::kDone;
  }
  // Both folders are local and carry one name, so one item is enough: the known one is offered for
  // addition again and the new one is dropped.
  if (known.NewOnLocal()) {
    TSyncFolderRef folder = known.GetSFolder();
    if (!LocalChangeActions()->OnAddLocalSTask(folder.get(), known, true, false, false)) {
      throw TEmptyException();
    }
    self.Status = S::stsDeleted;
    return TClash::kDone;
  }
  if (known.NewOnSite() || known.FolderShortcut()) {
    return isMove ? TClash::kDone : TClash::kRename;
  }
  self.Status = S::stsDeleted;
  return TClash::kDone;
}

}  // namespace

// newName goes in and out: empty means the item's own name, and after a rename it holds the name
// the file or folder really has. The result is true whenever the name is settled; failures are
// logged and thrown on, so a caller must be ready for exceptions and not rely on false.
bool CheckIfExistsOnServer(TSyncTask& item, std::string& newName, std::string newDirectory,
                           TSyncHistoryTaskAction FAction, bool firstCheck) {
  try {
    if (newName.empty()) newName = item.name;
    if (newDirectory.empty()) newDirectory = item.directory;
    const TOwnedRef<TSyncTask> known = KnownInTheWay(item, newName, newDirectory);
    if (!known) return true;
    if (firstCheck && FirstClashCheck(item, *known, FAction) == TClash::kDone) return true;
    const std::string path = TMyProc::ToPath(newDirectory, newName);
    const bool asFile = item.isFile || item.FolderShortcut();
    // With nothing of that kind on disk under the name there is no local copy to move aside.
    if (!(asFile ? IsFile(path) : IsDirectory(path))) return true;
    std::string newPath;
    // Two items of the same sort get a conflicted copy's name. A folder shortcut against a real
    // folder is no conflict of versions, so it merely gets a name not yet in use.
    if (item.FolderShortcut() == known->FolderShortcut()) {
      newPath = TLocalProc::RenameToConflictedCopy(newDirectory, newName, asFile);
    } else {
      newPath = TMyProc::ToPath(
          item.directory, TLocalProc::RenameIfDuplicate(item.directory, newName, asFile, true));
    }
    Log().AddText("Renamed to " + newPath, "checkIfExistsOnServer");
    TSyncFolderRef folder = item.GetSFolder();
    if (asFile) {
      if (!TLocalProc::MyRenameFile(path, newPath, folder.get()).empty()) {
        throw TRenameFileException(path);
      }
    } else if (!TLocalProc::MyRenameDir(path, newPath, folder.get()).empty()) {
      throw TRenameFolderException(path);
    }
    newName = fs::path(newPath).filename().string();
    // The new name may clash with a known item as well, so it is checked in turn. firstCheck is
    // false now, which skips merging: another clash can only lead to another rename, until no
    // known item is in the way.
    return CheckIfExistsOnServer(item, newName, newDirectory, FAction, false);
  } catch (...) {
    LogCurrentException("TSyncTask.checkIfExistsOnServer");
    throw;
  }
}

// ---- Merge and split ----

bool UnifyWithLocal(TSyncTask& item, TSyncTask& localSTask) {
  // The item keeps its server identity and takes over the local date and MD5, and the directory
  // only if it has none. An item that is itself new locally has no server side to merge, which
  // counts as success.
  try {
    if (item.NewOnLocal()) return true;
    if (item.directory.empty()) item.directory = localSTask.directory;
    item.dateLocal = localSTask.dateLocal;
    item.md5 = localSTask.md5;
    item.Save({P::stpMD5, P::stpDateLocal, P::stpDirectory});
    SetSynced(item, true);
    if (item.stopType == SST::sstManually)
      SetIcon(item, TOverlayIconType::oitDisabled, false, true);
    // A real id means the local item also stands for an entry of its own on the server. Its old
    // record is deleted and it is added again as new from there, so that entry is not lost in the
    // merge. With only a temporary id, marking it deleted is enough.
    if (localSTask.HasRealId()) {
      SetDeleted(localSTask);
      TSyncFolderRef folder = localSTask.GetSFolder();
      AddSite(folder.get(), localSTask, true, "UnifyWithLocal");
    } else {
      localSTask.Status = S::stsDeleted;
    }
    if (item.isFile && item.md5.empty()) GetMD5(item, true);
    return true;
  } catch (const std::exception& e) {
    LogCurrentException(std::string("TSyncTask.UnifyWithLocal: ") + e.what());
    return false;
  }
}

// The counterpart of UnifyWithLocal: the local item stays and takes over the server item's id,
// parent and date. False for an item that is itself new on the server, as it has no local side to
// give.
bool UnifyWithSite(TSyncTask& item, TSyncTask& siteSTask) {
  return ItemOperation("TSyncTask.UnifyWithSite", false, [&] {
    if (item.NewOnSite()) return false;
    const std::int64_t oldId = item.id;
    item.id = siteSTask.id;
    item.parentId = siteSTask.parentId;
    item.date = siteSTask.date;
    item.Status = S::stsSynced;
    item.Action = TSyncTaskAction::staNone;
    // The server item's record goes before the item is saved under the same id, or two records
    // would claim it. The save is given the old id because the stored record is still filed under
    // that one.
    SetDeleted(siteSTask);
    AddSiteSubItemsOnLocal(siteSTask);
    item.Save({P::stpParentId, P::stpStatus, P::stpId, P::stpDate, P::stpAction}, false, oldId);
    RemoveIcon(item, TOverlayIconType::oitLoading, true);
    siteSTask.id = 0;
    TSyncFolderRef folder = item.GetSFolder();
    AddLocal(folder.get(), siteSTask);
    return true;
  });
}

// Splits an item in two: the item itself becomes new on the server, to be downloaded, and a twin
// stands for the local file or folder if one is on disk. Returns the twin, or the item itself when
// there is none. Null comes back only for an item that is already new on the server; an exception
// is logged and still yields one of the two.
TOwnedRef<TSyncTask> SeparateLocalEx(TSyncTask& item, const std::string& NewName) {
  TOwnedRef<TSyncTask> twin;
  try {
    if (item.NewOnSite()) return nullptr;
    const std::string localName = NewName.empty() ? item.name : NewName;
    const std::string path = TMyProc::ToPath(item.directory, localName);
    if (item.isFile ? IsFile(path) : IsDirectory(path)) {
      twin.reset(new TSyncTask);
      AssignSyncState(*twin, item);
      // Under a new name the twin is handed over as an ordinary local addition, with id 0 as it
      // has none yet. Under the old name it gets a temporary local id here and is set to upload,
      // and a stop copied from the item is shown again for it.
      if (!NewName.empty()) {
        twin->name = NewName;
        twin->id = 0;
        TSyncFolderRef folder = item.GetSFolder();
        AddLocal(folder.get(), *twin);
      } else {
        twin->id = Sync().List.getNextCurLocalID();
        twin->Status = S::stsNew;
        twin->Action = TSyncTaskAction::staUpload;
        if (twin->stopType == SST::sstManually) {
          SetIcon(*twin, TOverlayIconType::oitDisabled, false, true);
        } else if (twin->stopType == SST::sstError) {
          AddActiveStatus(*twin, true, A::shtaNone, false);
        }
        // A renamed twin was stored by the local addition already.
        twin->Save({}, true);
      }
    }
    SetNewOnSite(item, true);
  } catch (...) {
    LogCurrentException("TSyncTask.SeparateLocalEx");
  }
  if (twin) return twin;
  // The returned holder gives up one reference when it goes. The caller already owns its own
  // reference to the item, so another is added for the holder; otherwise the item could be freed
  // under the caller.
  item.AddRef();
  return TOwnedRef<TSyncTask>(&item);
}

bool SeparateLocal(TSyncTask& item, const std::string& NewName) {
  return static_cast<bool>(SeparateLocalEx(item, NewName));
}

// The mirror image of SeparateLocalEx: here the item keeps the local side and the twin gets the
// server's. An item with id 500 moves to the next local id and is set to upload, while the twin
// becomes 500 and is set to download.
bool SeparateSite(TSyncTask& item) {
  return ItemOperation("TSyncTask.SeparateSite", false, [&] {
    TItemTransaction transaction("TSyncTask.SeparateSite");
    if (item.NewOnLocal()) return false;
    const std::int64_t oldId = item.id;
    TOwnedRef<TSyncTask> twin(new TSyncTask);
    AssignSyncState(*twin, item);
    item.id = Sync().List.getNextCurLocalID();
    item.Status = S::stsNew;
    item.Action = TSyncTaskAction::staUpload;
    // The item must leave its old id in the database before the twin is stored under it. Both
    // writes share one transaction, so the split is committed as a whole.
    item.Save({P::stpStatus, P::stpId, P::stpAction}, false, oldId);
    twin->id = oldId;
    twin->Status = S::stsNew;
    twin->Action = TSyncTaskAction::staDownload;
    twin->Save({}, true);
    if (item.stopType == SST::sstManually) {
      SetIcon(item, TOverlayIconType::oitDisabled, false, true);
    } else if (item.stopType == SST::sstError) {
      AddActiveStatus(item, true, A::shtaNone, false);
    }
    transaction.Commit();
    return true;
  });
}

}  // namespace vexil
