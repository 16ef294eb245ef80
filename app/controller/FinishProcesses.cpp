/*
 * Brings synchronization and transfers to rest before an exit or unlink. The steps build on each
 * other: the transfer process is finished first, then the active lists get time to empty, and only
 * then is the parts folder removed. An exception in Execute skips the steps after it, except one
 * from waking the history thread, which is caught on the spot.
 */
#include "app/controller/FinishProcesses.h"

#include <filesystem>
#include <memory>

#include "app/controller/DesktopOperations.h"
#include "app/controller/MainController.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/ShellIcon.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "platform/Clock.h"
#include "transfer/SyncProcess.h"

namespace vexil {
namespace {

constexpr auto kBeforeStart = std::chrono::milliseconds(200);
constexpr const char* kContext = "TFinishProcessesThread.Execute";

}  // namespace

TFinishProcessesThread::TFinishProcessesThread() {
  gThreadCount.FinishProcesses.fetch_add(1);
}

TFinishProcessesThread::~TFinishProcessesThread() {
  gThreadCount.FinishProcesses.fetch_sub(1);
}

void TFinishProcessesThread::Execute() {
  try {
    Bus().PostMessage(sourceHandle, WM_PROCESSING_STATUS,
                      static_cast<WParam>(TProcessingFormStatus::pfsFinishProcess), 1);
    if (TDesktop* desktop = gDesktop.Get(); desktop && desktop->Linked()) {
      if (const auto holder = desktop->ShellIcon.Get(); holder && holder->ShareMem) {
        holder->ShareMem->SetActive(false);
      }
    }
    WakeHistoryCheck();
    if (TSync* sync = gSync.Get()) {
      // Held here, so the process outlives the controller if that goes first.
      if (const std::shared_ptr<TSyncProcess> process = sync->Process) process->Finish();
    }
    WaitForActiveTransfers();
    RemovePartsDir();
  } catch (...) {
    LogCaught(kContext);
  }
}

// The history thread polls the stop flag while it waits; woken, it sees it
// at once and ends.
void TFinishProcessesThread::WakeHistoryCheck() {
  try {
    TSync* sync = gSync.Get();
    if (sync == nullptr) return;
    const std::shared_ptr<TCheckSiteHistorySlot> slot = sync->CheckSiteHistoryThread;
    // The local slot pointer keeps this mutex alive even if the controller goes meanwhile, and
    // `exists` is read under it.
    const std::lock_guard guard(slot->lock);
    if (slot->exists) slot->resumed.notify_all();
  } catch (...) {
    LogCaught("TFinishProcessesThread.Execute (1)");
  }
}

void TFinishProcessesThread::WaitForActiveTransfers() {
  TSync* sync = gSync.Get();
  if (sync == nullptr) return;
  TActiveTasks& active = sync->ActiveTasks;
  IClock& clock = Clock();
  const auto noted = clock.SteadyNow();
  // Both lists must be empty at the same look. With sleeps of exactly 100 ms, 3000 ms is not yet
  // over the bound, so the wait is given up after the 31st sleep, at 3100 ms.
  while (active.UActive.Count() != 0 || active.DActive.Count() != 0) {
    clock.Sleep(kActivePoll);
    if (clock.SteadyNow() - noted > kActiveBound) {
      Log().AddText(Format("Force exit: UActive.Count = %d; DActive.Count = %d",
                           {active.UActive.Count(), active.DActive.Count()}),
                    kContext);
      return;
    }
  }
}

void TFinishProcessesThread::RemovePartsDir() {
  const TDesktop* desktop = gDesktop.Get();
  if (desktop == nullptr || desktop->Path.partsDir.empty()) return;
  // With the error code, a failed look counts as no folder and does not throw. RemoveTreeInside
  // then refuses a parts folder that lies outside the user's folder.
  std::error_code failed;
  if (std::filesystem::exists(desktop->Path.partsDir, failed)) {
    RemoveTreeInside(desktop->Path.partsDir, desktop->Path.userDir);
  }
}

bool FinishProcesses(bool FToExit, bool FToUpdate, bool FWaitFor, WindowHandle FSourceHandle,
                     std::function<void(TThread&)> FOnTerminate) {
  try {
    if (MainControllerExists()) MainController().SessionEnd();
    Clock().Sleep(kBeforeStart);
    auto thread = std::make_unique<TFinishProcessesThread>();
    // Exactly one side owns the thread: itself when nobody waits, otherwise the unique_ptr, which
    // deletes it after WaitFor.
    thread->SetFreeOnTerminate(!FWaitFor);
    thread->toExit = FToExit;
    thread->toUpdate = FToUpdate;
    thread->sourceHandle = FSourceHandle;
    thread->OnTerminate = std::move(FOnTerminate);
    if (!FWaitFor) {
      // Released before Start, because a self-freeing thread may already be gone when Start
      // returns.
      thread.release()->Start();
      return true;
    }
    thread->Start();
    thread->WaitFor();
    return true;
  } catch (...) {
    LogCaught("TDesktop.FinishProcesses");
    return false;
  }
}

}  // namespace vexil
