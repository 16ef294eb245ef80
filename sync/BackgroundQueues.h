#pragma once

#include <memory>

#include "sync/AttribQueue.h"
#include "sync/DeleteQueue.h"
#include "sync/IconQueueMan.h"
#include "sync/MoveQueue.h"

namespace vexil {

// The sync controller's background queue managers (deletes, moves, icons,
// attributes), each made on its first use; nil while there is no sync
// controller or before RegisterBackgroundQueues (said once in the log).
// Any thread. The icon queue is reached through IconQueueMan() of
// model/IconQueue.h.
std::shared_ptr<TDeleteQueueMan> DeleteQueueMan();
std::shared_ptr<TMoveQueueMan> MoveQueueMan();
std::shared_ptr<TAttribQueueMan> AttribQueueMan();

// Installs the managers' factories in the sync controller and the queues'
// works (SyncWork().DeleteFile and MoveFiles) that the local change
// actions call. The sync engine's installer calls it.
void RegisterBackgroundQueues();

}  // namespace vexil
