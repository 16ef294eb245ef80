// The transfer task's resume: the ranges held and still missing, their
// segment files, and the start of the file and segment threads.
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
#include "transfer/SyncProcess.h"
#include "transfer/TransferTaskHooks.h"

namespace vexil {
namespace {

using SegmentList = std::unique_ptr<TMyOwnedList<TSegment>>;

constexpr int kMaxUploadFileThreads = 60;
constexpr int kMaxDownloadFileThreads = 48;
constexpr const char* kTempFolder = ".crvx";

// Spreads a burst of thread starts out.
void PauseAfterStart() {
  Clock().Sleep(std::chrono::milliseconds(10));
}

}  // namespace

bool TSegment::Save(TProcessType processType) {
  try {
    GetFileName(false);
    if (processType == TProcessType::ptUpdate || processType == TProcessType::ptNone) return true;
    return GlobalDB()->AddSegmentOk(*this);
  } catch (const TDBException& e) {
    Log().AddException("TSegment.Save", e, "", false);
    throw;
  } catch (...) {
    LogCurrentException("TSegment.Save");
    return false;
  }
}

TSegment* TDownloadTask::GetFullSegment() const {
  auto* segment = new TSegment;
  segment->Start = 0;
  segment->Finish = FileSize - 1;
  segment->DTask_Id = id;
  return segment;
}

SegmentList TDownloadTask::GetSegmentsOk(TProcessType processType, bool newFile) {
  return CatchAndLog("TDownloadTask.GetSegmentsOk", SegmentList(), [&] {
    if (processType == TProcessType::ptUpdate) {
      auto list = std::make_unique<TMyOwnedList<TSegment>>();
      list->Add(GetFullSegment());
      return list;
    }
    if (Action == TSyncTaskAction::staUpload) {
      if (newFile) return SegmentList();
      const IMyWeb web = AcquireMyWeb();
      SegmentList held = web ? web->getResumableInfo(UploadId) : SegmentList();
      return held && held->Count() > 0 ? std::move(held) : SegmentList();
    }
    // Id 0 would name the ranges of every task.
    return id != 0 ? GlobalDB()->GetSegmentOk(id) : SegmentList();
  });
}

bool TDownloadTask::SortSegmentsOK() {
  return CatchAndLog("TDownloadTask.SortSegmentsOK", false, [&] {
    if (SegmentsOK == nullptr) return true;
    std::vector<TSegment*> items(SegmentsOK->List().begin(), SegmentsOK->List().end());
    std::stable_sort(items.begin(), items.end(),
                     [](const TSegment* a, const TSegment* b) { return a->Start < b->Start; });
    for (std::size_t i = 0; i < items.size(); ++i)
      SegmentsOK->SetItems(static_cast<int>(i), items[i]);
    return true;
  });
}

std::string TDownloadTask::SegmentFilePath(TSegment& segment) const {
  const std::string path =
      TLocalProc::ToVexilTemp(directory, segment.GetFileName(false), kTempFolder, false, true);
  if (path.empty()) {
    Log().AddText("No place for the segment file " + segment._FileName + " of " + GetPath(),
                  "TDownloadTask.SegmentFilePath", false);
  }
  return path;
}

void TDownloadTask::DeleteSegmentFile(TSegment& segment) const {
  const std::string path = SegmentFilePath(segment);
  if (path.empty()) return;
  TSync* sync = gSync.Get();
  TLocalProc::MyDeleteFile(path, sync != nullptr ? sync->GetActiveSFolder() : nullptr, false);
}

std::int64_t TDownloadTask::PresentLength(TSegment& segment) const {
  // What the server holds of an upload is complete.
  if (Action == TSyncTaskAction::staUpload) return segment.Finish - segment.Start + 1;
  const std::string path = SegmentFilePath(segment);
  return path.empty() ? -1 : TLocalProc::GetFileSizeByName(path);
}

void TDownloadTask::AppendMissing(std::int64_t start, std::int64_t finish) {
  auto* segment = new TSegment;
  segment->Start = start;
  segment->Finish = finish;
  segment->DTask_Id = id;
  SegmentsNO.Add(segment);
}

void TDownloadTask::GetSegmentsNO(TProcessType processType, bool newFile) {
  // A list the task still holds (a new task's empty one) is read anew below
  // or not needed: it goes here rather than be dropped.
  if (SegmentsOK != nullptr) {
    SegmentsOK->ClearItems();
    delete std::exchange(SegmentsOK, nullptr);
  }
  CatchAndLog("TDownloadTask.GetSegmentsNO", false, [&] {
    SegmentsNO.ClearItems();
    if (processType == TProcessType::ptUpdate) {
      SegmentsNO.Add(GetFullSegment());
      return true;
    }
    // Rebuilt from nothing each time, so a resumed task never counts the
    // bytes it holds twice.
    LoadSize = 0;
    std::int64_t prev = -1;  // the last byte covered so far
    SegmentsOK = GetSegmentsOk(processType, newFile).release();
    const std::unique_ptr<TMyList<TSegment>> held(SegmentsOK);
    if (held) {
      SortSegmentsOK();
      for (int i = 0; i < held->Count(); ++i) {
        TSegment& range = *held->GetItems(i);
        // Not a range, or inside what is covered already.
        if (range.Finish < range.Start || range.Finish <= prev) continue;
        const std::int64_t length = range.Finish - range.Start + 1;
        if (PresentLength(range) == length) {
          LoadSize += length;
          if (range.Start > prev + 1) AppendMissing(prev + 1, range.Start - 1);
        } else {
          // With no gap before it this is the range itself: its file goes on.
          AppendMissing(prev + 1, range.Finish);
        }
        prev = range.Finish;
      }
      SegmentsOK = nullptr;
      held->ClearItems();
    }
    if (prev + 1 < FileSize) AppendMissing(prev + 1, FileSize - 1);
    return true;
  });
  SegmentsOK = nullptr;
}

bool TDownloadTask::StartLoad(TProcessType processType, WindowHandle sourceHandle) {
  return CatchAndLog("TDownloadTask.StartLoad", false, [&] {
    if (!isFile) throw TMyException("Is not file");
    if (Action != TSyncTaskAction::staUpload && Action != TSyncTaskAction::staDownload) return true;
    const bool upload = Action == TSyncTaskAction::staUpload;
    const int running = upload ? gThreadCount.UploadFile.load() : gThreadCount.DownloadFile.load();
    if (running >= (upload ? kMaxUploadFileThreads : kMaxDownloadFileThreads)) return false;
    const bool started = TransferTaskHooks()->StartFileThread(*this, processType, sourceHandle);
    if (started) PauseAfterStart();
    return started;
  });
}

void TDownloadTask::LoadSegment(const TSegment& segment, TThread* parentThread,
                                const std::string& cookies) {
  CatchAndLog("TDownloadTask.LoadSegment", false, [&] {
    if (Action != TSyncTaskAction::staUpload && Action != TSyncTaskAction::staDownload)
      return false;
    const bool started =
        TransferTaskHooks()->StartSegmentThread(*this, segment, parentThread, cookies);
    if (started) PauseAfterStart();
    return started;
  });
}

void TDownloadTask::WarnOfSpace() {
  const auto controller = gInterfaceController.Get();
  if (!controller) return;
  const WindowHandle main = controller->MainHandle();
  if (Action == TSyncTaskAction::staUpload) {
    const TAccount* account = gAccount.Get();
    if (account != nullptr && ActiveTotals().USummSize >= account->FreeSpace &&
        ActiveTotals().TakeSpaceWarning()) {
      controller->PostMessage(main, WM_SHOW_MESS_UPLOAD, 0, 0);
    }
    return;
  }
  TSync* sync = gSync.Get();
  if (sync == nullptr || !sync->Process) return;
  const std::int64_t need = sync->Process->NeedSpace += FileSize - LoadSize;
  std::error_code error;
  std::int64_t free = 0;
  if (std::filesystem::is_directory(directory, error) &&
      controller->GetFreeSpace(directory, free) && need >= free &&
      ActiveTotals().TakeSpaceWarning()) {
    controller->PostMessage(main, WM_SHOW_MESS_DOWNLOAD, 0, 0);
  }
}

void TDownloadTask::AddActiveStatus(TProcessType processType, bool toAdd) {
  CatchAndLog("TDownloadTask.AddActiveStatus", false, [&] {
    if (!isFile || processType != TProcessType::ptSync) return false;
    if (toAdd) {
      if (ActiveTotals().Add(*this)) WarnOfSpace();
      if (TSync* sync = gSync.Get()) {
        if (const TSyncFolderRef folder = sync->List.GetSFolderRef(directory); folder.get()) {
          SetIcon(TOverlayIconType::oitLoading, folder.get(), true);
        }
      }
    } else {
      ActiveTotals().Remove(*this);
      RemoveIcon(TOverlayIconType::oitLoading);
    }
    Update(processType);
    if (const auto controller = gInterfaceController.Get()) {
      controller->PostMessage(controller->MainHandle(), WM_UPDATE_ACTIVE_STATUS, 1, 0);
    }
    return true;
  });
}

}  // namespace vexil
