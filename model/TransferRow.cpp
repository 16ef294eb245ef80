/*
 * Creates, copies and destroys transfer tasks and keeps account of the time they spend loading.
 * Elapsed holds the milliseconds already counted, and TimeStart marks where the uncounted span
 * begins. The time methods and the copy take timeCs_ to use that pair, while the destructor waits
 * on the separate lock cs.
 */
#include "model/TransferRow.h"

#include <algorithm>
#include <cmath>

#include "foundation/Globals.h"
#include "foundation/MyProcPaths.h"
#include "model/MyItem.h"

namespace vexil {

TDownloadTask::TDownloadTask() : TimeStart(Now()) {
  RegObject(this);
}

TDownloadTask::~TDownloadTask() {
  // An operation that holds the task's lock ends first.
  cs.Enter(TLockType::ltLockForWrite);
  // The lock is given back at once because cs is a member and is destroyed itself after this body.
  cs.Leave(TLockType::ltLockForWrite);
  UnRegObject(this);
  if (SegmentsOK != nullptr) {
    SegmentsOK->ClearItems();
    delete SegmentsOK;
  }
}

namespace {

// Moments are counted in days, so half a day gives 0.5 * 86400000 = 43200000 ms. A start of zero
// or less means not started and gives 0, as does a clock that was set back.
std::int64_t SpanMs(TDateTime start, TDateTime now) {
  if (start <= 0) return 0;
  return std::max<std::int64_t>(0, std::llround((now - start) * 86400000.0));
}

}  // namespace

void TDownloadTask::AddElapsedSince(TDateTime now) {
  const std::lock_guard lock(timeCs_);
  // A moment read before another thread folded a later one: its span is
  // counted already, and the start must not go back.
  if (TimeStart > 0 && now <= TimeStart) return;
  // With 1000 ms counted and a start 2 s before now, Elapsed becomes 3000; a late call with a
  // moment 1 s earlier then returns above.
  Elapsed += SpanMs(TimeStart, now);
  TimeStart = now;
}

void TDownloadTask::StartSpan(TDateTime now) {
  const std::lock_guard lock(timeCs_);
  TimeStart = now;
}

void TDownloadTask::ResetElapsed(TDateTime now) {
  const std::lock_guard lock(timeCs_);
  Elapsed = 0;
  TimeStart = now;
}

std::int64_t TDownloadTask::ElapsedUntil(TDateTime now) const {
  const std::lock_guard lock(timeCs_);
  return Elapsed + SpanMs(TimeStart, now);
}

TDownloadTask* TDownloadTask::Create(const TDownloadTask& source) {
  auto* copy = new TDownloadTask;
  copy->isFile = source.isFile;
  copy->ErrorText = source.ErrorText;
  copy->URL = source.URL;
  copy->name = source.name;
  copy->id = source.id;
  {
    // Read without this lock, the pair could mix an old Elapsed with a new start, and the copy
    // would lose the span folded in between.
    const std::lock_guard lock(source.timeCs_);
    copy->Elapsed = source.Elapsed;
    copy->TimeStart = source.TimeStart;
  }
  copy->LoadSize = source.LoadSize.load();
  copy->FileSize = source.FileSize.load();
  copy->directory = source.directory;
  copy->Status = source.Status.load();
  copy->subLevel = source.subLevel;
  copy->SegmentsBusy.Store(source.SegmentsBusy.Load());
  copy->Speed = source.Speed;
  copy->TimeFinish = source.TimeFinish;
  copy->TimeSite = source.TimeSite;
  copy->TempFile = source.TempFile;
  copy->TimeNow = source.TimeNow;
  copy->SizeNow = source.SizeNow;
  copy->SpeedNow = source.SpeedNow;
  copy->NeedUpdate = source.NeedUpdate;
  copy->Action = source.Action;
  copy->fileDataCenter = source.fileDataCenter;
  copy->parentID = source.parentID;
  copy->uploadUrl = source.uploadUrl;
  copy->updateFileId = source.updateFileId;
  copy->updateFileName = source.updateFileName;
  copy->UrlType = source.UrlType;
  copy->fromCorvane = source.fromCorvane;
  copy->ifFileExists = source.ifFileExists;
  copy->fromActive = source.fromActive;
  copy->checkingSha1 = source.checkingSha1;
  copy->responseResult = source.responseResult;
  copy->User = source.User;
  copy->Modified = source.Modified;
  copy->md5 = source.md5;
  copy->UploadId = source.UploadId;
  return copy;
}

std::string TDownloadTask::GetPath() const {
  return TMyProc::ItemPath(directory, name);
}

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
