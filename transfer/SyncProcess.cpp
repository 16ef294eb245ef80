/*
 * Runs the sync transfers on one scheduler thread at a time. Each round picks a ready row from the
 * database, locks the active lists and hands the row to the process host; the loop goes on while
 * picks succeed or jobs still run. Start creates the thread, or sets FStartAgain when one is
 * active, and the thread's destructor turns that request into a successor. The mutex cs guards
 * this hand-over, while the job counters are atomics from which the loop chooses a direction.
 */
#include "transfer/SyncProcess.h"

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcThreads.h"
#include "foundation/UserOptions.h"
#include "model/TransferRow.h"
#include "platform/Clock.h"
#include "serverapi/ConnectionGate.h"
#include "transfer/DownloadOptMan.h"
#include "transfer/SyncProcessHost.h"

namespace vexil {
namespace {

constexpr int kPlannedDownloadJobs = 48;
constexpr int kPlannedUploadJobs = 60;

void PostTo(WindowHandle window, std::uint32_t msg, WParam wParam) {
  const auto controller = window != 0 ? gInterfaceController.Get() : nullptr;
  if (controller) {
    controller->PostMessage(window, msg, wParam, 0);
  }
}

}  // namespace

TSyncProcess::TSyncProcess() = default;
TSyncProcess::~TSyncProcess() = default;

void TSyncProcess::SetActive(bool value) {
  // exchange returns the former value, so a call that changes nothing posts nothing.
  if (FActive.exchange(value) == value) return;
  if (const auto controller = gInterfaceController.Get()) {
    PostTo(controller->MainHandle(), WM_UPDATE_SFOLDER_STATUS, 0);
  }
}

void TSyncProcess::Start(WindowHandle sHandle) {
  try {
    if (CheckExit(false)) return;
    std::lock_guard lock(cs);
    // Several Starts during one run collapse into one request, and the handle of the latest one
    // wins.
    if (Active()) {
      FStartAgain = true;
      FStartHandle = sHandle;
      return;
    }
    // The constructor sets Active while cs is still held, so the next Start takes the branch above
    // instead of making a second thread.
    auto* thread =
        new TSyncProcessThread(std::static_pointer_cast<TSyncProcess>(shared_from_this()), sHandle);
    thread->Start();
  } catch (...) {
    LogCurrentException("TSyncProcess.Start");
  }
}

void TSyncProcess::Finish() {
  try {
    // Ready rows go first, so that the scheduler does not pick them while the active tasks are
    // being stopped.
    StopReadyAndFailedRows();
    if (!Active()) return;
    SyncProcessHost()->StopActiveTasks();
    // A plain wait: at the program's end the abortable one would not wait at all.
    const auto start = Clock().SteadyNow();
    // Whole seconds are compared: 10.9 s counts as 10 and still passes, so the loop gives up at
    // about 11 s, plus at most one sleep.
    while (Active() &&
           std::chrono::duration_cast<std::chrono::seconds>(Clock().SteadyNow() - start).count() <=
               kFinishWaitSeconds) {
      Clock().Sleep(std::chrono::milliseconds(500));
    }
  } catch (...) {
    LogCurrentException("TSyncProcess.Finish");
  }
}

TSyncProcessThread::TSyncProcessThread(std::shared_ptr<TSyncProcess> process,
                                       WindowHandle sourceHandle)
    : process_(std::move(process)), sourceHandle_(sourceHandle) {
  SetFreeOnTerminate(true);
  TSyncProcess& p = *process_;
  p.SetActive(true);
  p.NeedSpace = 0;
  p.USegmentsInLoad = 0;
  p.DSegmentsInLoad = 0;
  p.busyJobs = 0;
  p.busyDJobs = 0;
  p.busyUJobs = 0;
  p.DLoadSize = 0;
  p.ULoadSize = 0;
  p.DAvgSpeed = 0;
  p.UAvgSpeed = 0;
  p.DStartTime = Now();
  p.UStartTime = Now();
}

TSyncProcessThread::~TSyncProcessThread() {
  try {
    Post(WM_ANIMATE_TRAY_ICON, 1);
    {
      // Active and FStartAgain change under one lock, so a Start comes either before, leaving its
      // request, or after, finding the new state.
      std::lock_guard lock(process_->cs);
      process_->SetActive(false);
      if (std::exchange(process_->FStartAgain, false) && !CheckExit(false)) {
        (new TSyncProcessThread(process_, process_->FStartHandle))->Start();
      }
    }
    Post(WM_ENABLE_ACTIVE_STATUS_TIMER, 0);
  } catch (...) {
    LogCurrentException("TSyncProcessThread.Destroy");
  }
}

void TSyncProcessThread::Post(std::uint32_t msg, WParam wParam) {
  PostTo(sourceHandle_, msg, wParam);
}

int TSyncProcessThread::JobsRunning() const {
  return process_->busyDJobs.load() + process_->busyUJobs.load();
}

TOwnedRef<TDownloadTask> TSyncProcessThread::GetNextListItem(TSyncTaskAction direction) {
  try {
    {
      // Starts from now on may concern rows this pick does not see.
      std::lock_guard lock(process_->cs);
      // Cleared before the query: a Start in between sets it again and costs at most an extra run,
      // while clearing afterwards would lose that request.
      process_->FStartAgain = false;
    }
    TDTPSet params{TDownloadTaskParam::dtpStatus};
    // staNone adds no action filter, so rows of either direction match.
    if (direction != TSyncTaskAction::staNone) params.Include(TDownloadTaskParam::dtpAction);
    auto rows = GlobalDB()->GetDTasksEx(0, params, 0, {TDownloadTaskStatus::dtsReady}, false,
                                        direction, 1, false);
    if (!rows || rows->Count() == 0) return {};
    TDownloadTask* task = rows->GetItems(0);
    // The row belongs to rows, which goes at return; the added reference is the one TOwnedRef
    // gives back.
    task->AddRef();
    return TOwnedRef<TDownloadTask>(task);
  } catch (...) {
    LogCurrentException("TSyncProcessThread.GetNextListItem");
    return {};
  }
}

// One direction: the next ready task or none. Either direction: picks until
// a task is ready or no job runs any more.
TOwnedRef<TDownloadTask> TSyncProcessThread::Pick(TSyncTaskAction direction, bool& pickedNone) {
  TOwnedRef<TDownloadTask> task = GetNextListItem(direction);
  if (direction != TSyncTaskAction::staNone) {
    pickedNone = !task;
    if (!task) process_->WaitForJobEnd(500);
    return task;
  }
  while (!task && JobsRunning() > 0) {
    process_->WaitForJobEnd(500);
    task = GetNextListItem(direction);
  }
  pickedNone = false;
  return task;
}

void TSyncProcessThread::Execute() {
  Post(WM_ANIMATE_TRAY_ICON, 0);
  Post(WM_ENABLE_ACTIVE_STATUS_TIMER, 0);
  try {
    const auto host = SyncProcessHost();
    TSyncProcess& p = *process_;
    bool refused = false;
    bool found = false;
    do {
      // A refused task stays ready and could be picked again at once; the pause keeps the loop
      // from spinning.
      if (std::exchange(refused, false)) TMyProc::MySleep(500);
      const bool planned = UploadOptMan().Enabled.load() && DownloadOptMan().Enabled.load();
      const int downloads = planned ? kPlannedDownloadJobs : UserOptions().Download.JobsCount;
      const int uploads = planned ? kPlannedUploadJobs : UserOptions().Upload.JobsCount;
      while (p.busyDJobs.load() >= downloads && p.busyUJobs.load() >= uploads) {
        p.WaitForJobEnd(1000);
      }
      // With limits 48 and 60, 48 downloads and 10 uploads running give staUpload; 10 and 10 give
      // staNone, either direction.
      const TSyncTaskAction direction = p.busyDJobs.load() >= downloads ? TSyncTaskAction::staUpload
                                        : p.busyUJobs.load() >= uploads
                                            ? TSyncTaskAction::staDownload
                                            : TSyncTaskAction::staNone;
      WaitWhilePaused(false);
      bool pickedNone = false;
      TOwnedRef<TDownloadTask> task = Pick(direction, pickedNone);
      found = task != nullptr;
      // In a do-while, continue goes to the condition: found is false here, so another round needs
      // a running job.
      if (pickedNone) continue;
      if (!task) break;
      host->LockActiveTasks();
      try {
        if (Desktop().stopProcess.load()) {
          task.reset();
          host->UnlockActiveTasks();
          break;
        }
        // As a row's own action staNone means no direction, unlike its use as a filter in the
        // pick.
        if (task->Action == TSyncTaskAction::staNone) {
          host->SetLoaded(*task, TProcessType::ptSync, sourceHandle_);
        } else if (!task->isFile) {
          host->CreateDir(*task, TProcessType::ptSync);
        } else if (!IsPausedFlag()) {
          // The task stays ready while the application is paused.
          refused = !host->StartLoad(*task, TProcessType::ptSync, sourceHandle_);
        }
      } catch (...) {
        host->UnlockActiveTasks();
        throw;
      }
      task.reset();
      host->UnlockActiveTasks();
    } while (found || JobsRunning() > 0);
    host->ShowSummary();
  } catch (...) {
    LogCurrentException("TSyncProcessThread.Execute");
  }
}

}  // namespace vexil
