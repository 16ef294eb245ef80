// The transfer task's resume: the ranges held and still missing, their
// segment files, and the start of the file and segment threads.
#include "transfer/DownloadTaskResume.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/WindowMessages.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "platform/Clock.h"
#include "serverapi/Account.h"
#include "serverapi/MyWeb.h"
#include "transfer/ActiveTotals.h"
#include "transfer/DownloadTaskCompletion.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/SyncProcess.h"
#include "transfer/TransferTaskHooks.h"

namespace vexil {
namespace {

using SegmentList = std::unique_ptr<TMyOwnedList<TSegment>>;

// Works out which byte ranges of a file still have to move, and starts the threads that move them.
// GetSegmentsNO is the centre: it takes the held ranges from GetSegmentsOk, sorts them, checks
// them against the bytes really present and fills task.SegmentsNO and task.LoadSize. SegmentsOK is
// lent to the task just for that run and is null again afterwards. Range bounds are inclusive, so
// the last byte of a file is FileSize - 1. AddActiveStatus keeps the totals, the overlay icon and
// the status window in step when a sync file starts or stops counting as active.
constexpr int kMaxUploadFileThreads = 60;
constexpr int kMaxDownloadFileThreads = 48;
constexpr const char* kTempFolder = ".crvx";

// Spreads a burst of thread starts out.
void PauseAfterStart() {
  Clock().Sleep(std::chrono::milliseconds(10));
}

}  // namespace

// The range's segment file in the hidden temporary folder; empty when it
// cannot be placed (logged).
static std::string SegmentFilePath(const TDownloadTask& task, TSegment& segment);
// The bytes of a held range already present.
static std::int64_t PresentLength(const TDownloadTask& task, TSegment& segment);
static void AppendMissing(TDownloadTask& task, std::int64_t start, std::int64_t finish);
// A newly counted sync task warns once per run of too little space.
static void WarnOfSpace(TDownloadTask& task);

bool Save(TSegment& segment, TProcessType processType) {
  try {
    segment.GetFileName(false);
    // Ranges of these two processes are not kept in the database, and that counts as success.
    if (processType == TProcessType::ptUpdate || processType == TProcessType::ptNone) return true;
    return GlobalDB()->AddSegmentOk(segment);
  } catch (const TDBException& e) {
    // A database failure is passed on to the caller after logging, while other exceptions end as
    // false.
    Log().AddException("TSegment.Save", e, "", false);
    throw;
  } catch (...) {
    LogCurrentException("TSegment.Save");
    return false;
  }
}

TSegment* GetFullSegment(const TDownloadTask& task) {
  // The caller owns the new range. A size of 1000 gives 0 to 999.
  auto* segment = new TSegment;
  segment->Start = 0;
  segment->Finish = task.FileSize - 1;
  segment->DTask_Id = task.id;
  return segment;
}

SegmentList GetSegmentsOk(TDownloadTask& task, TProcessType processType, bool newFile) {
  return CatchAndLog("TDownloadTask.GetSegmentsOk", SegmentList(), [&] {
    if (processType == TProcessType::ptUpdate) {
      auto list = std::make_unique<TMyOwnedList<TSegment>>();
      list->Add(GetFullSegment(task));
      return list;
    }
    if (task.Action == TSyncTaskAction::staUpload) {
      if (newFile) return SegmentList();
      const IMyWeb web = AcquireMyWeb(task);
      SegmentList held = web ? web->getResumableInfo(task.UploadId) : SegmentList();
      // An empty list becomes null, so GetSegmentsNO sees one form of "nothing held" for an
      // upload.
      return held && held->Count() > 0 ? std::move(held) : SegmentList();
    }
    // Id 0 would name the ranges of every task.
    return task.id != 0 ? GlobalDB()->GetSegmentOk(task.id) : SegmentList();
  });
}

bool SortSegmentsOK(TDownloadTask& task) {
  return CatchAndLog("TDownloadTask.SortSegmentsOK", false, [&] {
    if (task.SegmentsOK == nullptr) return true;
    std::vector<TSegment*> items(task.SegmentsOK->List().begin(), task.SegmentsOK->List().end());
    // GetSegmentsNO walks the list once and moves forward only, so order matters: with 500-999
    // before 0-499 it would list 0-499 as missing and then skip that held range as already
    // covered.
    std::stable_sort(items.begin(), items.end(),
                     [](const TSegment* a, const TSegment* b) { return a->Start < b->Start; });
    for (std::size_t i = 0; i < items.size(); ++i)
      task.SegmentsOK->SetItems(static_cast<int>(i), items[i]);
    return true;
  });
}

static std::string SegmentFilePath(const TDownloadTask& task, TSegment& segment) {
  const std::string path =
      TLocalProc::ToVexilTemp(task.directory, segment.GetFileName(false), kTempFolder, false, true);
  if (path.empty()) {
    Log().AddText("No place for the segment file " + segment._FileName + " of " + task.GetPath(),
                  "TDownloadTask.SegmentFilePath", false);
  }
  return path;
}

void DeleteSegmentFile(const TDownloadTask& task, TSegment& segment) {
  const std::string path = SegmentFilePath(task, segment);
  if (path.empty()) return;
  TSync* sync = gSync.Get();
  TLocalProc::MyDeleteFile(path, sync != nullptr ? sync->GetActiveSFolder() : nullptr, false);
}

static std::int64_t PresentLength(const TDownloadTask& task, TSegment& segment) {
  // What the server holds of an upload is complete.
  if (task.Action == TSyncTaskAction::staUpload) return segment.Finish - segment.Start + 1;
  const std::string path = SegmentFilePath(task, segment);
  // The -1 for a missing path can never equal a range's length, which is at least 1 in
  // GetSegmentsNO, so the range is fetched again.
  return path.empty() ? -1 : TLocalProc::GetFileSizeByName(path);
}

static void AppendMissing(TDownloadTask& task, std::int64_t start, std::int64_t finish) {
  auto* segment = new TSegment;
  segment->Start = start;
  segment->Finish = finish;
  segment->DTask_Id = task.id;
  task.SegmentsNO.Add(segment);
}

void GetSegmentsNO(TDownloadTask& task, TProcessType processType, bool newFile) {
  // A list the task still holds (a new task's empty one) is read anew below
  // or not needed: it goes here rather than be dropped.
  if (task.SegmentsOK != nullptr) {
    task.SegmentsOK->ClearItems();
    delete std::exchange(task.SegmentsOK, nullptr);
  }
  CatchAndLog("TDownloadTask.GetSegmentsNO", false, [&] {
    task.SegmentsNO.ClearItems();
    if (processType == TProcessType::ptUpdate) {
      // An update is fetched whole; held ranges are not looked at and LoadSize is left as it is.
      task.SegmentsNO.Add(GetFullSegment(task));
      return true;
    }
    // Rebuilt from nothing each time, so a resumed task never counts the
    // bytes it holds twice.
    task.LoadSize = 0;
    std::int64_t prev = -1;  // the last byte covered so far
    task.SegmentsOK = GetSegmentsOk(task, processType, newFile).release();
    // From here on held owns the list; task.SegmentsOK merely points at it so that SortSegmentsOK
    // can reach it.
    const std::unique_ptr<TMyList<TSegment>> held(task.SegmentsOK);
    if (held) {
      SortSegmentsOK(task);
      for (int i = 0; i < held->Count(); ++i) {
        TSegment& range = *held->GetItems(i);
        // Not a range, or inside what is covered already.
        if (range.Finish < range.Start || range.Finish <= prev) continue;
        // For a size of 1000 with 0-399 complete and 600-799 held but just 50 bytes of it on disk,
        // LoadSize becomes 400, the second range is joined with the gap before it as 400-799, and
        // the tail adds 800-999.
        const std::int64_t length = range.Finish - range.Start + 1;
        if (PresentLength(task, range) == length) {
          task.LoadSize += length;
          if (range.Start > prev + 1) AppendMissing(task, prev + 1, range.Start - 1);
        } else {
          // With no gap before it this is the range itself: its file goes on.
          AppendMissing(task, prev + 1, range.Finish);
        }
        prev = range.Finish;
      }
      task.SegmentsOK = nullptr;
      held->ClearItems();
    }
    // The tail after the last range, or the whole file when nothing is held; with size 0 it adds
    // nothing.
    if (prev + 1 < task.FileSize) AppendMissing(task, prev + 1, task.FileSize - 1);
    return true;
  });
  // Also covers a run cut short by a caught exception, when held has already freed the list and
  // the pointer would be left dangling.
  task.SegmentsOK = nullptr;
}

bool StartLoad(TDownloadTask& task, TProcessType processType, WindowHandle sourceHandle) {
  return CatchAndLog("TDownloadTask.StartLoad", false, [&] {
    // Thrown inside CatchAndLog, so a folder task is logged and answered with false.
    if (!task.isFile) throw TMyException("Is not file");
    if (task.Action != TSyncTaskAction::staUpload && task.Action != TSyncTaskAction::staDownload)
      return true;
    const bool upload = task.Action == TSyncTaskAction::staUpload;
    const int running = upload ? gThreadCount.UploadFile.load() : gThreadCount.DownloadFile.load();
    // Uploads and downloads have separate limits. At the limit false comes back with nothing
    // started, while an action that is neither has answered true above.
    if (running >= (upload ? kMaxUploadFileThreads : kMaxDownloadFileThreads)) return false;
    const bool started = TransferTaskHooks()->StartFileThread(task, processType, sourceHandle);
    if (started) PauseAfterStart();
    return started;
  });
}

void LoadSegment(TDownloadTask& task, const TSegment& segment, TThread* parentThread,
                 const std::string& cookies) {
  CatchAndLog("TDownloadTask.LoadSegment", false, [&] {
    if (task.Action != TSyncTaskAction::staUpload && task.Action != TSyncTaskAction::staDownload)
      return false;
    const bool started =
        TransferTaskHooks()->StartSegmentThread(task, segment, parentThread, cookies);
    if (started) PauseAfterStart();
    return started;
  });
}

static void WarnOfSpace(TDownloadTask& task) {
  const auto controller = gInterfaceController.Get();
  if (!controller) return;
  const WindowHandle main = controller->MainHandle();
  if (task.Action == TSyncTaskAction::staUpload) {
    // TakeSpaceWarning stands last in the condition, so the run's one warning is used up just when
    // space is really short.
    const TAccount* account = gAccount.Get();
    if (account != nullptr && ActiveTotals().USummSize >= account->FreeSpace &&
        ActiveTotals().TakeSpaceWarning()) {
      controller->PostMessage(main, WM_SHOW_MESS_UPLOAD, 0, 0);
    }
    return;
  }
  TSync* sync = gSync.Get();
  if (sync == nullptr || !sync->Process) return;
  // The need includes this task and grows with each call: 300 already needed plus 1000 - 400 left
  // to fetch gives 900, which warns when 900 or less is free.
  const std::int64_t need = sync->Process->NeedSpace += task.FileSize - task.LoadSize;
  std::error_code error;
  std::int64_t free = 0;
  // The error_code form keeps a missing or unreadable folder from throwing; such a folder gives no
  // warning.
  if (std::filesystem::is_directory(task.directory, error) &&
      controller->GetFreeSpace(task.directory, free) && need >= free &&
      ActiveTotals().TakeSpaceWarning()) {
    controller->PostMessage(main, WM_SHOW_MESS_DOWNLOAD, 0, 0);
  }
}

void AddActiveStatus(TDownloadTask& task, TProcessType processType, bool toAdd) {
  CatchAndLog("TDownloadTask.AddActiveStatus", false, [&] {
    if (!task.isFile || processType != TProcessType::ptSync) return false;
    if (toAdd) {
      // Add answers true when the task was not counted yet. WarnOfSpace adds to NeedSpace, so
      // calling it again for a counted task would count its bytes twice.
      if (ActiveTotals().Add(task)) WarnOfSpace(task);
      if (TSync* sync = gSync.Get()) {
        // The reference is held in folder for as long as SetIcon uses the raw pointer taken from
        // it.
        if (const TSyncFolderRef folder = sync->List.GetSFolderRef(task.directory); folder.get()) {
          SetIcon(task, TOverlayIconType::oitLoading, folder.get(), true);
        }
      }
    } else {
      ActiveTotals().Remove(task);
      RemoveIcon(task, TOverlayIconType::oitLoading);
    }
    Update(task, processType);
    if (const auto controller = gInterfaceController.Get()) {
      controller->PostMessage(controller->MainHandle(), WM_UPDATE_ACTIVE_STATUS, 1, 0);
    }
    return true;
  });
}

}  // namespace vexil
