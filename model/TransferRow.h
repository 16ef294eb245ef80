#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/EnumSet.h"
#include "foundation/MyCriticalSection.h"
#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "model/Segment.h"
#include "model/SyncedItemRow.h"
#include "platform/BusyCount.h"
#include "platform/MessageBus.h"

namespace vexil {

class IMyWeb;
class TMyItem;
class TSyncFolder;
class TSyncHistoryTask;
class TThread;

// A status filter of transfer-task queries.
using TDTSSet = TEnumSet<TDownloadTaskStatus>;
// The ordinals of these enumerations are stored in the transfer-task rows.
// One column of a transfer task's row each.
enum class TDownloadTaskParam : int {
  dtpId,
  dtpName,
  dtpIsFile,
  dtpURL,
  dtpSize,
  dtpLoadSize,
  dtpDirectory,
  dtpStatus,
  dtpSegmentsCount,
  dtpSubLevel,
  dtpElapsed,
  dtpTempFile,
  dtpAction,
  dtpParentId,
  dtpFileDataCenter,
  dtpUploadUrl,
  dtpUpdateFileId,
  dtpUpdateFileName,
  dtpErrorText,
  dtpListPos,
  dtpURLType,
  dtpFromCorvane,
  dtpUser,
  dtpModified,
  dtpMD5,
  dtpUploadId
};
using TDTPSet = TEnumSet<TDownloadTaskParam>;
enum class TUrlType : int { utNone, utUrlDownload, utDownloadHelper };
enum class TDownloadTaskResponse : int { dtrOK, dtrNoPartitialContent, dtrWrongFile };

// One transfer of a file or folder, a download or an upload (Action), with
// its byte ranges; the data its DTask row holds. Shared: every holder gives
// its reference back with Free.
//
// The data, the copy and the time spent loading live here; the operations
// that read and write the rows, the files and the server are free functions
// taking the task first, declared in the transfer engine's headers beside
// their bodies (see the list inside the class). Any thread may call them; the
// task's `cs` guards the server object and the changes named on each
// operation.
class TDownloadTask : public TSharedObject {
 public:
  TDownloadTask();
  // A copy of every public field of `source` except the lock, the range
  // lists and the server object; the copy has its own lock, empty lists and
  // no server object.
  static TDownloadTask* Create(const TDownloadTask& source);
  TDownloadTask* Clone() const { return Create(*this); }

  bool isFile = true;
  std::string ErrorText;
  std::string URL;  // download: the direct link; upload: the file's link once confirmed
  std::string name;
  std::int64_t id = 0;       // the row's key; negative while only temporary
  std::int64_t Elapsed = 0;  // milliseconds spent loading; see AddElapsedSince
  // The status and the sizes are written by the task's file and segment
  // threads and read by its other threads and the windows without a lock.
  std::atomic<std::int64_t> LoadSize{0};
  std::atomic<std::int64_t> FileSize{0};
  std::string directory;
  std::atomic<TDownloadTaskStatus> Status{TDownloadTaskStatus::dtsStoped};
  int subLevel = -1;
  TBusyCount SegmentsBusy;                  // the segment threads now running for the task
  TMyList<TSegment>* SegmentsOK = nullptr;  // owned while present
  TMyOwnedList<TSegment> SegmentsNO;
  double Speed = 0;
  TDateTime TimeFinish = 0;
  TDateTime TimeStart = 0;  // start of the span not yet in Elapsed
  TDateTime TimeSite = 0;
  std::string TempFile;
  TDateTime TimeNow = 0;
  std::int64_t SizeNow = 0;
  double SpeedNow = 0;
  bool NeedUpdate = false;
  TSyncTaskAction Action = TSyncTaskAction::staNone;
  std::int64_t fileDataCenter = 0;
  std::int64_t parentID = 0;
  std::string uploadUrl;
  std::int64_t updateFileId = 0;
  std::string updateFileName;
  TUrlType UrlType = TUrlType::utNone;
  bool fromCorvane = true;
  TMyCriticalSection cs;
  TIfFileExists ifFileExists = TIfFileExists::ifeAsk;
  bool fromActive = false;
  bool checkingSha1 = false;
  TDownloadTaskResponse responseResult = TDownloadTaskResponse::dtrOK;
  std::string User;
  bool Modified = false;
  std::string md5;
  std::int64_t UploadId = 0;

  // Kind, name, URL (the direct link), id, size and parent from an online item.
  void GetFromMyItem(const TMyItem& item);
  // Whether a new task may be added for that process: always.
  bool CheckDuplicated(TProcessType processType) const;
  bool HasRealId() const { return id > 0; }
  bool HasTempId() const { return id < 0; }
  std::string GetPath() const;

  // -- Time spent loading -------------------------------------------------
  // Elapsed and TimeStart change together, under a lock of their own, so
  // that no thread sees a start whose span is already counted or a start
  // half written: the task's own threads fold their spans in, the status
  // display reads both at once. Any thread.
  // Adds the span from TimeStart to `now` to Elapsed and makes `now` the
  // new start; a task never started only starts, and a `now` not after the
  // start (read before another thread folded a later one) changes nothing.
  void AddElapsedSince(TDateTime now);
  // Makes `now` the start without counting the span before it (the time
  // a task waited is no time spent loading).
  void StartSpan(TDateTime now);
  // No time spent, the span starting at `now` (a transfer that starts again
  // from its first byte).
  void ResetElapsed(TDateTime now);
  // Elapsed with the span up to `now` counted, changing nothing.
  std::int64_t ElapsedUntil(TDateTime now) const;

  // -- Server object ------------------------------------------------------
  // The task's own web object (IMyWeb) behind an opaque holder: this layer
  // does not know the server interface; the holder releases it with the
  // task. AcquireMyWeb of transfer/DownloadTaskState.h makes it on first use
  // under `cs` (write) and alone writes it; the file and segment threads make
  // their server calls through it.
  std::shared_ptr<void> FMyWeb;

  // The operations on a task are declared beside the files of the transfer
  // engine that define them: transfer/DownloadTaskState.h (rows, column
  // setters, status), DownloadTaskResume.h (ranges, file and segment threads,
  // active totals), DownloadTaskCompletion.h (completion, history, folder
  // tasks, MD5, overlay) and DownloadTaskOutcomes.h (failures, removal, final
  // checks). Callers pass the task first, for example
  // `Save(task, processType, {P::dtpStatus})`.

 protected:
  ~TDownloadTask() override;

 private:
  mutable std::mutex timeCs_;  // Elapsed with TimeStart
};

}  // namespace vexil
