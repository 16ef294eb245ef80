#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/EnumSet.h"
#include "foundation/MyCriticalSection.h"
#include "foundation/MyItem.h"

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

class TSyncTask;

// Where synced items are written: the database installs it.
class ISyncTaskStore {
 public:
  virtual ~ISyncTaskStore() = default;
  virtual bool AddSTask(const TSyncTask& STask) = 0;
  virtual bool UpdateSTask(const TSyncTask& STask, std::int64_t OldId) = 0;
  virtual bool UpdateSTaskEx(const TSyncTask& STask, TSTPSet STaskParams, std::int64_t OldId) = 0;
  virtual void DeleteSTask(std::int64_t Id, bool IsFile) = 0;
};
// Answers the store in use, held for the caller's use, or raises when there
// is none (no database).
using TSyncTaskStoreGetter = std::function<std::shared_ptr<ISyncTaskStore>()>;
void SetSyncTaskStoreGetter(TSyncTaskStoreGetter getter);
// The account's owned-size limit, named in the download size-limit text.
using TOwnedSizeLimitReader = std::function<std::int64_t()>;
void SetOwnedSizeLimitReader(TOwnedSizeLimitReader reader);

// One file or folder of a sync folder: the server's view of it and its local
// and synchronization state, as its STask row holds them.
class TSyncTask : public TMyItem {
 public:
  TSyncTask() = default;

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
  int ReanalyzeCount = 0;

  // The stored text; when empty, the text the stop type or else the error
  // type stands for, which is then kept as the item's text.
  std::string GetErrorText() const;
  void SetErrorText(const std::string& Value);
  TSyncErrorType ErrorType() const { return FErrorType; }
  // A new type other than setOther clears the text and saves the type.
  void SetErrorType(TSyncErrorType Value);

  void CopyTo(TMyItem* Dest) const override;
  TSyncTask* Clone() const;
  void GetFromMyItem(const TMyItem& MyItem);

  // Writes the item: nothing for id 0, the row deleted for a deleted item,
  // else inserted (toAdd), the named columns, or the whole row; the key is
  // OldId when not 0. A database error is logged and raised again.
  bool Save(TSTPSet Params, bool toAdd = false, std::int64_t OldId = 0);

 protected:
  ~TSyncTask() override;

 private:
  mutable std::string FErrorText;
  TSyncErrorType FErrorType = TSyncErrorType::setNone;
  mutable TMyCriticalSection cs;
};

}  // namespace vexil
