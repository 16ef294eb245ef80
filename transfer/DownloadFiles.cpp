/*
 * Names the files a download works with on disk and hands out the counters of the process that
 * runs it. The name functions build a file name from the range or from a hash of the target path,
 * then go through one helper that picks the directory. The joined and set-aside names depend only
 * on the task and the kind of download, so repeated calls give the same path. The counters are
 * plain pointers into a process object that travels with them.
 */
#include "transfer/DownloadFiles.h"

#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "model/LocalProcNames.h"
#include "model/Segment.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "transfer/Download.h"
#include "transfer/SyncProcess.h"

namespace vexil {
namespace {

std::string Place(const TDownloadTask& task, const std::string& fileName, bool own) {
  if (own) return TMyProc::ToPath(task.directory, fileName);
  const std::string path =
      TLocalProc::ToVexilTemp(task.directory, fileName, kDownloadTempFolder, false, true);
  // The empty path is still returned after logging, so callers must test for it before they open
  // anything.
  if (path.empty()) {
    Log().AddText("No place for " + fileName + " of " + task.GetPath(), "TDownloadFiles", false);
  }
  return path;
}

std::string TargetHash(const TDownloadTask& task) {
  return TLocalProc::GetStringMD5(task.GetPath());
}

}  // namespace

std::string TDownloadFiles::SegmentFile(const TDownloadTask& task, TSegment& segment) {
  return Place(task, segment.GetFileName(false), segment.IsUpdate);
}

std::string TDownloadFiles::TempFile(const TDownloadTask& task, TProcessType processType) {
  return Place(task, TargetHash(task) + kDownloadTempFolder, processType == TProcessType::ptUpdate);
}

std::string TDownloadFiles::SetAsideFile(const TDownloadTask& task, TProcessType processType) {
  // The id keeps two tasks with the same target path from setting their old files aside under one
  // name.
  return Place(task, TargetHash(task) + "." + std::to_string(task.id) + ".del",
               processType == TProcessType::ptUpdate);
}

TDownloadCounters TDownloadCounters::Of(TProcessType processType) {
  TDownloadCounters counters;
  if (processType == TProcessType::ptSync) {
    std::shared_ptr<TSyncProcess> sync = Sync().Process;
    if (!sync) throw TExitException();
    counters.busyJobs = &sync->busyDJobs;
    counters.segmentsInLoad = &sync->DSegmentsInLoad;
    counters.needSpace = &sync->NeedSpace;
    counters.loadSize = &sync->DLoadSize;
    // Moved last, because the lines above still read through the pointer. The addresses stay
    // valid, as the object itself does not move.
    counters.process = std::move(sync);
    return counters;
  }
  std::shared_ptr<TDownloadProcess> manual = ManualDownloadProcess();
  counters.busyJobs = &manual->busyJobs;
  counters.segmentsInLoad = &manual->SegmentsInLoad;
  counters.needSpace = &manual->NeedSpace;
  counters.stopingJobs = &manual->stopingJobs;
  counters.csSegments = &manual->csSegments;
  counters.process = std::move(manual);
  return counters;
}

}  // namespace vexil
