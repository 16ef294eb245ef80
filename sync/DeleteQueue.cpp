/*
 * Sends queued deletions to the server, with one worker for files and one for folders. A request
 * is stored as a table row and listed by the manager's Queue; the worker takes it from the list,
 * and the row is removed by Forget after the server's answer has settled the matter. Ids that fail
 * wait in FRetry with their rows kept. FMyWeb and FRetry belong to the worker's thread once it is
 * launched.
 */
#include "sync/DeleteQueue.h"

#include <string_view>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "model/MyItem.h"
#include "model/SyncController.h"
#include "sync/SyncActions.h"

namespace vexil {
namespace {

std::vector<std::int64_t> IdsOf(const std::vector<TFileID>& entries) {
  std::vector<std::int64_t> ids;
  ids.reserve(entries.size());
  for (const TFileID& entry : entries) ids.push_back(entry.FileID);
  return ids;
}

bool IsPermissionDenied(const std::exception& E) {
  return std::string_view(E.what()) == "Permission denied";
}

}  // namespace

TDeleteQueueThread::TDeleteQueueThread(TDeleteQueueMan& AParent, bool AIsFiles)
    : TCommonFileQueueThread(AParent, AIsFiles) {
  CatchAndLog("DeleteQueueThread.Create", false, [&] {
    LoadRows(false);
    FMyWeb = AcquireMyWeb();
    return true;
  });
}

TDeleteQueueThread::~TDeleteQueueThread() {
  Stop();
}

// FRetry goes back into the list once, at the start; doing so inside the loop would keep Count
// above 0 for an id that keeps failing. A list of 120 ids is taken as 50, 50 and 20.
void TDeleteQueueThread::ProcessList() {
  // A new round of requests takes the ids that failed before along.
  if (Count() > 0) PutBack(std::exchange(FRetry, {}));
  while (Count() > 0) {
    CheckExit(true);
    const std::vector<TFileID> taken = TakeQueued(kBatch);
    const std::vector<std::int64_t> ids = IdsOf(taken);
    if (ids.size() >= 2 && DeleteBatch(ids)) {
      // The row goes after the server's success, so a run that ends in between leaves it for the
      // next one.
      Parent.Forget(ids, IsFiles, 0);
      continue;
    }
    for (const TFileID& entry : taken) {
      if (DeleteOne(entry.FileID)) {
        Parent.Forget(std::vector{entry.FileID}, IsFiles, 0);
      } else {
        FRetry.push_back(entry);
      }
    }
  }
}

bool TDeleteQueueThread::DeleteBatch(const std::vector<std::int64_t>& AIDs) {
  try {
    return IsFiles ? Web().deleteFiles(AIDs) : Web().deleteFolders(AIDs);
  } catch (const TEmptyException&) {
    throw;
  } catch (const std::exception&) {
    // Its ids go one by one.
    return false;
  }
}

bool TDeleteQueueThread::DeleteOne(std::int64_t AID) {
  CheckExit(true);
  try {
    if (IsFiles ? Web().deleteFile(AID) : Web().deleteFolder(AID)) return true;
    // A refusal not to be retried: done when the item is gone meanwhile.
    return IsGone(AID);
  } catch (const TEmptyException&) {
    throw;
  } catch (const std::exception& E) {
    if (!IsPermissionDenied(E)) return false;
    Restore(AID);
    return true;
  }
}

bool TDeleteQueueThread::IsGone(std::int64_t AID) {
  bool isError = false;
  const TOwnedRef<TMyItem> item = Web().getItemInfo(AID, IsFiles, isError);
  // An error while asking does not count as gone, so the id stays queued.
  return !isError && (!item || item->Removed());
}

void TDeleteQueueThread::Restore(std::int64_t AID) {
  bool isError = false;
  const TOwnedRef<TMyItem> item = Web().getItemInfo(AID, IsFiles, isError);
  if (item) AddAsSTask(*item);
}

TMyWeb& TDeleteQueueThread::Web() {
  // Tries again when the constructor got no server object, since a failure there is merely logged.
  if (!FMyWeb) FMyWeb = AcquireMyWeb();
  if (!FMyWeb) throw TMyException("No server object");
  return *FMyWeb.GetInstance();
}

TDeleteQueueMan::TDeleteQueueMan() : TCommonFileQueueMan(TTableList::tlDeleteQueue) {
  FilesQueueThread = std::make_unique<TDeleteQueueThread>(*this, true);
  DirsQueueThread = std::make_unique<TDeleteQueueThread>(*this, false);
  // Launched after both workers were made and had loaded their rows, so a worker with leftover
  // rows starts on them without waiting for a request.
  FilesQueueThread->Launch();
  DirsQueueThread->Launch();
}

TDeleteQueueMan::~TDeleteQueueMan() {
  // The workers refer to this manager's CS and Table, so they are ended while both still exist.
  FilesQueueThread.reset();
  DirsQueueThread.reset();
}

bool TDeleteQueueMan::DeleteFile(std::int64_t AFileID, bool AIsFile) {
  TDeleteQueueThread* worker = AIsFile ? FilesQueueThread.get() : DirsQueueThread.get();
  return Queue(worker, AFileID, AIsFile, 0, true);
}

}  // namespace vexil
