#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Installs the managers' factories in the sync controller. The sync
// engine's installer calls it.
void RegisterBackgroundQueues();

// Queues the server deletion of an item; false without the delete queue
// (no sync controller: the program is ending).
bool QueueServerDelete(std::int64_t id, bool isFile);
// Queues the server moves of the files and folders into toFolderId; empty
// when all were queued, else the texts of what could not be (also when
// there is no move queue).
std::string QueueServerMoves(const std::vector<std::int64_t>& fileIds,
                             const std::vector<std::int64_t>& dirIds, std::int64_t toFolderId);

}  // namespace vexil
