// How a synced item counts its failures, is stopped (excluded from
// synchronization, with a reason) and unstopped, and enters and leaves the
// sync error list.
#include "sync/SyncTaskStops.h"

#include <string>

#include "foundation/CatchAndLog.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/LocalProcFiles.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "sync/AnalyzeSTaskThread.h"
#include "sync/ShownFolder.h"
#include "sync/SyncEngine.h"
#include "sync/SyncTaskLinks.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"

namespace vexil {
namespace {

using P = TSyncTaskParam;
using ST = TSyncStopType;
using ET = TSyncErrorType;
using A = TSyncHistoryTaskAction;

template <class E>
bool Is(const std::exception& e) {
  return dynamic_cast<const E*>(&e) != nullptr;
}

// The error types of the exception classes, tested in this order.
struct TErrorKind {
  bool (*matches)(const std::exception&);
  ET type;
};
constexpr TErrorKind kErrorKinds[] = {
    {&Is<TAccountFreeSpaceException>, ET::setAccountFreeSpace},
    {&Is<TFileSizeLimitException>, ET::setFileSizeLimit},
    {&Is<TParentNotFoundException>, ET::setParentNotFound},
    {&Is<TFilesLimitException>, ET::setFilesCountLimit},
    {&Is<TFoldersLimitException>, ET::setFoldersCountLimit},
    {&Is<TDownloadFileSizeLimitException>, ET::setDownloadFileSizeLimit},
    {&Is<TLocalFreeSpaceException>, ET::setLocalFreeSpace},
};

ET ErrorTypeOf(const std::exception& e) {
  for (const TErrorKind& kind : kErrorKinds) {
    if (kind.matches(e)) return kind.type;
  }
  return ET::setOther;
}

// Never uploaded: the copy on this computer is the only one.
bool OnlyLocal(const TSyncTask& item) {
  return item.NewOnLocal() || item.HasTempId();
}

// Moves the item's local copy (a linked folder's: its shortcut file) to the
// Trash; true when it went.
bool MoveToTrash(const TSyncTask& item) {
  const std::string path = TMyProc::ToPath(item.directory, item.name);
  const std::string failed = item.isFile || item.FolderShortcut()
                                 ? TLocalProc::MyDeleteFile(path, item.SFolder_id, true)
                                 : TLocalProc::MyDeleteDir(path, item.SFolder_id, true);
  return failed.empty();
}

// The next synchronization downloads the item again.
void MakeNewOnSite(TSyncTask& item) {
  item.Status = TSyncTaskStatus::stsNew;
  item.Action = TSyncTaskAction::staDownload;
  item.Save({P::stpStatus, P::stpAction});
}

bool Contains(const std::string& text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string::npos;
}

// Whether an error stop shows a message: only a new error, a limit once per
// run, a missing destination never.
bool ShowsMessage(ET oldType, const std::string& oldText, ET newType, const std::string& newText,
                  bool DisableMsg) {
  if ((newType == oldType && oldType != ET::setOther) || newText == oldText) return false;
  if (Contains(newText, TranslatedText("Errors", "limitExceeded"))) {
    return !Sync().limitExceededShown.exchange(true);
  }
  if (Contains(newText, TranslatedText("Errors", "destDirNotFound"))) return false;
  return !DisableMsg;
}

// A folder hands its stop, or the lifting of it, to its direct children,
// last to first.
void PassToChildren(TSyncTask& folder, ST AStopType, ET AErrorType, bool forceRemove) {
  if (folder.isFile) return;
  const auto children = Children(folder);
  for (int i = children->Count() - 1; i >= 0; --i) {
    TSyncTask& child = *children->GetItems(i);
    if (AStopType != ST::sstNone) {
      SetDoNotSync(child, ST::sstParent, forceRemove && !folder.FolderShortcut(), false);
    } else if (child.stopType != ST::sstManually) {
      SetDoNotSync(child, ST::sstNone, AErrorType, folder.GetErrorText(), forceRemove, false,
                   false);
    }
  }
}

// What the item was before the stop changed it.
struct TOldStop {
  ST stopType;
  ET errorType;
  std::string text;
};

void Lift(TSyncTask& item, const TOldStop& old) {
  if (old.stopType == ST::sstManually || old.stopType == ST::sstPermission ||
      old.stopType == ST::sstEmptyFile) {
    RemoveIcon(item, TOverlayIconType::oitDisabled, true);
  } else if (old.stopType == ST::sstError) {
    AddActiveStatus(item, false, A::shtaNone, false);
  }
}

// Excluded by the user: the server copy is downloaded again once the stop
// is lifted, so the local one goes to the Trash.
void StopManually(TSyncTask& item, const TOldStop& old) {
  DeleteDTask(item);
  if (old.stopType == ST::sstNone || old.stopType == ST::sstError) {
    if (!OnlyLocal(item)) {
      const bool ownCopy = item.isFile || item.FolderShortcut();
      if (!ownCopy || MoveToTrash(item)) MakeNewOnSite(item);
    }
    AddActiveStatus(item, false, A::shtaNone, false);
  }
  SetIcon(item, TOverlayIconType::oitDisabled, false, true);
}

// False when the error stop ends here (it follows a stop of another kind).
bool StopWithError(TSyncTask& item, const TOldStop& old, bool forceRemove, bool DisableMsg) {
  DeleteDTask(item);
  if (old.stopType == ST::sstManually || old.stopType == ST::sstParent ||
      old.stopType == ST::sstPermission) {
    return false;
  }
  if (forceRemove && !OnlyLocal(item)) MoveToTrash(item);
  const bool showMsg =
      ShowsMessage(old.errorType, old.text, item.ErrorType(), item.GetErrorText(), DisableMsg);
  if (!Sync().ActiveTasks.GetTaskById(A::shtaNone, item.id, item.isFile)) {
    AddActiveStatus(item, true, A::shtaNone, showMsg);
  }
  return true;
}

void StopByParent(TSyncTask& item, const TOldStop& old, bool forceRemove) {
  DeleteDTask(item);
  const bool onlyLocal = OnlyLocal(item);
  if (forceRemove && !onlyLocal) MoveToTrash(item);
  if (old.stopType == ST::sstError) AddActiveStatus(item, false, A::shtaNone, false);
  if (onlyLocal) {
    SetDeleted(item);
  } else {
    MakeNewOnSite(item);
  }
}

// The consequences of the new stop type; false when the stop ends early.
bool ApplyStop(TSyncTask& item, const TOldStop& old, bool forceRemove, bool DisableMsg) {
  switch (item.stopType) {
    case ST::sstNone:
      Lift(item, old);
      return true;
    case ST::sstManually:
      StopManually(item, old);
      return true;
    case ST::sstError:
      return StopWithError(item, old, forceRemove, DisableMsg);
    case ST::sstParent:
      StopByParent(item, old, forceRemove);
      return true;
    case ST::sstPermission:
    case ST::sstEmptyFile:
      DeleteDTask(item);
      AddActiveStatus(item, false, A::shtaNone, false);
      SetIcon(item, TOverlayIconType::oitDisabled, false, true);
      return true;
    case ST::sstShortcut:
      return true;
  }
  return true;
}

TSTaskError* NewErrorEntry(const TSyncTask& item, bool ShowMsg) {
  auto* entry = new TSTaskError;
  entry->STask_id = item.id;
  entry->name = item.name;
  entry->directory = item.directory;
  entry->isFile = item.isFile;
  entry->text = item.GetErrorText();
  entry->Status = item.Status;
  entry->showMsg = ShowMsg;
  entry->lastCheck = Now();
  return entry;
}

// Enters the item into the action's list or removes it; the error list's
// entries are TSTaskError and come with the error overlay.
void ChangeList(TSyncTask& item, bool toAdd, A action, bool ShowMsg) {
  TActiveTasks& active = Sync().ActiveTasks;
  if (!toAdd) {
    if (action == A::shtaNone) RemoveIcon(item, TOverlayIconType::oitError, true);
    active.DeleteTaskById(action, item.id, item.isFile);
  } else if (action != A::shtaNone) {
    active.AddTask(action, TOwnedRef<TSharedObject>(item.Clone()));
  } else if (item.stopType != ST::sstParent) {
    SetIcon(item, TOverlayIconType::oitError, false, true);
    TOwnedRef<TSharedObject> entry(NewErrorEntry(item, ShowMsg));
    active.AddTask(A::shtaNone, std::move(entry));
    if (ShowMsg) active.ShowErrorsInfo();
  }
}

}  // namespace

void IncRetry(TSyncTask& item, const std::exception& FE) {
  CatchAndLog("TSyncTask.IncRetry", 0, [&] {
    const TSyncFolderRef folder = item.GetSFolder();
    const bool analysing =
        folder.get() != nullptr && folder.get()->Status() == TSyncFolderStatus::sfsAnalyzing;
    const int n = item.retry + 1;
    if (analysing || n >= 3) {
      SetDoNotSync(item, FE, false);
      return 0;
    }
    item.retry = n;
    item.SetErrorText("(" + std::to_string(n) + "):" + FE.what());
    item.Save({P::stpRetry, P::stpErrorText});
    return 0;
  });
}

void ResetRetry(TSyncTask& item) {
  CatchAndLog("TSyncTask.ResetRetry", 0, [&] {
    if (item.retry == 0 && item.GetErrorText().empty()) return 0;
    item.retry = 0;
    item.SetErrorText("");
    item.Save({P::stpRetry, P::stpErrorText});
    return 0;
  });
}

bool SetDoNotSync(TSyncTask& item, ST AStopType, ET AErrorType, const std::string& AErrorText,
                  bool forceRemove, bool fromBreakSynchronization, bool DisableMsg) {
  return CatchAndLog("TSyncTask.SetDoNotSync", false, [&] {
    if (item.Status == TSyncTaskStatus::stsDeleted) return true;
    if (item.FolderShortcut() && AStopType != ST::sstNone && !fromBreakSynchronization) {
      return BreakSubSynchronization(item, AStopType, AErrorType, AErrorText, forceRemove);
    }
    // An item already stopped for an error hears of the same failure again
    // (the failing action stops it, then its caller reports what it saw):
    // that report stops it again, but it counts as neither a first nor a
    // second generic error, or the counter flips back and each analysis
    // starts the next one without end.
    if (AErrorType == ET::setOther && item.stopType != ST::sstError) {
      if (item.ReanalyzeCount == 0 && gThreadCount.RestartErrors.load() == 0) {
        item.ReanalyzeCount = 1;
        item.SetStopError(ET::setOther, AErrorText);
        item.Save({P::stpErrorText, P::stpErrorType, P::stpReanalyze});
        StartAnalyze(item);
        return true;
      }
      item.ReanalyzeCount = 0;
      item.Save({P::stpReanalyze});
    }
    const TOldStop old{item.stopType, item.ErrorType(), item.GetErrorText()};
    item.stopType = AStopType;
    // Lifting an error stop keeps the last error's type and text.
    if (old.stopType != ST::sstError || AStopType != ST::sstNone) {
      item.SetStopError(AErrorType, AErrorText);
    }
    item.retry = 0;
    PassToChildren(item, AStopType, AErrorType, forceRemove);
    item.Save({P::stpRetry, P::stpErrorText, P::stpStopType, P::stpErrorType});
    if (!ApplyStop(item, old, forceRemove, DisableMsg)) return true;
    if (AStopType != ST::sstNone) RemoveIcon(item, TOverlayIconType::oitLoading, true);
    CheckIfParentSynced(item, true);
    if (IsShownFolder(item)) RefreshShownFolder(nullptr);
    return true;
  });
}

bool SetDoNotSync(TSyncTask& item, const std::exception& E, bool DisableMsg) {
  const ET type = ErrorTypeOf(E);
  const std::string text = type == ET::setOther ? E.what() : "";
  return SetDoNotSync(item, ST::sstError, type, text, false, false, DisableMsg);
}

bool SetDoNotSync(TSyncTask& item, ET AErrorType) {
  return SetDoNotSync(item, ST::sstError, AErrorType, "", false, false, false);
}

bool SetDoNotSync(TSyncTask& item, ST AStopType, bool forceRemove, bool DisableMsg) {
  return SetDoNotSync(item, AStopType, ET::setNone, "", forceRemove, false, DisableMsg);
}

bool SetDoNotSync(TSyncTask& item, const std::string& AErrorText) {
  return SetDoNotSync(item, ST::sstError, ET::setOther, AErrorText, false, false, false);
}

bool ResetStopTypesPermission(TSyncTask& item) {
  return CatchAndLog("TSyncTask.ResetStopTypesPermission", false, [&] {
    if (item.isFile) return SetDoNotSync(item, ST::sstNone, false, false);
    const auto children = Children(item);
    for (int i = 0; i < children->Count(); ++i) {
      TSyncTask& child = *children->GetItems(i);
      if (child.isFile || child.stopType == ST::sstPermission) {
        SetDoNotSync(child, ST::sstNone, false, false);
      } else {
        ResetStopTypesPermission(child);
      }
    }
    return true;
  });
}

void AddActiveStatus(TSyncTask& item, bool toAdd, A shtAction, bool ShowMsg) {
  CatchAndLog("TSyncTask.AddActiveStatus", 0, [&] {
    // The transfer engine keeps the lists of the transfers.
    if (shtAction != A::shtaUploaded && shtAction != A::shtaDownloaded) {
      ChangeList(item, toAdd, shtAction, ShowMsg);
    }
    if (const auto host = SyncEngineHost()) host->UpdateTasksLists();
    if (const auto controller = gInterfaceController.Get()) {
      controller->PostMessage(controller->MainHandle(), WM_UPDATE_ACTIVE_STATUS, 0, 0);
    }
    return 0;
  });
}

}  // namespace vexil
