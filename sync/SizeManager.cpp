#include "sync/SizeManager.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/Log.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcThreads.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "sync/SyncFolderAnalysis.h"
#include "transfer/SyncProcess.h"

namespace vexil {
namespace {

constexpr int kSliceMs = 50;
constexpr int kLowPeriodMs = 10000;
constexpr int kHighPeriodMs = 30000;
constexpr int kIdleWaitMs = 600000;
constexpr int kIdleStepMs = 30000;

bool SyncProcessActive() {
  const std::shared_ptr<TSyncProcess> process = Sync().Process;
  return process && process->Active();
}

// The local root of the active sync folder while the sync process runs;
// the folder is not held across the wait that follows.
std::optional<std::string> ActiveFolderPath() {
  if (!SyncProcessActive()) return std::nullopt;
  const TSyncFolderRef folder = Sync().GetActiveSFolderRef();
  if (folder.get() == nullptr) return std::nullopt;
  return folder.get()->PCFolder;
}

// The folder of the program's databases and log.
std::string DataFolder() {
  const TDesktop& desktop = Desktop();
  return desktop.Path.myUserDir.empty() ? desktop.Path.userDir : desktop.Path.myUserDir;
}

// Each sync root analysed again over both sides: what a full data disk kept
// from being recorded (the items an analysis found, the changes seen, the
// transfers done) is found again; linked folders follow their root.
void AnalyseSyncRootsAgain() {
  if (gSync.Get() == nullptr) return;
  TSyncList& list = Sync().List;
  const TListLock<TSyncList> reading(list, TLockType::ltLockForRead, "Folders");
  for (int i = 0; i < list.Count(); ++i) {
    const TSyncFolderRef held(list.GetItems(i));
    TSyncFolder* folder = held.get();
    if (folder == nullptr || folder->ParentID != 0 || folder->Paused() ||
        folder->Status() == TSyncFolderStatus::sfsDeleted) {
      continue;
    }
    Start(folder->analysis, 0, false, false, TSyncAnalysisType::satBoth);
  }
}

void PostToMain(std::uint32_t msg) {
  const auto controller = InterfaceController();
  controller->PostMessage(controller->MainHandle(), msg, 0, 0);
}

}  // namespace

// ---- The manager ----

TSizeManager::~TSizeManager() {
  Stop();
}

void TSizeManager::Stop() {
  try {
    std::unique_lock lock(slot_->lock);
    if (slot_->current == nullptr) return;
    slot_->current->Terminate();
    // The watcher ends within one wait slice; one that does not is left to
    // end by itself: it holds the slot, not the manager.
    slot_->ended.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                          [&] { return slot_->current == nullptr; });
  } catch (...) {
    LogCurrentException("TSizeManager.Destroy");
  }
}

void TSizeManager::Start() {
  try {
    const std::lock_guard lock(slot_->lock);
    if (slot_->current != nullptr) return;
    auto* thread = new TSizeThread(slot_);
    slot_->current = thread;
    thread->Start();
  } catch (...) {
    LogCurrentException("TSizeManager.Start");
  }
}

bool TSizeManager::IsAppFreeSpacePaused() {
  try {
    if (dataFull_.load()) return true;
    // The lock keeps the watcher from freeing itself while it is asked.
    const std::lock_guard lock(slot_->lock);
    return slot_->current != nullptr && slot_->current->IsOnPause();
  } catch (...) {
    LogCurrentException("TSizeManager.IsAppFreeSpacePaused");
    return false;
  }
}

bool TSizeManager::Running() {
  const std::lock_guard lock(slot_->lock);
  return slot_->current != nullptr;
}

void TSizeManager::DataDiskFull() {
  try {
    if (dataFull_.exchange(true)) return;
    const std::string path = DataFolder();
    std::int64_t free = 0;
    TLocalProc::GetFreeSpace(path, free);
    // Shown before the watcher starts: a watcher that finds room at once
    // puts the normal status back, and must not be overtaken by this one.
    const TLocalFreeSpaceException full;
    Log().AddException("TSizeManager.DataDiskFull", full, path);
    Desktop().SetAppStatus(TApplicationStatus::asLowFreeSpace);
    TMyProc::ShowBalloonHint(full.what(), THintTypeEx::htError, true);
    {
      const std::lock_guard lock(dataLock_);
      // A watcher of an earlier episode has ended, or ends at its next look.
      if (dataWatch_) dataWatch_->Terminate();
      dataWatch_.reset();
      dataWatch_ = std::make_unique<TDataDiskThread>(*this, path, free);
      dataWatch_->Start();
    }
  } catch (...) {
    // Without its watcher nothing would lift the pause.
    dataFull_.store(false);
    LogCurrentException("TSizeManager.DataDiskFull");
    CatchAndLog("TSizeManager.DataDiskFull", 0, [] {
      Desktop().SetAppStatus(TApplicationStatus::asNormal);
      return 0;
    });
  }
}

void TSizeManager::DataDiskRoom() {
  dataFull_.store(false);
  Log().AddText("The data folder's disk has room again", "TSizeManager.DataDiskFull");
  // The state that applies now: another hold may still keep it.
  Desktop().SetAppStatus(TApplicationStatus::asNormal);
  CatchAndLog("TSizeManager.DataDiskRoom", 0, [] {
    // A server listing kept for the next attempt while the disk was full
    // may hold only part of its folder.
    GlobalDB()->ClearSiteDirItems();
    AnalyseSyncRootsAgain();
    return 0;
  });
}

