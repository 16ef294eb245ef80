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
// The data and the copy live here; the operations that read and write the
// rows, the files and the server (declared below from Save on) are defined in
// the transfer engine (transfer/DownloadTaskState.cpp, DownloadTaskResume.cpp,
// DownloadTaskCompletion.cpp and DownloadTaskOutcomes.cpp), which every
// caller of them links. Every operation
// catches and logs its failures under "TDownloadTask.<name>" and answers
// false or nil, except where stated. Any thread may call them; the task's
// `cs` guards the server object and the changes named on each operation.
class TDownloadTask : public TSharedObject {
 public:
  TDownloadTask();
  // A copy of every public field of `source` except the lock and the range
  // lists; the copy has its own lock, empty lists and no server object.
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
  // The task's own web object, made on first use under `cs` (write); the
  // file and segment threads make their server calls through it.
  IMyWeb AcquireMyWeb();

  // -- Rows -----------------------------------------------------------------
  // Stores the task: a ptUpdate task never; a finished or deleted file task
  // loses its row, its started ranges and their files (and an emptied parent
  // folder task); a folder task loses its row once nothing is below it. With
  // toAdd the row is inserted, else the columns of Params (all when empty)
  // are written to the row of OldId (or of id). A database failure is logged
  // and raised again (TDBException); any other answers false.
  bool Save(TProcessType processType, TDTPSet Params, int AListPos = 0, bool toAdd = false,
            std::int64_t OldId = 0);
  // The synced item whose transfer id is oldId (the task's id for 0), of the
  // task's kind; owned by the caller; nil for id 0, none or an error.
  TOwnedRef<TSyncTask> GetSTask(std::int64_t oldId = 0) const;
  // The task of parentID, of either kind; nil when none.
  TOwnedRef<TDownloadTask> GetParent(TProcessType processType) const;
  // The tasks directly below this one, neither deleted nor loaded, in row
  // order (under the DTask table's read lock for ptSync); nil on an error.
  std::unique_ptr<TMyOwnedList<TDownloadTask>> GetSubTasks(TProcessType processType) const;

  // -- Column setters: each assigns the field and saves exactly its column --
  void SetSize(TProcessType processType, std::int64_t newSize);  // -1: unknown, ignored
  void SetURL(TProcessType processType, const std::string& newUrl);
  void SetUploadId(TProcessType processType, std::int64_t newUploadId);
  void SetUpdateFileName(TProcessType processType, const std::string& newName);
  void SetUpdateId(TProcessType processType, std::int64_t newId);
  void SetId(TProcessType processType, std::int64_t newId);
  bool Move(TProcessType processType, const std::string& newDir, std::int64_t newParentId);
  void Rename(TProcessType processType, const std::string& newDir, const std::string& newName);
  void UpdatePos(TProcessType /*processType*/, int /*ANewListPos*/) {}
  void UpdateParentID(TProcessType processType, std::int64_t AOldParentId);

  // -- Status -------------------------------------------------------------
  // Ready again (not when loaded or deleted); a sync task joins the active
  // totals once and wakes the sync scheduler.
  void Start(TProcessType processType);
  // Ready or failed tasks stop; running ones are asked to stop.
  void Stop(TProcessType processType);
  // Assigns and saves the status; for ptSync under the DTask table's write
  // lock, and a stopped sync task leaves the active totals.
  void SetStatus(TProcessType processType, TDownloadTaskStatus newStatus);
  bool GetStopped() const;
  // Raises TEmptyException when the task is stopped.
  void CheckStopped() const;

  // -- Resume ---------------------------------------------------------------
  // The ranges already held, owned by the caller; nil when none.
  std::unique_ptr<TMyOwnedList<TSegment>> GetSegmentsOk(TProcessType processType, bool newFile);
  bool SortSegmentsOK();
  // Rebuilds SegmentsNO (and LoadSize from 0) from the held ranges.
  void GetSegmentsNO(TProcessType processType, bool newFile);
  TSegment* GetFullSegment() const;  // 0 .. FileSize - 1, owned by the caller

  // -- Work -------------------------------------------------------------------
  // Starts the task's file thread; false for a folder or when the program's
  // cap of file threads of that direction is reached.
  bool StartLoad(TProcessType processType, WindowHandle sourceHandle);
  // Starts one segment thread with its own copy of the range.
  void LoadSegment(const TSegment& segment, TThread* parentThread, const std::string& cookies);

