// What each operation of the server's history does to the item it names.
#include "sync/SiteHistoryHandlers.h"

#include <cmath>
#include <exception>

#include "database/DB.h"
#include "database/SyncListLookups.h"
#include "foundation/CaseFold.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyObjects.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "serverapi/Account.h"
#include "serverapi/MyItemServer.h"
#include "sync/AnalyzeSTaskThread.h"
#include "sync/ServerFolderListing.h"
#include "sync/SiteHistoryEvents.h"
#include "sync/SyncActionSteps.h"
#include "sync/SyncActions.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncTaskAnalysis.h"
#include "sync/SyncTaskOperationsContent.h"
#include "sync/SyncTaskSharing.h"
#include "sync/SyncTaskStops.h"

namespace vexil {
namespace {

using enum TSiteHistoryTaskOperation;
using actions::Stopped;

// These two are compared with the Access of GetSharedFolderProperties: denied turns a permission
// event into a withdrawal in OnPermissionUpdate, write reopens the folder in
// OnInvitePermissionUpdate. Other values change nothing.
constexpr std::uint8_t kAccessWrite = 1;
constexpr std::uint8_t kAccessDenied = 2;
constexpr int kMaxTurns = 3;  // an event turns into another at most twice

WindowHandle MainHandle() {
  const auto controller = gInterfaceController.Get();
  return controller ? controller->MainHandle() : 0;
}

// Runs a handler: its failures are logged under its name and raised
// again with their text, without a message.
template <class F>
bool Handler(const char* name, F&& body) {
  try {
    return body();
  } catch (const TEmptyException&) {
    // Passes unlogged and with its type kept, since the quiet failures of RequireQuietly and of
    // the handlers travel as this exception.
    throw;
  } catch (const std::exception& E) {
    LogCurrentException(name);
    throw TSiteEventFailure(E.what());
  } catch (...) {
    LogCurrentException(name);
    throw TSiteEventFailure("");
  }
}

// An action that failed for an item that is not stopped fails the handler.
void Require(bool done, const TSyncTask& item, const std::string& text) {
  // A failed action that left its item stopped counts as done, so one stopped item does not fail
  // the event. The text is an argument and therefore built on success too.
  if (!done && !Stopped(item)) throw TSyncException(text);
}
// The same, failing silently.
void RequireQuietly(bool done, const TSyncTask& item) {
  if (!done && !Stopped(item)) throw TEmptyException();
}

std::string Named(const char* key, const TSyncTask& item) {
  return ErrorsText(key) + ": " + item.name;
}
std::string DeleteText(const TSyncTask& item) {
  return Named(item.isFile ? "DeleteFile" : "DeleteFolder", item);
}

// True only for the shared folder itself: a folder deeper inside it has another parentId and is
// treated like the user's own.
bool SharedWithUser(const TSyncTask& item) {
  return !item.isFile && item.parentId == kSharedWithMeId;
}

bool Ask(const auto& seam, const char* name, auto&&... args) {
  return RunWork(seam, name, std::forward<decltype(args)>(args)...).value_or(false);
}

// `directory` below `from` as the same place below `to`.
std::string Rebased(const std::string& directory, const std::string& from, const std::string& to) {
  // With from "/S/B" and to "/S/A", "/S/B/x" becomes "/S/A/x" and "/S/B" itself becomes "/S/A". A
  // directory outside `from` comes back unchanged.
  if (!TMyProc::PathIsAtOrBelow(directory, from)) return directory;
  return to + directory.substr(from.size());
}

bool Reanalyse(TSyncTask& folder) {
  return AnalyzeSubTasks(folder, TSyncAnalysisType::satBoth, MainHandle(), false);
}

// False means one thing only: the new parent is not among the synced items, and nothing was moved.
// A move that fails raises instead, unless the task is stopped. OnMoveOut relies on this
// difference to decide on a deletion.
bool Move(TSyncTask& task, std::int64_t parentId, const std::string& computerName) {
  const TOwnedRef<TSyncTask> parent = GetSTask(Sync().List, parentId, false);
  if (!parent) return false;
  const std::string path = parent->Path();
  Require(OnMoveSiteSTask(task, path, std::string(), parentId, computerName), task,
          ErrorsText("moveFolder") + ": " + path);
  return true;
}

bool Delete(TSyncTask& task, const std::string& computerName, const char* tag) {
  Require(OnDeleteSiteSTask(task, computerName, tag), task, DeleteText(task));
  return true;
}

}  // namespace

void TSiteHistoryHandlers::Dispatch(TSyncFolder& receiving, TSyncTask* task, TSiteHistoryTask& e,
                                    const TSiteHistoryTask* previous) {
  if (task != nullptr && !PassesStop(*task, e.Operation)) return;
  for (int turn = 1; turn <= kMaxTurns && !Run(receiving, task, e, previous); ++turn) {
  }
}

// Decides whether a stopped item still takes part in the event. On false Dispatch drops the event
// without an exception, so the caller sees it as handled.
bool TSiteHistoryHandlers::PassesStop(TSyncTask& task, Op op) {
  if (!Stopped(task)) return true;
  if (op == shtoDelete || op == shtoRename || op == shtoMoveIn || op == shtoMoveOut) {
    SeparateLocal(task, "");
  }
  // Asked a second time because SeparateLocal may have ended the stop. An item that is still new
  // on the server passes even while stopped, which lets OnNew try again to add it.
  return !Stopped(task) || task.NewOnSite();
}

// Every path gives true for a finished event or false for another turn. A handler that returns
// false must have changed e.Operation first, otherwise the next turn just repeats it.
bool TSiteHistoryHandlers::Run(TSyncFolder& receiving, TSyncTask* task, TSiteHistoryTask& e,
                               const TSiteHistoryTask* previous) {
  switch (e.Operation) {
    case shtoDelete:
      return Handler("OnDelete", [&] { return OnDelete(task, e); });
    case shtoRename:
      return Handler("OnRename", [&] { return OnRename(task, e); });
    case shtoUpdate:
      return Handler("OnUpdate", [&] { return OnUpdate(task, e); });
    case shtoNew:
    case shtoRestore:
      return Handler("OnNew", [&] { return OnNew(receiving, task, e); });
    case shtoMoveIn:
      return Handler("OnMoveIn", [&] { return OnMoveIn(receiving, task, e); });
    case shtoMoveOut:
      return Handler("OnMoveOut", [&] { return OnMoveOut(task, e, previous); });
    case shtoCopy:
      return Handler("OnCopy", [&] { return OnCopy(receiving, task, e); });
    // These two need no change to any item, so they end at once.
    case shtoTerminate:
    case shtoAcceptedInvite:
      return true;
    case shtoInvite:
      return Handler("OnInvite", [&] { return OnInvite(task, e); });
    case shtoUnInvite:
      return Handler("OnUnInvite", [&] { return OnUnInvite(task, e); });
    case shtoPermissionUpdate:
      return Handler("OnPermissionUpdate", [&] { return OnPermissionUpdate(receiving, task, e); });
    case shtoChangingFileProperties:
      return Handler("OnChangeFileProperties", [&] { return OnChangeFileProperties(task, e); });
    case shtoInvitePermissionUpdate:
      return Handler("OnInvitePermissionUpdate", [&] { return OnInvitePermissionUpdate(task, e); });
    case shtoReanalyseAccount:
      // This handler and OnRepeatUpload run outside Handler, so an exception from them leaves with
      // its own type and is not logged here.
      return OnReanalyseAccount();
    case shtoRepeatUpload:
      return OnRepeatUpload(receiving, task);
  }
  // An operation outside the switch is logged and counted as finished, so it neither takes more
  // turns nor fails the check.
  Log().AddText("Unknown history operation " + std::to_string(static_cast<int>(e.Operation)) +
                    " of event " + std::to_string(e.ID),
                "TSyncFolderHistory.Check");
  return true;
}

TOwnedRef<TMyItem> TSiteHistoryHandlers::ItemInfo(const TSiteHistoryTask& e) {
  return ItemInfo(e, e.IsFile);
}

TOwnedRef<TMyItem> TSiteHistoryHandlers::ItemInfo(const TSiteHistoryTask& e, bool isFile) {
  bool isError = false;
  TOwnedRef<TMyItem> item = GetItemInfoCached(isFile, isError, web_, e.fileID);
  // A failed request must not look like an item the server does not know: the handlers end their
  // event quietly on null, and the change would be lost.
  if (!item && isError) throw TSyncException(ErrorsText("getItemInfo"));
  return item;
}

// Only fills the object; the callers pass it on to AddSiteItem or OnCopySiteSTask. The parent is
// the caller's choice: the event's folder for new items, the server's current parent for copies.
TOwnedRef<TSyncTask> TSiteHistoryHandlers::NewItem(const TMyItem& server, std::int64_t parentId,
                                                   const TSyncFolder& receiving) {
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->GetFromMyItem(server);
  item->parentId = parentId;
  item->SFolder_id = receiving.ID;
  return item;
}

// withSubItems is false where the caller brings in the content itself, as OnNew and
// CopyFolderContent do, and true where a folder should arrive complete in one call.
bool TSiteHistoryHandlers::AddSiteItem(TSyncFolder& receiving, TSyncTask& item, bool withSubItems,
                                       const std::string& computerName, const char* tag) {
  return OnAddSiteSTask(&receiving, item, true, true, computerName, withSubItems, tag);
}

bool TSiteHistoryHandlers::OnDelete(TSyncTask* task, const TSiteHistoryTask& e) {
  if (task == nullptr) return true;
  return Delete(*task, e.computerName, "CheckSiteHistory");
}

bool TSiteHistoryHandlers::OnRename(TSyncTask* task, const TSiteHistoryTask& e) {
  if (task == nullptr) return true;
  // The new name comes from the server's description and not from the event, so an event that is
  // applied again finds equal names and does nothing.
  const TOwnedRef<TMyItem> server = ItemInfo(e);
  // Names compare exactly: a change of letter case is a rename here.
  if (!server || server->name == task->name) return true;
  Require(OnRenameSiteSTask(*task, server->name, std::string(), e.computerName), *task,
          Named(task->isFile ? "RenameFile" : "renameFolder", *task));
  return true;
}

bool TSiteHistoryHandlers::OnUpdate(TSyncTask* task, const TSiteHistoryTask& e) {
  if (task == nullptr || !task->isFile) return true;
  const TOwnedRef<TMyItem> server = ItemInfo(e);
  if (!server) return true;
  // TDateTime counts days, so one second is 1/86400 of a unit. The tolerance absorbs rounding
  // between the stored date and the server's.
  constexpr TDateTime kSecond = 1.0 / 86400;
  // Same size and a date within a second count as unchanged, and the checksums are then not
  // compared at all.
  if (std::fabs(server->date - task->date) <= kSecond && server->size == task->size) return true;
  // Compared without regard to letter case, because the same checksum can be written with upper or
  // lower case hex digits.
  if (CaseFold(server->md5) != CaseFold(task->md5)) {
    RequireQuietly(
        OnUpdateSiteSTask(*task, server->md5, e.computerName, server->date, server->size), *task);
    isUpdate_ = true;
    return true;
  }
  // The content is the same, for example when only the date moved by five seconds. Just the two
  // fields are saved, the update action is not run and isUpdate_ keeps its value.
  task->size = server->size;
  task->date = server->date;
  task->Save({TSyncTaskParam::stpSize, TSyncTaskParam::stpDate});
  return true;
}

// Also serves OnMoveIn for an unknown item, and the second turn of a file that became visible. In
// the first case e.Operation is still shtoMoveIn, which is what makes the content come along.
bool TSiteHistoryHandlers::OnNew(TSyncFolder& receiving, TSyncTask* task,
                                 const TSiteHistoryTask& e) {
  // A folder moved in or back from the recycle bin brings its content
  // without events of its own.
  const bool withContent = e.Operation == shtoMoveIn || e.Operation == shtoRestore;
  if (task != nullptr) {
    if (task->isFile) return true;
    // The folder is known but was never completed here, so the add is repeated, this time with its
    // sub-items whatever the operation is.
    if (task->NewOnSite()) {
      Require(OnAddSiteSTask(&receiving, *task, false, true, e.computerName, true, "OnNew1"), *task,
              ErrorsText("createFolder"));
    } else if (withContent && !Stopped(*task) && !AddSiteSubItemsOnLocal(*task, true)) {
      // An earlier try of this event made the folder, and its listing failed.
      throw TSyncException("AddSiteSubItemsOnLocal: " + task->name);
    }
    return true;
  }
  const TOwnedRef<TMyItem> server = ItemInfo(e);
  if (!server) return true;
  const TOwnedRef<TSyncTask> item = NewItem(*server, e.parentDirId, receiving);
  Require(AddSiteItem(receiving, *item, false, e.computerName, "OnNew2"), *item,
          ErrorsText("createFolder"));
  // Set before the content is listed: the item itself has been added by then, even if the listing
  // below raises.
  isUpdate_ = true;
  // The item was added without sub-items, so a folder's content is fetched here as a separate
  // step. If that fails the event fails, and a later try takes the branch for a known folder
  // above.
  if (withContent && !item->isFile && !Stopped(*item)) {
    if (!AddSiteSubItemsOnLocal(*item)) {
      throw TSyncException("AddSiteSubItemsOnLocal: " + item->name);
    }
  }
  return true;
}

bool TSiteHistoryHandlers::OnMoveIn(TSyncFolder& receiving, TSyncTask* task,
                                    const TSiteHistoryTask& e) {
  if (task == nullptr) return OnNew(receiving, task, e);
  // An item already in the right folder needs no move. A folder is analysed again there, as its
  // content may differ, while a file is finished.
  if (e.parentDirId != task->parentId) {
    Move(*task, e.parentDirId, e.computerName);
  } else if (!task->isFile) {
    Reanalyse(*task);
  }
  return true;
}

bool TSiteHistoryHandlers::OnMoveOut(TSyncTask* task, const TSiteHistoryTask& e,
                                     const TSiteHistoryTask* previous) {
  if (task == nullptr) return true;
  // The arrival that came just before has placed the item already.
  if (previous != nullptr && ((previous->Operation == shtoMoveIn && previous->fileID == e.fileID &&
                               previous->IsFile == e.IsFile) ||
                              previous->sourceDirId == e.parentDirId)) {
    // For example, file 7 goes from folder 10 to folder 20 and its arrival in 20 is handled first;
    // the departure that follows would only repeat that move.
    return true;
  }
  const TOwnedRef<TMyItem> server = ItemInfo(e);
  // The server's current parent decides, not the event. If it equals the stored one, the item is
  // already where it belongs.
  if (!server || server->parentId == task->parentId) return true;
  // A parent no folder knows: the item left the synced area.
  if (!Move(*task, server->parentId, e.computerName)) {
    Delete(*task, e.computerName, "CheckSiteHistory2");
  }
  return true;
}

bool TSiteHistoryHandlers::OnCopy(TSyncFolder& receiving, TSyncTask* task,
                                  const TSiteHistoryTask& e) {
  if (task != nullptr) {
    // The copy is already known, so it is only analysed and not created a second time.
    StartAnalyze(*task);
    return true;
  }
  const TOwnedRef<TMyItem> server = ItemInfo(e);
  if (!server) return true;
  // The parent is taken from the server's description, unlike in OnNew, which uses the event's
  // parentDirId.
  const TOwnedRef<TSyncTask> copy = NewItem(*server, server->parentId, receiving);
  // The event names its source in a different field for each kind: sourceFileId for a file,
  // sourceDirId for a folder.
  const TOwnedRef<TSyncTask> source =
      GetSTask(Sync().List, e.IsFile ? e.sourceFileId : e.sourceDirId, e.IsFile);
  // Without a known source there is nothing to copy from, so the item is added like any new one, a
  // folder with all its sub-items.
  if (!source) {
    Require(AddSiteItem(receiving, *copy, true, e.computerName, "OnCopy2"), *copy,
            ErrorsText("createFolder"));
    isUpdate_ = true;
    return true;
  }
  RequireQuietly(OnCopySiteSTask(*source, *copy, true, e.computerName), *copy);
  isUpdate_ = true;
  // OnCopySiteSTask is given the folder entry alone, so what lies below it is copied item by item
  // afterwards.
  if (!copy->isFile) CopyFolderContent(receiving, *source, *copy, e.computerName);
  return true;
}

// Lists the new folder's whole tree on the server and looks for each item's counterpart at the
// same relative place in the source. Items with a counterpart are copied from it, the others are
// added as new.
bool TSiteHistoryHandlers::CopyFolderContent(TSyncFolder& receiving, const TSyncTask& source,
                                             const TSyncTask& copy,
                                             const std::string& computerName) {
  int errorCode = 0;
  const std::string copyPath = copy.Path();
  // Blocks until the whole tree is listed. The error code is not used, because a null list alone
  // tells of the failure.
  const auto listed = GetDirItemsAsSTasks(copyPath, errorCode, copy.id);
  if (!listed) throw TSyncException(ErrorsText("getFolderContent"));
  const TSyncFolderRef sourceFolder = source.GetSFolder();
  for (int i = 0; i < listed->Count(); ++i) {
    TSyncTask& item = *listed->GetItems(i);
    // With the copy at "/S/B" and the source at "/S/A", an item in "/S/B/x" is looked up by name
    // and kind in "/S/A/x".
    const std::string sourceDir = Rebased(item.directory, copyPath, source.Path());
    const TOwnedRef<TSyncTask> match =
        sourceFolder.get() == nullptr ? TOwnedRef<TSyncTask>()
                                      : GetSTaskByName(*sourceFolder.get(), item.name, sourceDir,
                                                       item.isFile, TSyncAnalysisType::satBoth);
    // Sub-items are not requested here: the list already holds the items of every listed level,
    // and they would be added twice.
    const bool done = match ? OnCopySiteSTask(*match, item, false, computerName)
                            : AddSiteItem(receiving, item, false, computerName, "OnCopy1");
    // The first item that fails without being stopped ends the loop; the items handled before it
    // stay as they are.
    RequireQuietly(done, item);
  }
  return true;
}

bool TSiteHistoryHandlers::OnInvite(TSyncTask* task, const TSiteHistoryTask& e) {
  if (task != nullptr) {
    // A folder whose status is already updated has nothing to catch up on; any other status calls
    // for a new analysis.
    if (!task->isFile && task->Status != TSyncTaskStatus::stsUpdated) {
      if (!Reanalyse(*task)) throw TEmptyException();
    }
    return true;
  }
  // Qualified: this handler's own OnInvite would hide the sync action's.
  if (!e.IsFile && !vexil::OnInvite(e.fileID)) throw TEmptyException();
  return true;
}

bool TSiteHistoryHandlers::OnUnInvite(TSyncTask* task, const TSiteHistoryTask&) {
  if (task == nullptr || task->isFile) return true;
  Require(OnUnInviteSTask(task), *task, Named("unableToUnInvite", *task));
  return true;
}

bool TSiteHistoryHandlers::OnPermissionUpdate(TSyncFolder& receiving, TSyncTask* task,
                                              TSiteHistoryTask& e) {
  if (task != nullptr) {
    if (task->isFile) return true;
    // Only a folder that others share with the user can lose its access through this event. For
    // the rest, refreshing the properties is enough.
    if (!SharedWithUser(*task)) {
      UpdateFolderProperties(*task);
      return true;
    }
    const auto props = GetSharedFolderProperties(*task, true);
    if (props && props->Access == kAccessDenied) {
      // The event itself is changed to a withdrawal, so the next turn goes to OnUnInvite with the
      // same task.
      GlobalDB()->SetSHTNewOperation(&e, shtoUnInvite);
      return false;
    }
    return true;
  }
  if (e.IsFile) return true;
  // A folder not known here may have just become visible to the user, so it is added with its
  // content. If the server does not know it either, the event ends.
  const TOwnedRef<TMyItem> server = ItemInfo(e, false);
  if (!server) return true;
  const TOwnedRef<TSyncTask> item = NewItem(*server, e.parentDirId, receiving);
  Require(AddSiteItem(receiving, *item, true, e.computerName, "OnPermissionUpdate"), *item,
          ErrorsText("createFolder"));
  return true;
}

bool TSiteHistoryHandlers::OnChangeFileProperties(TSyncTask* task, TSiteHistoryTask& e) {
  if (!e.IsFile) return true;
  if (task != nullptr) {
    // Raised without Require, so the event fails even when the item is stopped.
    if (!UpdateFileProperties(*task)) {
      throw TEmptyException();
    }
    return true;
  }
  const TOwnedRef<TMyItem> server = ItemInfo(e);
  if (!server) return true;
  // A fileID above 0 is required before forPublisherOnly counts. A file reserved for its publisher
  // stays out, and the event ends.
  const RFilePropertiesInfo props = GetFileProperties(*server);
  if (props.fileID > 0 && !props.forPublisherOnly) {
    // Visible to the user now: the file is new here.
    GlobalDB()->SetSHTNewOperation(&e, shtoNew);
    // The task is null in this branch, so the next turn reaches the part of OnNew that creates the
    // item.
    return false;
  }
  return true;
}

bool TSiteHistoryHandlers::OnInvitePermissionUpdate(TSyncTask* task, const TSiteHistoryTask&) {
  if (task == nullptr || !SharedWithUser(*task)) return true;
  const auto props = GetSharedFolderProperties(*task, true);
  if (!props) throw TSyncException(Named("unableToGetFolderProp", *task));
  // Only write access lifts the stops. With any other access the folder stays as it is and the
  // event is finished.
  if (props->Access != kAccessWrite) return true;
  // The stops are reset first so that the analysis meets the folder without them; if the reset
  // fails, the analysis is not started.
  const bool done = ResetStopTypesPermission(*task) && Reanalyse(*task);
  Require(done, *task, Named("unableToInvite", *task));
  return true;
}

// Works on the folder whose history is being checked, not on the receiving one. The new status is
// saved before the analysis starts, and the event is finished whatever Start answers.
bool TSiteHistoryHandlers::OnReanalyseAccount() {
  Account().reAnalyze = true;
  checked_.SetStatus(TSyncFolderStatus::sfsNewReanalize);
  Save(checked_, false);
  static_cast<void>(
      Start(checked_.analysis, MainHandle(), false, false, TSyncAnalysisType::satNone));
  return true;
}

bool TSiteHistoryHandlers::OnRepeatUpload(TSyncFolder& receiving, TSyncTask* task) {
  if (task == nullptr) return true;
  // Without an object for local changes the event ends with nothing done. Otherwise the known item
  // goes through the same action as a local addition.
  if (const auto local = LocalChangeActions()) {
    local->OnAddLocalSTask(&receiving, *task, true, false, false);
  }
  return true;
}

}  // namespace vexil
