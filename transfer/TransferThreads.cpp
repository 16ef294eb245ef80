#include "transfer/TransferThreads.h"

#include "foundation/CatchAndLog.h"
#include "foundation/DownloadTask.h"
#include "transfer/DownloadFile.h"
#include "transfer/DownloadSegment.h"
#include "transfer/UploadFile.h"
#include "transfer/UploadSegment.h"

namespace vexil {

bool TTransferThreads::StartFileThread(TDownloadTask& task, TProcessType processType,
                                       WindowHandle sourceHandle) {
  return CatchAndLog("TTransferThreads.StartFileThread", false, [&] {
    switch (task.Action) {
      case TSyncTaskAction::staDownload:
        TDownloadFileThread::Start(task, processType, sourceHandle);
        return true;
      case TSyncTaskAction::staUpload:
        TUploadFileThread::Launch(task, processType, sourceHandle);
        return true;
      default:
        return false;
    }
  });
}

bool TTransferThreads::StartSegmentThread(TDownloadTask& task, const TSegment& segment,
                                          TThread* parentThread, const std::string& cookies) {
  return CatchAndLog("TTransferThreads.StartSegmentThread", false, [&] {
    switch (task.Action) {
      case TSyncTaskAction::staDownload: {
        auto* parent = dynamic_cast<TDownloadFileThread*>(parentThread);
        if (parent == nullptr) return false;
        auto* thread = new TDownloadSegmentThread(&task);
        thread->Segment.Start = segment.Start;
        thread->Segment.Finish = segment.Finish;
        thread->Segment.DTask_Id = segment.DTask_Id;
        thread->Segment._Current = segment._Current;
        thread->Segment.IsUpdate = segment.IsUpdate;
        thread->parentThread = parent;
        thread->cookies = cookies;
        thread->Start();
        return true;
      }
      case TSyncTaskAction::staUpload: {
        auto* parent = dynamic_cast<TUploadFileThread*>(parentThread);
        return parent != nullptr && TUploadSegmentThread::Launch(task, segment, *parent);
      }
      default:
        return false;
    }
  });
}

}  // namespace vexil
