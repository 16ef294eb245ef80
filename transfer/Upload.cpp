/*
 * Keeps the manual upload process reachable from other threads through a weak pointer under a
 * lock, which the container sets when made and clears when it goes.
 */
#include "transfer/Upload.h"

#include <mutex>

namespace vexil {
namespace {

std::mutex gProcessLock;
std::weak_ptr<TUploadProcess> gProcess;

}  // namespace

TUpload::TUpload()
    : List(std::make_unique<TUploadList>()),
      History(std::make_unique<TUploadHistory>()),
      Process(std::make_shared<TUploadProcess>()) {
  const std::lock_guard guard(gProcessLock);
  gProcess = Process;
}

TUpload::~TUpload() {
  {
    const std::lock_guard guard(gProcessLock);
    // Cleared only while it still names this container's process, so a later container's entry
    // stays.
    if (gProcess.lock() == Process) gProcess.reset();
  }
  Process->WaitForQueues(TLoadProcess::kQueueEndBound);
}

std::shared_ptr<TUploadProcess> ManualUploadProcess() {
  const std::lock_guard guard(gProcessLock);
  if (auto process = gProcess.lock()) return process;
  static const auto spare = std::make_shared<TUploadProcess>();
  return spare;
}

}  // namespace vexil
