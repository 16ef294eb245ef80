// The main controller's commands that open the program's own windows: the
// sync history, the online recycle bin, the log viewer, the thread
// statistics, and the recent-file entries of the tray menu.
#include <memory>
#include <string>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "app/controller/RecentFiles.h"
#include "app/controller/SecondaryWindows.h"
#include "database/SyncListLookups.h"
#include "model/SyncController.h"
#include "sync/SyncHistory.h"

namespace vexil {
namespace {

std::shared_ptr<ISecondaryWindow> NewWindow(const char* name) {
  return InterfaceController()->CreateFormInstance<ISecondaryWindow>(name);
}

}  // namespace

// Turns a history record from the menu into a sync item, or into an empty reference when the
// record is null or no longer listed.
TOwnedRef<TSyncTask> RecentFileItem(const TSyncHistoryTask* ARecord) {
  if (ARecord == nullptr) return {};
  TSyncHistoryList& recent = SyncHistory()->LastUpdates;
  // Held until the lookup has returned, because the record's name and directory are read for it.
  const TListLock<TSyncHistoryList> reading(recent, TLockType::ltLockForRead, "LastUpdates");
  // The menu may still hold a record that has left the list, so membership is checked before any
  // of its fields is read.
  if (recent.IndexOfTask(ARecord) < 0) return {};
  return GetSTask(Sync().List, ARecord->name, ARecord->directory, true, TSyncAnalysisType::satBoth,
                  true);
}

// The history window is one for the run, made on first use.
void TMainController::OnHistoryClick() {
  if (CheckExit(false)) return;
  const auto history = InterfaceController()->GetFormInstance<ISecondaryWindow>(kSyncHistoryForm);
  if (!history) return;
  history->Show();
  history->BringToFront(true);
}

void TMainController::OnOpenRecycleClick() {
  if (CheckExit(false)) return;
  // The controller keeps only a weak reference, so it does not prolong the window's life. While
  // the window lives the same one is shown again; once it is gone a new one is made and
  // remembered.
  auto recycle = FRecycle.lock();
  if (!recycle) {
    recycle = NewWindow(kRecycleWindow);
    FRecycle = recycle;
  }
  if (recycle) recycle->Show();
}

// Does nothing when no recycle window is open; unlike OnOpenRecycleClick it does not make one.
void TMainController::BringRecycleToFront() {
  if (const auto recycle = FRecycle.lock()) recycle->BringToFront(false);
}

void TMainController::OnViewLogClick() {
  if (CheckExit(false)) return;
  // Nothing is remembered here, so each call asks for another viewer, in contrast to the history
  // and recycle windows.
  if (const auto viewer = NewWindow(kViewLogForm)) viewer->Show();
}

void TMainController::OnOpenViewLog() {
  OnViewLogClick();
}

void TMainController::OnOpenThreadsStats() {
  if (CheckExit(false)) return;
  if (const auto statistics = NewWindow(kThreadStatForm)) statistics->Show();
}

void TMainController::OnLastUpdateOpenMenuClick(const TSyncHistoryTask* ARecord) {
  try {
    // The record is passed on unchecked, since BrowseSyncTaskFolder itself tests for null and for
    // a record no longer listed.
    if (!CheckExit(false)) BrowseSyncTaskFolder(ARecord);
  } catch (...) {
    LogAt("TMainController.OnLastUpdateOpenMenuClick");
  }
}

void TMainController::OnLastUpdateShareMenuClick(const TSyncHistoryTask* ARecord) {
  try {
    if (CheckExit(false)) return;
    // An empty result opens nothing. Otherwise the reference is handed on to the share window.
    if (TOwnedRef<TSyncTask> item = RecentFileItem(ARecord)) ShowFileShareForm(std::move(item));
  } catch (...) {
    LogAt("TMainController.OnLastUpdateShareMenuClick");
  }
}

}  // namespace vexil
