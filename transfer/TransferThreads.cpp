#include "transfer/TransferThreads.h"

#include "foundation/CatchAndLog.h"
#include "foundation/DownloadTask.h"

namespace vexil {

bool TTransferThreads::StartFileThread(TDownloadTask& task, TProcessType processType,
                                       WindowHandle sourceHandle) {
  return CatchAndLog("TTransferThreads.StartFileThread", false, [&] {
    (void)processType;
    (void)sourceHandle;
    switch (task.Action) {
      default:
        return false;
    }
  });
}

bool TTransferThreads::StartSegmentThread(TDownloadTask& task, const TSegment& segment,
                                          TThread* parentThread, const std::string& cookies) {
  return CatchAndLog("TTransferThreads.StartSegmentThread", false, [&] {
    (void)segment;
    (void)parentThread;
    (void)cookies;
    switch (task.Action) {
      default:
        return false;
    }
  });
}

}  // namespace vexil
