/*
 * Joins a queued change's folder and name into a path, and copies a queue row with three fields
 * reset from a fresh object.
 */
#include "model/SyncQueueRow.h"

#include "foundation/MyProcPaths.h"

namespace vexil {

std::string TSyncQueueTask::Path() const {
  return TMyProc::ToPath(Directory, Name);
}

std::unique_ptr<TSyncQueueTask> TSyncQueueTask::CopyTo() const {
  auto copy = std::make_unique<TSyncQueueTask>(*this);
  const TSyncQueueTask defaults;
  copy->isHidden = defaults.isHidden;
  copy->FirstAction = defaults.FirstAction;
  copy->DB_TimeOfAdd = defaults.DB_TimeOfAdd;
  return copy;
}

}  // namespace vexil
