#include "sync/FileQueue.h"

#include "database/DB.h"
#include "foundation/CatchAndLog.h"

namespace vexil {

void TCommonFileQueueMan::Forget(std::span<const std::int64_t> AIDs, bool AIsFile,
                                 std::int64_t AParentDirID) {
  if (AIDs.empty()) return;
  // Without CS: the delete may wait for the transaction of a thread that is
  // queueing (lock order: a transaction before CS, never the other way).
  CatchAndLog("TCommonFileQueueMan.Forget", false,
              [&] { return GlobalDB()->DeleteQItems(Table, AIsFile, false, AIDs, AParentDirID); });
}

bool TCommonFileQueueMan::Queue(TCommonFileQueueThread* AWorker, std::int64_t AFileID, bool AIsFile,
                                std::int64_t AParentDirID, bool AResume) {
  if (AFileID <= 0) return true;
  if (AWorker == nullptr) return false;
  const TFileID entry(AFileID, AIsFile, AParentDirID);
  // The row first and without CS, for the lock order of Forget; listed only
  // after it, the entry's Forget never comes before its row. The entry is
  // worked on in this run even when its row cannot be kept.
  CatchAndLog("TCommonFileQueueMan.Queue", false,
              [&] { return GlobalDB()->AddItem(Table, &entry); });
  const std::lock_guard guard(CS);
  AWorker->Add(entry);
  if (AResume) AWorker->Resume();
  return true;
}

void TCommonFileQueueThread::LoadRows(bool AAllKinds) {
  const auto rows = GlobalDB()->GetQItems(Parent.Table, IsFiles, AAllKinds);
  for (int i = 0; rows && i < rows->Count(); ++i) Add(*rows->GetItems(i));
}

std::vector<TFileID> TCommonFileQueueThread::TakeQueued(std::size_t ALimit) {
  const std::lock_guard guard(Parent.CS);
  return Take(ALimit);
}

}  // namespace vexil
