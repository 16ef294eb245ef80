/*
 * Keeps a transfer task registered from construction to destruction, fills it from an online item,
 * and waits for its lock before tearing it down.
 */
#include "foundation/DownloadTask.h"

#include "foundation/Globals.h"
#include "foundation/MyItem.h"

namespace vexil {

TDownloadTask::TDownloadTask() : TimeStart(Now()) {
  RegObject(this);
}

TDownloadTask::~TDownloadTask() {
  // An operation that holds the task's lock ends first.
  cs.Enter(TLockType::ltLockForWrite);
  cs.Leave(TLockType::ltLockForWrite);
  UnRegObject(this);
  if (SegmentsOK != nullptr) {
    SegmentsOK->ClearItems();
    delete SegmentsOK;
  }
}

// Status, directory and segments keep their values, and the task's lock is not taken here.
void TDownloadTask::GetFromMyItem(const TMyItem& item) {
  isFile = item.isFile;
  name = item.name;
  URL = item.directLink;
  id = item.id;
  FileSize = item.size;
  parentID = item.parentId;
}

bool TDownloadTask::CheckDuplicated(TProcessType /*processType*/) const {
  return true;
}

}  // namespace vexil
