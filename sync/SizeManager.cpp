#include "sync/SizeManager.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/MyProcThreads.h"
#include "foundation/Sync.h"
#include "foundation/WindowMessages.h"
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

void PostToMain(std::uint32_t msg) {
  const auto controller = InterfaceController();
  controller->PostMessage(controller->MainHandle(), msg, 0, 0);
}

}  // namespace

// ---- The manager ----

TSizeManager::~TSizeManager() {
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

void RegisterSizeManager() {
  SyncWork().IsAppFreeSpacePaused.Set([] {
    TSizeManager* manager = gSizeManager.Get();
    return manager != nullptr && manager->IsAppFreeSpacePaused();
  });
}

}  // namespace vexil
