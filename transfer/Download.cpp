#include "transfer/Download.h"

namespace vexil {

TDownload::TDownload()
    : List(std::make_unique<TDownloadList>()),
      History(std::make_unique<TDownloadHistory>()),
      Process(std::make_shared<TDownloadProcess>()) {}

TDownload::~TDownload() {
  Process->WaitForQueues(TLoadProcess::kQueueEndBound);
  Cookies.ClearItems();
}

}  // namespace vexil
