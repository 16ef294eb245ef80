#include "model/SyncQueueRow.h"

#include "foundation/MyProcPaths.h"

namespace vexil {

std::string TSyncQueueTask::Path() const {
  return TMyProc::ToPath(Directory, Name);
}

TSyncQueueTask* TSyncQueueTask::CopyTo() const {
  auto* copy = new TSyncQueueTask;
  copy->Id = Id;
  copy->Name = Name;
  copy->Directory = Directory;
  copy->isFile = isFile;
  copy->Action = Action;
  copy->Time = Time;
  copy->NewValue = NewValue;
  copy->Source = Source;
  copy->STask_Id = STask_Id;
  copy->isTempFile = isTempFile;
  copy->Unknown = Unknown;
  copy->SFolderID = SFolderID;
  return copy;
}

}  // namespace vexil
