/*
 * Builds the manual download feature and publishes its process through a weak pointer under
 * gProcessLock, so that ManualDownloadProcess hands out that process while it lives and a static
 * spare otherwise.
 */
#include "transfer/Download.h"

#include <mutex>

namespace vexil {
namespace {

std::mutex gProcessLock;
std::weak_ptr<TDownloadProcess> gProcess;

}  // namespace

TDownload::TDownload()
    : List(std::make_unique<TDownloadList>()),
      History(std::make_unique<TDownloadHistory>()),
      Process(std::make_shared<TDownloadProcess>()) {
  const std::lock_guard guard(gProcessLock);
  gProcess = Process;
}

TDownload::~TDownload() {
  {
    const std::lock_guard guard(gProcessLock);
    // A later instance may have published its own process, which must stay.
    if (gProcess.lock() == Process) gProcess.reset();
  }
  Process->WaitForQueues(TLoadProcess::kQueueEndBound);
  Cookies.ClearItems();
}

std::shared_ptr<TDownloadProcess> ManualDownloadProcess() {
  const std::lock_guard guard(gProcessLock);
  if (auto process = gProcess.lock()) return process;
  static const auto spare = std::make_shared<TDownloadProcess>();
  return spare;
}

}  // namespace vexil
