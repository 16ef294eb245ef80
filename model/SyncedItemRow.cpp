/*
 * Turns a synced item's stop and error state into text, copies items, and writes them to their
 * rows through a store installed from outside. SetErrorType and the link setters change the object
 * first and then call Save, which hands the whole object to the store and picks delete, insert or
 * update. A store getter must therefore be set before an item with a nonzero id can be saved.
 * Clone and the copy constructor both go through CopyTo.
 */
#include "model/SyncedItemRow.h"

#include "model/SyncController.h"

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/Seam.h"
#include "foundation/TextTable.h"
#include "model/ItemOperation.h"

namespace vexil {
namespace {

// Built on first use, so a call made during another file's static initialization still finds it
// ready.
Seam<TSyncTaskStoreGetter>& StoreGetter() {
  static Seam<TSyncTaskStoreGetter> seam("SyncTaskStoreGetter");
  return seam;
}

Seam<TOwnedSizeLimitReader>& OwnedSizeLimit() {
  static Seam<TOwnedSizeLimitReader> seam("OwnedSizeLimitReader");
  return seam;
}

// A missing getter and a getter that answers null both end in TDBException, which Save raises
// again instead of answering false.
std::shared_ptr<ISyncTaskStore> Store() {
  const TSyncTaskStoreGetter getter = StoreGetter().Get();
  std::shared_ptr<ISyncTaskStore> store = getter ? getter() : nullptr;
  if (!store) throw TDBException("No database for synced items");
  return store;
}

// An empty answer, as for sstNone, sstError and sstShortcut, makes GetErrorText turn to the error
// type.
std::string StopTypeText(TSyncStopType stopType) {
  switch (stopType) {
    case TSyncStopType::sstManually:
      return TranslatedText("Infos", "manuallyByUser");
    case TSyncStopType::sstParent:
      return TranslatedText("Infos", "syncParentFolderNotSync");
    case TSyncStopType::sstPermission:
      return TranslatedText("Errors", "hasntFolderPermission");
    case TSyncStopType::sstEmptyFile:
      return TranslatedText("Errors", "fileEmpty");
    default:
      return {};
  }
}

std::string DownloadSizeLimitText() {
  const TOwnedSizeLimitReader reader = OwnedSizeLimit().Get();
  // Without a reader the text names a limit of 0.
  const std::int64_t limit = reader ? reader() : 0;
  return TranslatedText("Errors", "downloadOwnBigFiles1") + " " + TMyProc::BytesToText(limit) +
         " " + TranslatedText("Errors", "downloadBigFiles2");
}

std::string ErrorTypeText(TSyncErrorType errorType) {
  switch (errorType) {
    case TSyncErrorType::setAccountFreeSpace:
      return TranslatedText("Errors", "spaceNotEnoughOnSite");
    case TSyncErrorType::setLocalFreeSpace:
      return TranslatedText("Errors", "spaceNotEnough");
    case TSyncErrorType::setFileSizeLimit:
      return TranslatedText("Errors", "uploadFileLarge");
    case TSyncErrorType::setFilesCountLimit:
      return TranslatedText("Errors", "limitExceeded");
    case TSyncErrorType::setFoldersCountLimit:
      return TranslatedText("Errors", "foldersLimitExceeded");
    case TSyncErrorType::setParentNotFound:
      return TranslatedText("Errors", "parentFolderNotFoundInList");
    case TSyncErrorType::setDownloadFileSizeLimit:
      return DownloadSizeLimitText();
    default:
      return {};
  }
}

}  // namespace

void SetSyncTaskStoreGetter(TSyncTaskStoreGetter getter) {
  StoreGetter().Set(std::move(getter));
}

void SetOwnedSizeLimitReader(TOwnedSizeLimitReader reader) {
  OwnedSizeLimit().Set(std::move(reader));
}

TSyncTask::~TSyncTask() {
  // An operation of another holder that still runs under the lock ends first.
  cs.Enter(TLockType::ltLockForWrite);
  cs.Leave(TLockType::ltLockForWrite);
}

// A read changes nothing: windows and sync threads read one item at once.
std::string TSyncTask::GetErrorText() const {
  // Stored text wins, then the stop type, then the error type: with no stored text, sstManually
  // together with setFileSizeLimit gives the manuallyByUser text.
  if (!FErrorText.empty()) return FErrorText;
  std::string text = StopTypeText(stopType);
  return text.empty() ? ErrorTypeText(FErrorType) : text;
}

void TSyncTask::SetErrorText(const std::string& Value) {
  if (Value != FErrorText) FErrorText = Value;
}

void TSyncTask::SetStopError(TSyncErrorType type, const std::string& text) {
  FErrorType = type;
  FErrorText = text;
}

void TSyncTask::SetErrorType(TSyncErrorType Value) {
  // An unchanged type or setOther leaves the text alone and writes nothing. For a new type the old
  // text must go, or GetErrorText would keep answering it.
  if (Value == FErrorType || Value == TSyncErrorType::setOther) return;
  FErrorText.clear();
  FErrorType = Value;
  Save({TSyncTaskParam::stpErrorType});
}

void TSyncTask::CopyTo(TMyItem* Dest) const {
  if (Dest == nullptr) return;
  // Only the source is locked, so the destination must not be in use by another thread.
  const TScopedLock locked(cs, TLockType::ltLockForWrite);
  TMyItem::CopyTo(Dest);
  // A destination that is not a TSyncTask gets the base fields and nothing more.
  auto* task = dynamic_cast<TSyncTask*>(Dest);
  if (task == nullptr) return;
  static_cast<TSyncTaskCopied&>(*task) = *this;
  task->FErrorText = FErrorText;
  task->FErrorType = FErrorType;
}

void TSyncTask::SetStoredErrorType(TSyncErrorType Value) {
  if (Value == TSyncErrorType::setOther) {
    FErrorType = Value;
  } else {
    SetErrorType(Value);
  }
}

// The base is default-built because CopyTo fills the base fields too. Its cast succeeds here,
// since the object already counts as a TSyncTask inside this body.
TSyncTask::TSyncTask(const TSyncTask& source) : TMyItem() {
  source.CopyTo(this);
}

TOwnedRef<TSyncTask> TSyncTask::Clone() const {
  return TOwnedRef<TSyncTask>(new TSyncTask(*this));
}

// Local state such as directory, Status, Action and the error fields stays as it was, and nothing
// is saved.
void TSyncTask::GetFromMyItem(const TMyItem& MyItem) {
  isFile = MyItem.isFile;
  id = MyItem.id;
  name = MyItem.name;
  downloadLink = MyItem.downloadLink;
  directLink = MyItem.directLink;
  size = MyItem.size;
  parentId = MyItem.parentId;
  date = MyItem.date;
  shared = MyItem.shared;
  md5 = MyItem.md5;
  downloadCount = MyItem.downloadCount;
}

TSyncFolderRef TSyncTask::GetSFolder() const {
  return ItemOperation("TSyncTask.GetSFolder", TSyncFolderRef(), [&] {
    // A linked folder is looked up by its own id: with id 70, SFolder_id 5 and a target set, the
    // answer is sync folder 70.
    const std::int64_t folderId = FolderShortcut() ? id : SFolder_id;
    if (folderId == 0) return TSyncFolderRef();
    return Sync().List.GetSFolderRef(folderId);
  });
}

std::string TSyncTask::Path() const {
  return FolderShortcut() ? shortcutTarget : TMyProc::ItemPath(directory, name);
}

namespace {

// A sync folder caches its root item; a written root makes it read the row again.
void ForgetCachedRoot(std::int64_t SFolder_id) {
  TSync* sync = gSync.Get();
  if (sync == nullptr) return;
  const TSyncFolderRef folder = sync->List.GetSFolderRef(SFolder_id);
  if (folder.get() != nullptr) folder.get()->UpdateRootSTask();
}

}  // namespace

bool TSyncTask::Save(TSTPSet Params, bool toAdd, std::int64_t OldId) {
  // An item without an id has no row, which counts as success, so the setters still work on it in
  // memory.
  if (id == 0) return true;
  try {
    CheckExit(true, true);
    const std::shared_ptr<ISyncTaskStore> held = Store();
    ISyncTaskStore& store = *held;
    bool written = true;
    // Tested first, so a deleted item loses its row even when toAdd or Params is given.
    if (Status == TSyncTaskStatus::stsDeleted) {
      written = store.DeleteSTask(id, isFile);
    } else if (toAdd) {
      written = store.AddSTask(*this);
    } else {
      written = !Params.Empty() ? store.UpdateSTaskEx(*this, Params, OldId)
                                : store.UpdateSTask(*this, OldId);
    }
    // The root is a folder; a file may carry the same server id.
    if (!isFile && id == SFolder_id) ForgetCachedRoot(SFolder_id);
    return written;
  } catch (const TDBException& e) {
    if (TLog* log = gLog.Get()) log->AddException("TSyncTask.Save", e, "", false);
    throw;
  } catch (...) {
    // Any failure other than a database error ends here and becomes false, including one raised by
    // CheckExit.
    LogCurrentException("TSyncTask.Save");
    return false;
  }
}

bool TSyncTask::SetDirectLink(const std::string& ADirectLink) {
  return ItemOperation("TSyncTask.SetDirectLink", false, [&] {
    // The link must be in the object before Save, which passes the object itself to the store. If
    // Save fails, the new link stays in memory.
    TMyItem::SetDirectLink(ADirectLink);
    return Save({TSyncTaskParam::stpDirectLink});
  });
}

bool TSyncTask::SetDownloadLink(const std::string& ADownloadLink) {
  return ItemOperation("TSyncTask.SetDowlnoadLink", false, [&] {
    TMyItem::SetDownloadLink(ADownloadLink);
    return Save({TSyncTaskParam::stpDownloadLink});
  });
}

TSTaskError::TSTaskError() {
  RegObject(this);
}

// Fields are listed by hand, so one added to the class must be added here too, or copies lose its
// value.
TSTaskError::TSTaskError(const TSTaskError& source)
    : TSharedObject(source),
      STask_id(source.STask_id),
      text(source.text),
      prevText(source.prevText),
      directory(source.directory),
      name(source.name),
      isFile(source.isFile),
      lastCheck(source.lastCheck),
      showMsg(source.showMsg),
      Status(source.Status) {
  RegObject(this);
}

TSTaskError::~TSTaskError() {
  UnRegObject(this);
}

}  // namespace vexil
