#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/MyObjects.h"

namespace vexil {

class TDownloadTask;
class TLoadProcess;
class TSegment;

// The hidden folder of a download's segment, joined and set-aside files.
inline constexpr const char* kDownloadTempFolder = ".crvx";

// The files of a download. The program update keeps them in the task's own
// directory, every other download in the hidden temporary folder; each
// answers "" (logged) when there is no place for the file. Any thread.
namespace TDownloadFiles {
// The segment file of a range (its name made when it has none).
std::string SegmentFile(const TDownloadTask& task, TSegment& segment);
// The joined file: the MD5 text of the target path and ".crvx".
std::string TempFile(const TDownloadTask& task, TProcessType processType);
// The previous target while it is replaced: the MD5 text, ".", the task's id
// and ".del".
std::string SetAsideFile(const TDownloadTask& task, TProcessType processType);
}  // namespace TDownloadFiles

// The counters of the process that runs the downloads of one kind: the
// manual download process for ptDownload and ptUpdate, the sync process for
// ptSync. The process is held for as long as the object lives.
struct TDownloadCounters {
  std::shared_ptr<TLoadProcess> process;
  std::atomic<int>* busyJobs = nullptr;
  std::atomic<int>* segmentsInLoad = nullptr;
  std::atomic<std::int64_t>* needSpace = nullptr;
  std::atomic<std::int64_t>* loadSize = nullptr;  // sync only
  std::atomic<int>* stopingJobs = nullptr;        // manual only
  std::mutex* csSegments = nullptr;               // manual only

  // Raises TExitException when the sync process is gone.
  static TDownloadCounters Of(TProcessType processType);
};

}  // namespace vexil
