/*
 * Hands out the sync controller's queue managers and installs the factories that build them. The
 * accessors go through Made, and the two Queue functions turn an absent manager into false or an
 * error text.
 */
#include "sync/BackgroundQueues.h"

#include "foundation/Globals.h"
#include "model/SyncController.h"

namespace vexil {
namespace {

// AQueue points to a member of TSync, so one body serves several manager types; without a
// controller the result is null.
template <class T>
std::shared_ptr<T> Made(TMadeOnFirstUse<T> TSync::*AQueue, const char* AName) {
  TSync* sync = gSync.Get();
  return sync ? (sync->*AQueue).Get(AName) : nullptr;
}

template <class T>
void MakeOnFirstUse() {
  TMadeOnFirstUse<T>::SetFactory([] { return std::make_shared<T>(); });
}

}  // namespace

std::shared_ptr<TDeleteQueueMan> DeleteQueueMan() {
  return Made(&TSync::DeleteQueueMan, "DeleteQueueMan");
}

std::shared_ptr<TMoveQueueMan> MoveQueueMan() {
  return Made(&TSync::MoveQueueMan, "MoveQueueMan");
}

std::shared_ptr<TAttribQueueMan> AttribQueueMan() {
  return Made(&TSync::AttribQueueMan, "AttribQueueMan");
}

void RegisterBackgroundQueues() {
  MakeOnFirstUse<TDeleteQueueMan>();
  MakeOnFirstUse<TMoveQueueMan>();
  // Registered under the interface IIconQueue but built as TIconQueueMan, which MakeOnFirstUse
  // with its single type cannot express.
  TMadeOnFirstUse<IIconQueue>::SetFactory([] { return std::make_shared<TIconQueueMan>(); });
  MakeOnFirstUse<TAttribQueueMan>();
}

bool QueueServerDelete(std::int64_t id, bool isFile) {
  const auto queue = DeleteQueueMan();
  return queue && queue->DeleteFile(id, isFile);
}

std::string QueueServerMoves(const std::vector<std::int64_t>& fileIds,
                             const std::vector<std::int64_t>& dirIds, std::int64_t toFolderId) {
  const auto queue = MoveQueueMan();
  return queue ? queue->MoveFiles(fileIds, dirIds, toFolderId)
               : std::string("TMoveQueueMan.MoveFiles: no move queue");
}

}  // namespace vexil