// ---- The watcher of a full data disk ----

TDataDiskThread::TDataDiskThread(TSizeManager& owner, std::string path, std::int64_t freeAtFailure)
    : Owner(owner), Path(std::move(path)), FreeAtFailure(freeAtFailure) {}

TDataDiskThread::~TDataDiskThread() {
  TerminateAndWait();
}

bool TDataDiskThread::HasRoom() const {
  std::int64_t free = 0;
  if (!TLocalProc::GetFreeSpace(Path, free)) return false;
  return free >= std::min(FreeAtFailure + kDataDiskRoom, kFreeSpacePauseLimit);
}

void TDataDiskThread::Execute() {
  try {
    while (!Terminated() && !CheckExit(false)) {
      for (int left = kDataDiskPollMs; left > 0 && !Terminated(); left -= kSliceMs) {
        TMyProc::MySleep(std::min(left, kSliceMs), kSliceMs);
      }
      if (Terminated()) return;
      if (HasRoom()) return Owner.DataDiskRoom();
    }
  } catch (...) {
    LogCurrentException("TDataDiskThread.Execute");
  }
}

// ---- The watcher ----

TSizeThread::TSizeThread(std::shared_ptr<TSizeWatchSlot> owner) : Owner(std::move(owner)) {
  SetFreeOnTerminate(true);
}

TSizeThread::~TSizeThread() {
  LeaveSlot();
}

void TSizeThread::LeaveSlot() {
  const std::lock_guard lock(Owner->lock);
  if (Owner->current != this) return;
  Owner->current = nullptr;
  Owner->ended.notify_all();
}

bool TSizeThread::ToEnd() const {
  return Terminated() || CheckExit(false, true);
}

bool TSizeThread::Wait(int ms) {
  for (int left = ms; left > 0; left -= kSliceMs) {
    if (Terminated()) return false;
    TMyProc::MySleep(std::min(left, kSliceMs), kSliceMs);
  }
  return !Terminated();
}

void TSizeThread::Execute() {
  try {
    while (!ToEnd()) {
      const std::optional<std::string> path = ActiveFolderPath();
      if (path) {
        Measure(*path);
        if (!Wait(CurrFreeSpace < kFreeSpaceWarnLimit ? kLowPeriodMs : kHighPeriodMs)) break;
      } else {
        SleepToActive(kIdleWaitMs, kIdleStepMs);
      }
    }
  } catch (...) {
    LogCurrentException("TSizeThread.Execute");
  }
  LeaveSlot();
}

void TSizeThread::Measure(const std::string& path) {
  const bool read = TLocalProc::GetFreeSpace(path, CurrFreeSpace);
  if (!read) {
    // Stale data must not keep syncing paused.
    if (FlagPaused.load()) DoPause(false);
    FlagLimitLow = false;
    FlagLimitHigh = false;
  } else if (CurrFreeSpace < kFreeSpacePauseLimit) {
    DoPause(true);
  } else {
    if (FlagPaused.load()) DoPause(false);
    if (CurrFreeSpace < kFreeSpaceWarnLimit) {
      DoSendMessage();
    } else {
      FlagLimitLow = false;
      FlagLimitHigh = false;
    }
  }
}

void TSizeThread::DoPause(bool Value) {
  try {
    if (Value) {
      if (!FlagLimitLow) {
        FlagLimitLow = true;
        PostToMain(WM_FREE_SPACE_LOW);
      }
      FlagPaused.store(true);
      Desktop().SetAppStatus(TApplicationStatus::asLowFreeSpace);
      FlagLimitHigh = true;
    } else {
      // Cleared first: the application asks IsAppFreeSpacePaused which
      // state applies instead.
      FlagPaused.store(false);
      Desktop().SetAppStatus(TApplicationStatus::asNormal);
      FlagLimitLow = false;
    }
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCurrentException("TSizeThread.DoPause");
  }
}

void TSizeThread::DoSendMessage() {
  try {
    if (FlagLimitHigh) return;
    FlagLimitHigh = true;
    PostToMain(WM_FREE_SPACE_RUN_OUT);
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCurrentException("TSizeThread.DoSendMessage");
  }
}

void TSizeThread::SleepToActive(int maxMs, int stepMs) {
  try {
    for (int waited = 0; waited < maxMs; waited += stepMs) {
      if (ToEnd() || SyncProcessActive()) return;
      if (!Wait(stepMs)) return;
    }
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCurrentException("TSizeThread.SleepToActive");
  }
}

// ---- Start-up ----

void ReportDataDiskFull() {
  if (TSizeManager* manager = gSizeManager.Get()) manager->DataDiskFull();
}

bool DataDiskHasNoRoom() {
  // Room measured now may have come after the write failed (the user freed
  // space meanwhile): until the watcher has seen it, the failures of writes
  // begun on the full disk are the full disk's.
  if (TSizeManager* manager = gSizeManager.Get(); manager && manager->DataDiskPaused()) return true;
  std::int64_t free = 0;
  return TLocalProc::GetFreeSpace(DataFolder(), free) && free < kDataDiskRoom;
}

bool IsAppFreeSpacePaused() {
  TSizeManager* manager = gSizeManager.Get();
  return manager != nullptr && manager->IsAppFreeSpacePaused();
}

}  // namespace vexil
