/*
 * Repeats the site history check for a signed-in program that has sync folders and is not paused.
 * A tick switches the timer off, starts the check and restarts failed transfers when that is due.
 * The check's finish callback switches the timer on again, so the wait counts from the end of a
 * check.
 */
#include "app/controller/MainController.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/UserOptions.h"
#include "model/SyncController.h"
#include "sync/SyncControllerWork.h"

namespace vexil {

void TMainController::OnCheckSiteHistoryTimer() {
  try {
    TDesktop* desktop = gDesktop.Get();
    TSync* sync = gSync.Get();
    if (desktop == nullptr || desktop->stopProcess || !desktop->FLoggedIn) return;
    if (sync == nullptr || sync->List.Count() == 0 || desktop->GetPaused()) return;
    Form().SetSiteHistoryTimerEnabled(false);
    CheckSiteHistory(Handle(), [this] { OnCheckSiteHistoryFinished(); });
    if (RestartDue(sync->ActiveTasks)) RestartErrors(sync->ActiveTasks);
  } catch (...) {
    LogCaught("TMainController.OnCheckSiteHistoryTimer");
  }
}

void TMainController::OnCheckSiteHistoryFinished() {
  try {
    IMainForm& form = Form();
    // Read anew after each check, so a changed option takes effect without a restart; a value of
    // 30 gives an interval of 30000.
    form.SetSiteHistoryTimerInterval(UserOptions().Sync.RepeatAnalyze * 1000);
    form.SetSiteHistoryTimerEnabled(true);
  } catch (...) {
    LogCaught("TMainController.OnCheckSiteHistoryFinished");
  }
}

}  // namespace vexil
