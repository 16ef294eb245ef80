// The operations of online items that ask the server or the account.
#include "serverapi/MyItemServer.h"

#include <memory>

#include "database/DB.h"
#include "foundation/BuildSettings.h"
#include "foundation/CatchAndLog.h"
#include "foundation/CommonInternetList.h"
#include "foundation/Desktop.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcFiles.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/Seam.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/LocalProcNames.h"
#include "model/MyItem.h"
#include "model/SyncedItemRow.h"
#include "serverapi/Account.h"
#include "serverapi/ItemServer.h"
#include "serverapi/MyItemThreads.h"

namespace vexil {
namespace {

// The direct-link answer of a page address the server cannot read.
constexpr const char* kErrLinkFmt = "err-link-fmt";

// Created on first use and kept until the process ends, so the id counter in it carries on from
// one task to the next.
TCommonInternetList& ProcessDownloadList() {
  static TCommonInternetList list;
  return list;
}

TDownloadTaskSink DatabaseSink() {
  // Temporary ids count downwards: from a counter at 0 the first two would be -1 and -2.
  return {[] { return --ProcessDownloadList().curLocalID; },
          [](TDownloadTask& task, TProcessType /*processType*/) {
            // A refused row becomes an exception, as the sink's contract demands; AddAsDTask then
            // frees the task and answers nil.
            if (!GlobalDB()->AddDTask(task)) throw TDBException("The download task was not saved");
          }};
}

Seam<TDownloadTaskSink>& SinkSeam() {
  // Empty at start-up: the program's tasks go to its database, which serves
  // without a sink.
  static Seam<TDownloadTaskSink> seam;
  return seam;
}

// Save alone decides whether an installed sink is used, so a sink that has it must supply
// NextTempId as well.
TDownloadTaskSink CurrentSink() {
  TDownloadTaskSink sink = SinkSeam().Get();
  return sink.Save ? sink : DatabaseSink();
}

// The direct link the task's kind of address asks for; empty for utNone.
std::string DirectLinkFor(TUrlType type, const std::string& pageLink) {
  switch (type) {
    case TUrlType::utUrlDownload:
      return ItemServer()->getDirectLink(pageLink);
    case TUrlType::utDownloadHelper:
      return ItemServer()->getDirectLinkEx(pageLink);
    default:
      // The empty answer makes AddAsDTask fall back to the page address.
      return {};
  }
}

// Folders get their own status whatever the start option says. Files are ready unless downloads
// are started manually, and even then the one whose id is the update's is ready.
TDownloadTaskStatus NewTaskStatus(const TDownloadTask& task) {
  if (!task.isFile) return TDownloadTaskStatus::dtsFolder;
  if (UserOptions().Download.StartDownload != TStartDownload::sdManually) {
    return TDownloadTaskStatus::dtsReady;
  }
  // 0 stands for no update and must not match a task.
  const std::int64_t updateId = Desktop().Update.id;
  return updateId != 0 && task.id == updateId ? TDownloadTaskStatus::dtsReady
                                              : TDownloadTaskStatus::dtsStoped;
}

template <class T>
void StartFreeing(T* thread, TThreadEndHandler onTerminate) {
  // Owns the thread until it starts, so an exception during the set-up still deletes it. The
  // handler and the self-freeing flag have to be set before Start, and the pointer must not be
  // used afterwards, since the thread may already have ended and deleted itself.
  std::unique_ptr<T> owned(thread);
  owned->OnTerminate = std::move(onTerminate);
  owned->SetFreeOnTerminate(true);
  owned.release()->Start();
}

}  // namespace

void SetDownloadTaskSink(TDownloadTaskSink sink) {
  SinkSeam().Set(std::move(sink));
}

std::string GetDownloadLink(TMyItem& item) {
  return CatchAndLog("TMyItem.GetDownloadLink", std::string(), [&] {
    // A stored address is answered without a question to the server, and an item without a real id
    // has nothing to ask about.
    if (!item.downloadLink.empty() || !item.HasRealId()) return item.downloadLink;
    auto server = ItemServer();
    if (item.isFile) {
      item.downloadLink = server->getFileDownloadLink(item.id);
    } else {
      bool isError = false;
      const TOwnedRef<TMyItem> folder = server->getItemInfo(item.id, false, isError);
      // A folder's address comes out of its full description; without one the stored address stays
      // empty.
      if (folder) item.downloadLink = folder->downloadLink;
    }
    return item.downloadLink;
  });
}

std::string GetDirectLink(const TMyItem& item) {
  return CatchAndLog("TMyItem.GetDirectLink", std::string(), [&] {
    return item.downloadLink.empty() ? std::string()
                                     : ItemServer()->getDirectLink(item.downloadLink);
  });
}

std::string GetCopyLink(const TMyItem& item) {
  return CatchAndLog("TMyItem.GetCopyLink", std::string(), [&] {
    // The direct link is copied only for a premium account that has one; otherwise the page
    // address is used.
    const bool direct = Account().premium && !item.directLink.empty();
    return TMyProc::GetClearURL(direct ? item.directLink : item.downloadLink);
  });
}

bool UpdateInfo(TMyItem& item) {
  return CatchAndLog("TMyItem.UpdateInfo", false, [&] {
    bool isError = false;
    const TOwnedRef<TMyItem> info = ItemServer()->getItemInfo(item.id, item.isFile, isError);
    // A failed query leaves the item untouched.
    if (isError) return false;
    if (info) item.AssignInfo(info.get());
    return true;
  });
}

std::unique_ptr<TFolderProperties> GetFolderProperties(TMyItem& item) {
  return CatchAndLog("TMyItem.GetFolderProperties", std::unique_ptr<TFolderProperties>(), [&] {
    std::unique_ptr<TFolderProperties> properties;
    // Files and items without a real id get nil before the server is asked.
    if (item.isFile || !item.HasRealId()) return properties;
    properties = ItemServer()->getFolderSharingProperties(item.id);
    if (properties) item.SetShared(static_cast<int>(properties->ShareMode));
    return properties;
  });
}

std::unique_ptr<TFolderProperties> GetSharedFolderProperties(TMyItem& item) {
  return CatchAndLog(
      "TMyItem.GetSharedFolderProperties", std::unique_ptr<TFolderProperties>(), [&] {
        std::unique_ptr<TFolderProperties> properties;
        if (item.isFile || !item.HasRealId()) return properties;
        // Built here rather than fetched: the permission is the only part asked of the server, so
        // the answer for a folder with a real id is nil only after an exception.
        properties = std::make_unique<TFolderProperties>();
        properties->SharedWithMe = true;
        properties->FolderID = item.id;
        properties->Access = static_cast<std::uint8_t>(ItemServer()->getInvitePermission(item.id));
        return properties;
      });
}

bool SetFolderProperties(TMyItem& item, const TFolderProperties& FolderProperties) {
  return CatchAndLog("TMyItem.SetFolderProperties", false, [&] {
    const std::string reply = ItemServer()->setFolderSharingProperties(item.id, FolderProperties);
    // A non-empty reply is an error text. Throwing it gets it logged, makes the answer false and
    // leaves the item's share mode as it was.
    if (!reply.empty()) throw TMyException(reply);
    return item.SetShared(static_cast<int>(FolderProperties.ShareMode));
  });
}

RFilePropertiesInfo GetFileProperties(TMyItem& item) {
  RFilePropertiesInfo neutral;
  neutral.fileID = -1;
  return CatchAndLog("TMyItem.GetFileProperties", neutral, [&] {
    return item.HasRealId() ? ItemServer()->getFilePropertiesInfo(item.id) : neutral;
  });
}

void StartGetDirectLink(TMyItem& item, TThreadEndHandler FOnTerminate, TProcessType FProcessType,
                        bool byId) {
  CatchAndLog("TMyItem.StartGetDirectLink", 0, [&] {
    // With byId the thread gets no pointer and looks the item up, so the caller may free its
    // object. Without it the item has to outlive the thread.
    StartFreeing(new TGetItemDirectLinkThread(byId ? nullptr : &item, item.id, FProcessType),
                 std::move(FOnTerminate));
    // CatchAndLog needs a value of the neutral result's type; nobody reads this one.
    return 0;
  });
}

void StartGetDirectLink(TSyncTask& task, TThreadEndHandler FOnTerminate) {
  // ptSync together with byId sends the thread to the sync list for its own copy of the row, so
  // `task` need not stay alive.
  StartGetDirectLink(task, std::move(FOnTerminate), TProcessType::ptSync, true);
}

bool Rename(TMyItem& item, const std::string& _newName, TMyDir* PMyDir, bool FreeSelf) {
  return CatchAndLog("TMyItem.Rename", false, [&] {
    // A refused name returns before the thread exists, so the item stays with the caller even when
    // FreeSelf is set.
    if (!TMyProc::IsNameAllowed(_newName)) return false;
    // From here the thread uses the item and, with FreeSelf, frees it, so the caller must let go
    // of it. The true below means that the rename was started, not that it succeeded.
    StartFreeing(new TRenameItemThread(&item, PMyDir, _newName, FreeSelf), {});
    return true;
  });
}

void StartGetPreview(TMyItem& item, std::uintptr_t FSourceHandle, TThreadEndHandler FOnTerminate) {
  CatchAndLog("TMyItem.StartGetPreview", 0, [&] {
    // The thread keeps the item's address, so the item must live until the thread ends.
    StartFreeing(new TGetMyItemPreviewThread(&item, FSourceHandle), std::move(FOnTerminate));
    return 0;
  });
}

bool AddToMyItems(TMyItem& item, bool /*addItem*/, bool FIsDownloaded) {
  return CatchAndLog("TMyItem.AddToMyItems", false, [&] {
    // Files have no node in the folder tree; for them there is nothing to do and that counts as
    // success.
    if (item.isFile) return true;
    auto dir = std::make_unique<TMyDir>(&item);
    dir->isDownloaded = FIsDownloaded;
    Account().List.Dirs.Add(dir.release());
    return true;
  });
}

bool CheckDownloadSizeLimit(TMyItem& item, bool toNotify, bool openDownloadPage) {
  // The neutral value is true, so a failure inside the check does not block the download.
  return CatchAndLog("TMyItem.CheckDownloadSizeLimit", true, [&] {
    const TAccount& account = Account();
    const std::int64_t limit = account.OwnedSizeLimit;
    // The limit itself is still allowed: with a limit of 100 a size of 100 passes and 101 is
    // refused.
    if (account.premium || item.size <= limit) return true;
    if (!toNotify) return false;
    const std::string text = TranslatedText("Errors", "downloadOwnBigFiles1") + " " +
                             TMyProc::BytesToText(limit) + " " +
                             TranslatedText("Errors", "downloadBigFiles2") + "\n" +
                             TranslatedText("Questions", "wouldLikeSubscribe");
    const int answer = TMyProc::MessageBox(text, TranslatedText("Captions", "premiumDownload"),
                                           TMsgDlgType::mtInformation, {mbYes, mbNo});
    // The answer only chooses which page opens; the download stays refused either way.
    if (answer == mrYes) {
      InterfaceController()->OpenInternetExplorer(
          TMyProc::AddURLRef(std::string(build::kWebSite) + "/payment.jsp"));
    } else if (answer == mrNo && openDownloadPage) {
      InterfaceController()->OpenInternetExplorer(item.downloadLink);
    }
    return false;
  });
}

TDownloadTask* AddAsDTask(TMyItem& item, const std::string& directory, int subLevel,
                          bool fromCorvane, TUrlType URLType, TProcessType processType) {
  // Holds the task until the final release, so each exception on the way frees it.
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  try {
    // Taken once, so the id and the save go to the same sink even if another is installed
    // meanwhile.
    const TDownloadTaskSink sink = CurrentSink();
    task->GetFromMyItem(item);
    task->UrlType = URLType;
    // Only an item without an id gets a temporary one, and it must have it before the status is
    // chosen, because that compares ids.
    if (task->id == 0) task->id = sink.NextTempId();
    if (fromCorvane && task->isFile && task->URL.empty()) {
      const std::string direct = DirectLinkFor(URLType, item.downloadLink);
      // The error code comes back in place of a link and must not be stored as an address. In both
      // cases the page address is kept instead.
      if (direct.empty() || direct == kErrLinkFmt) {
        task->URL = item.downloadLink;
      } else {
        task->URL = direct;
        if (task->name.empty()) task->name = TMyProc::ExtractFileNameFromURL(direct);
      }
    }
    // A name from the server or from a link address must be a plain local
    // name; one still empty is named by the download itself.
    if (!task->name.empty() && !TLocalProc::IsLocalFileName(task->name)) {
      throw TMyException("Not a local file name: '" + task->name + "'");
    }
    task->directory = directory;
    task->subLevel = subLevel;
    task->Action = TSyncTaskAction::staDownload;
    task->fromCorvane = fromCorvane;
    // A refusal leaves by exception to share the clean-up below: the task is freed, nothing is
    // saved and the caller gets nil.
    if (!task->CheckDuplicated(processType)) throw TEmptyException();
    task->Status = NewTaskStatus(*task);
    if (task->isFile) {
      // A segment list that is already there is kept; replacing it would lose the old one.
      if (task->SegmentsOK == nullptr) task->SegmentsOK = new TMyList<TSegment>;
      task->NeedUpdate = true;
    }
    // Saving comes before the release, so a task that could not be saved is still owned and freed
    // here.
    sink.Save(*task, processType);
    return task.release();
  } catch (...) {
    LogCaught("TMyItem.AddAsDTask");
    return nullptr;
  }
}

}  // namespace vexil
