#include "transfer/Upload.h"

namespace vexil {

TUpload::TUpload()
    : List(std::make_unique<TUploadList>()),
      History(std::make_unique<TUploadHistory>()),
      Process(std::make_shared<TUploadProcess>()) {}

TUpload::~TUpload() {
  Process->WaitForQueues(TLoadProcess::kQueueEndBound);
}

}  // namespace vexil
