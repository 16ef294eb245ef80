#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/EnumSet.h"
#include "foundation/MyCriticalSection.h"
#include "foundation/MyList.h"
#include "model/MyItem.h"
#include "platform/MessageBus.h"

namespace vexil {

// The ordinals of these enumerations are stored in the synced-item rows.
enum class TSyncTaskStatus : int {
  stsNew,
  stsSynced,
  stsUpdated,
  stsConflicted,
  stsDeleted,
  stsError,
  stsAnalyzing
};
enum class TSyncTaskAction : int { staNone, staUpload, staDownload };
// One column of a synced item's row each.
enum class TSyncTaskParam : int {
  stpParentId,
  stpStatus,
  stpIsFile,
  stpDoNotSync,
  stpDTaskId,
  stpMD5,
  stpId,
  stpSize,
  stpDate,
  stpDateLocal,
  stpRetry,
  stpErrorText,
  stpAction,
  stpDirectLink,
  stpDownloadLink,
  stpSFolderId,
  stpName,
  stpDirectory,
  stpShared,
  stpStopType,
  stpShortcutTarget,
  stpErrorType,
  stpReanalyze
};
using TSTPSet = TEnumSet<TSyncTaskParam>;
using TSTSSet = TEnumSet<TSyncTaskStatus>;
enum class TSyncStopType : int {
  sstNone,
  sstManually,
  sstError,
  sstParent,
  sstPermission,
  sstEmptyFile,
  sstShortcut
};
enum class TSyncAnalysisType : int { satNone, satLocal, satSite, satBoth };
enum class TSyncErrorType : int {
  setNone,
  setOther,
  setAccountFreeSpace,
  setLocalFreeSpace,
  setFileSizeLimit,
  setFilesCountLimit,
  setFoldersCountLimit,
  setParentNotFound,
  setDownloadFileSizeLimit
};

// The overlay kinds of a path: in sync, being updated, in error, not synced.
enum class TOverlayIconType : int { oitOk, oitLoading, oitError, oitDisabled };

// The id of the virtual "Shared With Me" folder.
inline constexpr std::int64_t kSharedWithMeId = 2147483636;

class TSyncTask;
class TSyncFolderRef;
class TDownloadTask;
enum class TSyncHistoryTaskAction : int;
enum class TSyncQueueSource : int;
class TSyncFolder;
using TSyncTaskList = TMyOwnedList<TSyncTask>;

// Where synced items are written: the database installs it.
class ISyncTaskStore {
 public:
  virtual ~ISyncTaskStore() = default;
  virtual bool AddSTask(const TSyncTask& STask) = 0;
  virtual bool UpdateSTask(const TSyncTask& STask, std::int64_t OldId) = 0;
  virtual bool UpdateSTaskEx(const TSyncTask& STask, TSTPSet STaskParams, std::int64_t OldId) = 0;
  // True when the row is gone (or was not there); false when the store
  // could not delete it.
  virtual bool DeleteSTask(std::int64_t Id, bool IsFile) = 0;
};
// Answers the store in use, held for the caller's use, or raises when there
// is none (no database).
using TSyncTaskStoreGetter = std::function<std::shared_ptr<ISyncTaskStore>()>;
// Empty at start-up: the user's database fills it once the signed-in user's
// folder is known.
void SetSyncTaskStoreGetter(TSyncTaskStoreGetter getter);
// The account's owned-size limit, named in the download size-limit text.
using TOwnedSizeLimitReader = std::function<std::int64_t()>;
void SetOwnedSizeLimitReader(TOwnedSizeLimitReader reader);

// The synced item's own fields that its copy carries (CopyTo), beside its
// error text and type.
struct TSyncTaskCopied {
  std::string shortcutTarget;
  std::string directory;
  TSyncTaskStatus Status = TSyncTaskStatus::stsNew;
  TSyncTaskAction Action = TSyncTaskAction::staNone;
  std::int64_t SFolder_id = 0;
  std::int64_t DTask_id = 0;  // 0: no transfer task
  TDateTime dateLocal = 0;
  int percent = 0;
  bool doNotSync = false;
  int retry = 0;
  TSyncStopType stopType = TSyncStopType::sstNone;
  std::int64_t subSFolder_id = 0;
};

// One file or folder of a sync folder: the server's view of it and its local
// and synchronization state, as its STask row holds them. Objects are
// short-lived copies of the row, used by one thread; the row is the truth,
// and every change is written back at once, column by column. The data part
// and the row methods live here; the engines' operations on the item are
// free functions taking it first, declared beside their code:
//   sync/SyncTaskStops.h             failures, stops and the error list
//   sync/SyncTaskRelations.h         parent, children, identity, transfer
//                                    task, overlay and read-only requests
//   sync/SyncTaskStatus.h            the status rules
//   sync/SyncTaskOperations.h        synchronization and the transfer task
//   sync/SyncTaskOperationsPlace.h   rename, move and restore
//   sync/SyncTaskOperationsContent.h a folder's whole content, the MD5
//   sync/SyncTaskOperationsHistory.h the history record, the finished file
//   sync/SyncTaskAnalysis.h          analysis, merge and split of the sides
//   sync/AnalyzeSTaskThread.h        StartAnalyze
//   sync/SyncTaskLinks.h             shortcut files and linked folders
//   sync/SyncTaskSharing.h           sharing and edit rights
//   sync/SyncTaskCancel.h            the undo of changes the user may not make
//   serverapi/MyItemServer.h         StartGetDirectLink, and the server
//                                    operations of every online item
// Unless told otherwise, each catches and logs its failures under
// "TSyncTask.<operation>" and answers its neutral value, except a database
// error (TDBException), which reaches the caller so that the transaction
// around it rolls back whole.
class TSyncTask : public TMyItem, public TSyncTaskCopied {
 public:
  TSyncTask() = default;
  // A new object (its one reference the caller's) holding what CopyTo copies.
  TSyncTask(const TSyncTask& source);
  TSyncTask& operator=(const TSyncTask&) = delete;