  // -- Outcomes -------------------------------------------------------------
  // The end of a successful transfer: the row goes in one transaction with
  // the synced item, which takes its server id, link or local date and
  // becomes synced; then the history of the process gets its entry and the
  // account, the update state and the windows hear of it. Nothing for a
  // task deleted meanwhile.
  void SetLoaded(TProcessType processType, WindowHandle sourceHandle);
  // Records the finished task in the history of its process: the task
  // itself in a manual history, a new entry in the sync history.
  void AddAsHTask(TProcessType processType);
  // Reports a finished download to the server through its process's queue.
  void DownloadFinished(TProcessType processType);
  // A picture in the active sync folder's "My Screenshots".
  bool isScreenshot() const;
  // Makes the folder of a folder task: an upload on the server in its parent
  // (whose own task goes first when the parent has no server id yet), a
  // download on disk; then SetLoaded, or SetError with the reason.
  void CreateDir(TProcessType processType);
  // Makes the parent task's folder first and takes its server id as
  // parentID; false when the task has no parent task.
  bool CreateParentDir(TProcessType processType);
  // The MD5 of the task's file: a sync file's item's, else computed and
  // stored with the task (and the item). inThread: a thread of its own reads
  // the row again and does it; the answer is then empty.
  std::string GetMD5(TProcessType processType, bool inThread);
  // Marks the task failed with `error` under `cs` (write); the first failure
  // wins: false, with nothing changed, when it failed or was deleted before.
  // A folder that could not be made on the server fails its pending sub-tasks.
  bool SetError(TProcessType processType, const std::string& error);
  // Records a failure reported by a thread and, for a sync task, hands the
  // synced item its outcome (retry, stop, delete ...); nothing once the task
  // failed already, or while the program stops or nobody is signed in.
  void HandleError(TProcessType processType, const std::exception& E, WindowHandle sourceHandle,
                   bool DisableMsg);
  // Drops the task with its row, ranges, files, server-side upload and
  // upload record; false after a logged failure.
  bool Delete(TProcessType processType);
  // An upload's server-side cancel is queued; a download's joined file is
  // deleted (5 attempts, 10 s apart, abortable).
  void RemoveIncompleteFile(bool wait);
  void CancelUpload(bool wait);
  void DeleteUploadInfo();
  void RemoveFromActiveTasks();

  // -- Checks -----------------------------------------------------------------
  // The final check of an upload against the server's item: empty when the
  // file is complete with that MD5, else the failure's text.
  std::string CheckUploadSuccess(TProcessType processType, const std::string& md5);
  // Fetches a missing direct link (ptSync) and completes the address; false
  // when there is none.
  bool CheckURL(TProcessType processType);
  // Reads the local file's size again; raises TUploadException when it
  // cannot be read (FileSize kept).
  void CheckFileSize(TProcessType processType);

  // -- Bookkeeping ----------------------------------------------------------
  // A sync file task joins (toAdd) or leaves the active totals, once each.
  void AddActiveStatus(TProcessType processType, bool toAdd);
  // A sync file task asks the task windows to reload.
  void Update(TProcessType processType);
  // Overlay changes of the task's path for the sync engine's icon queue
  // (dropped while there is none); SetIcon raises TExitException while the
  // program stops.
  void SetIcon(TOverlayIconType overlayIcon, TSyncFolder* syncFolder, bool addParent);
  void UpdateIcon(TOverlayIconType overlayIcon, const std::string& oldPath);
  void RemoveIcon(TOverlayIconType overlayIcon);

  // -- Removal helpers ----------------------------------------------------
  // Deletes a download's started ranges and their segment files.
  bool DeleteSegmentsOk(TProcessType processType);
  // No task has folderId as its parent.
  static bool IsEmptyFolder(std::int64_t folderId);
  // Removes the folder task of folderId and then its emptied parents, as
  // long as nothing is below them; false while the folder has sub-tasks.
  static bool DeleteEmptyFolder(std::int64_t folderId);

 protected:
  ~TDownloadTask() override;

 private:
  // The range's segment file in the hidden temporary folder; empty when it
  // cannot be placed (logged).
  std::string SegmentFilePath(TSegment& segment) const;
  void DeleteSegmentFile(TSegment& segment) const;
  bool SetDeleted(TProcessType processType);
  // Deleted, or (a sync task) its row is gone.
  bool IsGone(TProcessType processType) const;
  // An upload as new whose file the sync engine saw change while it went
  // (Modified, here or in its row).
  bool ChangedDuringUploadAsNew() const;
  // The synced item of a finished sync transfer takes its outcome; true when
  // its file changed while it was uploaded as new (the row was marked).
  bool CompleteSyncedItem(TSyncTask& item);
  void AnnounceLoaded(TProcessType processType, WindowHandle sourceHandle);
  TOwnedRef<TSyncHistoryTask> SyncHistoryEntry() const;
  void CreateServerFolder(TProcessType processType);
  std::string SyncedItemMD5(TSyncTask& item);
  // A newly counted sync task warns once per run of too little space.
  void WarnOfSpace();
  // The bytes of a held range already present.
  std::int64_t PresentLength(TSegment& segment) const;
  void AppendMissing(std::int64_t start, std::int64_t finish);

  mutable std::mutex timeCs_;  // Elapsed with TimeStart
  // The web object (IMyWeb) behind an opaque holder: this layer does not
  // know the server interface; the holder releases it with the task.
  std::shared_ptr<void> FMyWeb;
};

}  // namespace vexil
