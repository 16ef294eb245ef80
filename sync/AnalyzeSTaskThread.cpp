/*
 * Compares one synced item with the server's record and with the disk, then applies the difference
 * or marks a conflict. StartAnalyze creates a thread that frees itself; Execute reads the item's
 * row again and runs AnalyzeSTask while holding the folder's csSTasks lock. Which path is taken
 * depends on two facts: whether the server has the item and whether its content exists locally.
 * When both hold, name, parent and content are checked in that order, and the first failure ends
 * the checks. That failure is kept in errorText and error_, rethrown by Execute and turned into
 * the item's stop.
 */
#include "sync/AnalyzeSTaskThread.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "database/DB.h"
#include "database/ItemTransaction.h"
#include "database/SyncListLookups.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/LocalProcFiles.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"
#include "sync/LocalPaths.h"
#include "sync/SyncActions.h"
#include "sync/SyncAnalysisRules.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncTaskAnalysis.h"
#include "sync/SyncTaskOperations.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskSharing.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"

namespace vexil {
namespace {

using P = TSyncTaskParam;
using S = TSyncTaskStatus;
namespace fs = std::filesystem;

// At most this many single-item analyses run at once.
constexpr int kMaxItemAnalyses = 30;

std::string Text(const char* record, const char* key) {
  return TranslatedText(record, key);
}

// The file whose content stands for the item: a shortcut's target.
std::string ContentPath(const TSyncTask& item) {
  return item.IsShortcut() && !item.shortcutTarget.empty() ? item.shortcutTarget : item.Path();
}

bool ContentExists(const TSyncTask& item) {
  // A folder is looked for at its own path. A file shortcut with a known target counts as present
  // only while that target exists, even if the shortcut itself is still on disk.
  if (!item.isFile) return IsDirectory(item.Path());
  return IsFile(ContentPath(item));
}

// True only for OK. The callers then apply the server's change locally; with any other answer they
// send the local state to the server.
bool Ask(const std::string& text, const std::string& caption) {
  return TMyProc::MessageBox(text, caption, TMsgDlgType::mtInformation,
                             {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}) == mrOk;
}

// Raises `E` with that message unless the action succeeded.
template <class E>
void Require(bool done, const std::string& message) {
  // The caller names the exception class because it is kept up to SetDoNotSync, which receives the
  // original exception and not just its text.
  if (!done) throw E(message);
}

std::string Named(const char* key, const TSyncTask& item) {
  return ErrorsText(key) + ": " + item.name;
}

std::string DeleteText(const TSyncTask& item) {
  return Named(item.isFile ? "DeleteFile" : "DeleteFolder", item);
}

bool DeleteSite(TSyncTask& item, const char* tag) {
  return OnDeleteSiteSTask(item, std::string(), tag);
}

// The server's record of the item; nil when it has none or the item is
// removed there. TSyncException when the server cannot be asked.
TOwnedRef<TMyItem> ServerItem(const TSyncTask& item) {
  // Without a real id there is nothing to ask the server for, and the item counts as absent there.
  if (!item.HasRealId()) return nullptr;
  bool isError = false;
  TOwnedRef<TMyItem> server = AcquireMyWeb()->getItemInfo(item.id, item.isFile, isError);
  // A failed request must not look like a missing item: CompareWithoutServer treats a missing one
  // as removed and passes the deletion on.
  if (isError) throw TSyncException(ErrorsText("getItemInfo"));
  if (server && server->Removed()) server.reset();
  return server;
}

}  // namespace

void StartAnalyze(const TSyncTask& item) {
  CatchAndLog("TSyncTask.StartAnalyze", 0, [&] {
    // The counter rises when a thread object is constructed, so threads that are created but not
    // yet running are included.
    while (gThreadCount.AnalyzeSTask.load() >= kMaxItemAnalyses) {
      InterfaceController()->MySleepEx(100, true);
    }
    // Only the ids are handed over. The caller's item need not outlive this call, as the thread
    // loads its own.
    auto* thread = new TAnalyzeSTaskThread(item.id, item.isFile, item.SFolder_id);
    // Has to be set before Start, since the thread may finish at once. After Start the pointer is
    // not used again.
    thread->SetFreeOnTerminate(true);
    thread->Start();
    return 0;
  });
}

TAnalyzeSTaskThread::TAnalyzeSTaskThread(std::int64_t Id, bool IsFile, std::int64_t SFolder_Id)
    : FId(Id), FIsFile(IsFile), FSFolder_Id(SFolder_Id) {}

void TAnalyzeSTaskThread::Execute() {
  try {
    // The reference is held until Execute ends and keeps the raw pointer below valid. A folder
    // that is no longer listed ends the run quietly.
    TSyncFolderRef held = Sync().List.GetSFolderRef(FSFolder_Id);
    TSyncFolder* folder = held.get();
    if (folder == nullptr) return;
    {
      // Committed in a block of its own, so the transaction is not open during the server requests
      // and the questions to the user that follow.
      TItemTransaction transaction("TAnalyzeSTaskThread.Execute");
      folder->SetStatus(TSyncFolderStatus::sfsAnalyzing);
      transaction.Commit();
    }
    // Declared outside the inner try so that the handler below can still stop the item.
    TOwnedRef<TSyncTask> item;
    try {
      {
        // Covers loading and comparing the item, and is released before the children are analysed.
        const std::lock_guard items(folder->csSTasks);
        item = GetSTask(Sync().List, FId, FIsFile);
        if (!item) return;
        // The old stop is lifted first, so the stopType test further down does not see a stop left
        // from an earlier run.
        SetDoNotSync(*item, TSyncStopType::sstNone, false, false);
        if (!IsSharedWithMeFolder(*item, true)) {
          AnalyzeSTask(*item);
          // Rethrows the original exception with its own class, which one newly made from
          // errorText would lose.
          if (error_) std::rethrow_exception(error_);
          if (!errorText.empty()) throw TSyncException(errorText);
        }
      }
      // Children follow only under automatic sync and only for a folder that came through without
      // a stop. The shared-with-me root has its own check, and folders directly under it are
      // passed over here.
      if (UserOptions().Sync.AutomaticSync && !item->isFile &&
          item->stopType == TSyncStopType::sstNone) {
        if (item->id == kSharedWithMeId) {
          TAnalyzeSFolderThread::CheckSharedWithMeFolder();
        } else if (item->parentId != kSharedWithMeId) {
          AnalyzeSubTasks(*item, TSyncAnalysisType::satBoth, 0, false);
        }
      }
    } catch (const TEmptyException&) {
      return;
    } catch (const std::exception& e) {
      // The item is null when loading it was what failed; there is then nothing to stop.
      if (item) SetDoNotSync(*item, e, false);
    }
    item.reset();
    // A folder deleted in the meantime keeps that status instead of coming back as analysed.
    if (folder->Status() != TSyncFolderStatus::sfsDeleted) {
      folder->SetStatus(TSyncFolderStatus::sfsAnalyzed);
    }
  } catch (...) {
    LogCurrentException("TAnalyzeSTaskThread.Execute");
  }
}

void TAnalyzeSTaskThread::AnalyzeSTask(TSyncTask& item) {
  try {
    CheckExit(true, true);
    SetIcon(item, TOverlayIconType::oitLoading, true, true);
    const TOwnedRef<TMyItem> server = ServerItem(item);
    const bool existsLocal = ContentExists(item);
    if (server) {
      // A folder directly under the shared-with-me root is handled entirely by this call, without
      // comparing name, parent or content.
      if (!item.isFile && item.parentId == kSharedWithMeId) {
        AddSiteSharedWithMeFolderOnLocal(item.id);
        return;
      }
      CompareWithServer(item, *server, existsLocal);
      // The checks store their error instead of throwing it. Leaving here keeps a half-compared
      // item from changing the status of the folders above it.
      if (!errorText.empty()) return;
    } else {
      CompareWithoutServer(item, existsLocal);
    }
    // Carries the result upwards: a synced folder is checked as a whole, while a new, updated or
    // conflicted item marks its parent as updated.
    if (!item.isFile && item.Status == S::stsSynced) {
      CheckIfDirSynced(item, true);
    } else if (item.Status == S::stsNew || item.Status == S::stsUpdated ||
               item.Status == S::stsConflicted) {
      SetParentUpdated(item, true);
    }
  } catch (const TEmptyException&) {
    // Passed on without being recorded, so Execute ends the run and sets no stop on the item.
    throw;
  } catch (const std::exception& e) {
    LogCurrentException("TAnalyzeSTaskThread.AnalyzeSTask");
    errorText = e.what();
    error_ = std::current_exception();
  }
}

void TAnalyzeSTaskThread::CompareWithServer(TSyncTask& item, const TMyItem& server,
                                            bool existsLocal) {
  if (!existsLocal) {
    // Nothing is on disk, so the recorded MD5 decides. If it equals the server's, the item is
    // handled as one added on the site, otherwise as one updated there.
    if (Md5Equal(item.md5, server.md5)) {
      if (IsSharedForCurrentUser(item)) {
        std::error_code error;
        // The error code is not looked at; the result of OnAddSiteSTask below decides whether this
        // succeeded.
        fs::create_directories(item.directory, error);
      }
      TSyncFolderRef folder = item.GetSFolder();
      Require<TSyncException>(
          OnAddSiteSTask(folder.get(), item, false, true, std::string(), false, "AnalyzeSTask"),
          Named("addItemToFavorites1", item));
    } else {
      Require<TSyncException>(
          OnUpdateSiteSTask(item, server.md5, std::string(), server.date, server.size),
          ErrorsText("UpdateFile"));
    }
    return;
  }
  // An incomplete record is no basis for comparison, so the local item is marked as new and
  // synchronised, and the three checks are skipped.
  if (server.Incomplete()) {
    SetNewOnLocal(item, true);
    vexil::Synchronize(item, -1, false);
    return;
  }
  // Each check logs its own failure, which then ends the analysis.
  const auto step = [&](const char* context, auto&& check) {
    // errorText doubles as the mark of an earlier failure: when CheckName fails, CheckParent and
    // CheckUpdate do nothing.
    if (!errorText.empty()) return;
    try {
      check();
    } catch (const TEmptyException&) {
      throw;
    } catch (const std::exception& e) {
      LogCurrentException(context);
      errorText = e.what();
      error_ = std::current_exception();
    }
  };
  step("TAnalyzeSTaskThread.CheckName", [&] { CheckName(item, server); });
  step("TAnalyzeSTaskThread.CheckParent", [&] { CheckParent(item, server); });
  // CheckParent may have deleted the item, and then there is no content left to hash.
  if (item.Status != S::stsDeleted) {
    step("TAnalyzeSTaskThread.CheckUpdate", [&] { CheckUpdate(item, server); });
  }
}

void TAnalyzeSTaskThread::CompareWithoutServer(TSyncTask& item, bool existsLocal) {
  if (!existsLocal) {
    // The item is gone on both sides, so only its record is settled. For a file shortcut
    // existsLocal spoke of the target, so the shortcut itself may remain and is deleted too.
    SetDeleted(item);
    if (item.IsShortcut()) {
      TLocalProc::MyDeleteFile(TMyProc::ToPath(item.directory, item.name), item.SFolder_id, true);
    }
    return;
  }
  // An item without a real id, or a file still marked new on this side, has yet to reach the
  // server, so it is created there.
  if (!item.HasRealId() || (item.isFile && item.NewOnLocal())) {
    TSyncFolderRef folder = item.GetSFolder();
    Require<TSyncException>(
        LocalChangeActions()->OnAddLocalSTask(folder.get(), item, true, false, false),
        Named("createItemOnSite", item));
    return;
  }
  // The server once knew this item and no longer has it, so its removal there is repeated locally.
  Require<TSyncException>(DeleteSite(item, "AnalyzeSTask"), DeleteText(item));
}

void TAnalyzeSTaskThread::CheckName(TSyncTask& item, const TMyItem& server) {
  // A shortcut's local extension is not part of the comparison. For a file the server's is used:
  // local "plan.lnk" against "plan.docx" gives "plan.docx", no rename. For a folder it is dropped:
  // "Photos.lnk" gives "Photos".
  std::string expected = item.name;
  if (item.FileShortcut()) {
    expected = fs::path(item.name).stem().string() + fs::path(server.name).extension().string();
  } else if (item.FolderShortcut()) {
    expected = fs::path(item.name).stem().string();
  }
  if (server.name == expected) return;
  const std::string text = Text("Infos", "thisLocalItem") + " " + item.Path() + "\r\n" +
                           Text("Infos", "syncItemRenamed2") + " '" + server.name + "'.\r\n" +
                           Text("Infos", "syncItemRenamed3");
  if (Ask(text, Text("Captions", "RenameItem"))) {
    const bool renamed = OnRenameSiteSTask(item, server.name, std::string(), std::string());
    if (item.isFile) {
      Require<TRenameFileException>(renamed, item.name);
    } else {
      Require<TRenameFolderException>(renamed, item.name);
    }
    return;
  }
  // Declined: the unchanged local name is sent to the server. A failure here raises the account
  // exceptions, distinct from those of a local rename above.
  const bool renamedBack = LocalChangeActions()->OnRenameLocalSTask(item, item.name);
  if (item.isFile) {
    Require<TAccountRenameFileException>(renamedBack, Named("renameFileOnSite", item));
  } else {
    Require<TAccountRenameFolderException>(renamedBack, Named("renameFolderOnSite", item));
  }
}

void TAnalyzeSTaskThread::CheckParent(TSyncTask& item, const TMyItem& server) {
  if (item.parentId == server.parentId) return;
  const TOwnedRef<TSyncTask> parent = GetSTask(Sync().List, server.parentId, false);
  if (!parent) {
    // The new parent has no row here. For an item shared with the current user this counts as a
    // removal and the item is deleted locally; for other items it is an error.
    if (!IsSharedForCurrentUser(item)) throw TParentNotFoundException(server.parentId);
    Require<TSyncException>(DeleteSite(item, "CheckParent"), DeleteText(item));
    return;
  }
  const std::string text = Text("Infos", "thisLocalItem") + " " + item.Path() + "\r\n" +
                           Text("Infos", "syncItemMoved2") + " '" + parent->name + "'.\r\n" +
                           Text("Infos", "syncItemMoved3");
  bool moved = false;
  if (Ask(text, Text("Captions", "moveItems"))) {
    moved = OnMoveSiteSTask(item, parent->Path(), std::string(), parent->id, std::string());
  } else {
    // Declined: the item's present folder and parent id are sent, so the server takes over the
    // local place.
    moved = LocalChangeActions()->OnMoveLocalSTask(item, item.directory, item.parentId);
  }
  Require<TSyncException>(moved, Named(item.isFile ? "moveFile" : "moveFolder", item));
}

void TAnalyzeSTaskThread::CheckUpdate(TSyncTask& item, const TMyItem& server) {
  if (!item.isFile) return;
  const std::string path = ContentPath(item);
  const std::string localMd5 = TLocalProc::GetFileMD5(path, 15);
  // An empty hash means the file could not be read. It has to stop the check here, or it would
  // pass for different content and be marked as a conflict.
  if (localMd5.empty()) throw TCalcMd5Exception(path);
  // MD5 texts are compared without regard to case both ways: one that
  // differs only in letter case is the same content, not a conflict.
  if (!Md5Equal(server.md5, localMd5)) {
    // Without a server hash nothing can be said about the content, so the item stays as it is.
    if (server.md5.empty()) return;
    item.Status = S::stsConflicted;
    // No transfer is chosen for a conflict. AnalyzeSTask sees the status afterwards and marks the
    // parent.
    item.Action = TSyncTaskAction::staNone;
    item.Save({P::stpStatus, P::stpAction});
    Log().AddText("Set stsConflicted: " + item.name, "AnalyzeSTask");
    return;
  }
  // The content is the same, so the server's hash, size and date are stored before the item is
  // marked as synced.
  item.md5 = server.md5;
  item.size = server.size;
  item.date = server.date;
  item.Save({P::stpMD5, P::stpSize, P::stpDate});
  SetSynced(item, true);
}

}  // namespace vexil