  // The item's status, not the server's status of TMyItem.
  using TSyncTaskCopied::Status;
  // Counts the re-analyses of this object only; a copy starts at 0.
  int ReanalyzeCount = 0;

  // The stored text; when empty, the text the stop type or else the error
  // type stands for, which is then kept as the item's text.
  std::string GetErrorText() const;
  void SetErrorText(const std::string& Value);
  TSyncErrorType ErrorType() const { return FErrorType; }
  // A new type other than setOther clears the text and saves the type.
  void SetErrorType(TSyncErrorType Value);

  void CopyTo(TMyItem* Dest) const override;
  TOwnedRef<TSyncTask> Clone() const;
  void GetFromMyItem(const TMyItem& MyItem);

  // Writes the item: nothing for id 0, the row deleted for a deleted item,
  // else inserted (toAdd), the named columns, or the whole row; the key is
  // OldId when not 0. A database error is logged and raised again.
  bool Save(TSTPSet Params, bool toAdd = false, std::int64_t OldId = 0);

  bool FolderShortcut() const { return !isFile && !shortcutTarget.empty(); }
  bool FileShortcut() const { return isFile && !shortcutTarget.empty(); }
  bool NewOnSite() const {
    return Status == TSyncTaskStatus::stsNew && Action == TSyncTaskAction::staDownload;
  }
  bool NewOnLocal() const {
    return Status == TSyncTaskStatus::stsNew && Action == TSyncTaskAction::staUpload;
  }
  // The local path: a linked folder's target, else directory joined with name.
  std::string Path() const;
  // The sync folder the item belongs to (a linked folder: the one it is),
  // held; empty when there is none.
  TSyncFolderRef GetSFolder() const;

  // The type as the row stores it: a limit type drops the stored text (it
  // stands for its own) as SetErrorType does; setOther keeps it.
  void SetStoredErrorType(TSyncErrorType Value);
  // The type and text exactly as a stop gives them, without the rules of
  // SetErrorType; saves nothing (the stop saves the columns it changed).
  void SetStopError(TSyncErrorType type, const std::string& text);

  // Store the link and save its column.
  bool SetDirectLink(const std::string& ADirectLink);
  bool SetDownloadLink(const std::string& ADownloadLink);

  // A folder shared with the user: a direct child of "Shared With Me".
  bool IsInSharedWithMeFolder() const { return parentId == kSharedWithMeId; }
  // Held for writing while a copy is taken, while the object is destroyed
  // and while a status rule changes several fields together (SetSynced,
  // SetDeleted of sync/SyncTaskStatus.h).
  TMyCriticalSection& FieldsLock() const { return cs; }

 protected:
  ~TSyncTask() override;

 private:
  mutable std::string FErrorText;
  TSyncErrorType FErrorType = TSyncErrorType::setNone;
  mutable TMyCriticalSection cs;
};

// One entry of the sync error list: the item in error as the tasks window
// shows it. Registered as a live object while it exists.
class TSTaskError : public TSharedObject {
 public:
  TSTaskError();
  // Every field; the copy is a new entry with its own single reference.
  TSTaskError(const TSTaskError& source);
  TSTaskError& operator=(const TSTaskError&) = delete;
  // The copy as a new entry; the caller holds its one reference.
  TSTaskError* Clone() const { return new TSTaskError(*this); }

  std::int64_t STask_id = 0;
  std::string text;
  std::string prevText;  // the text when the error restart last looked
  std::string directory;
  std::string name;
  bool isFile = false;
  TDateTime lastCheck = 0;  // creation, or the user's last retry
  bool showMsg = false;     // added with a message
  TSyncTaskStatus Status = TSyncTaskStatus::stsError;

 protected:
  ~TSTaskError() override;
};

}  // namespace vexil
