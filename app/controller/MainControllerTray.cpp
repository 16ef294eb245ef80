// The main controller's tray menu: what the menu shows each time it opens,
// the press on the tray icon and the pause command.
#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "serverapi/Account.h"
#include "serverapi/ConnectionGate.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

bool SignedInAnd(bool (*accountRule)(const TAccount&)) {
  const TAccount* account = gAccount.Get();
  return Desktop().loggedIn() && account != nullptr && accountRule(*account);
}

// The activity items stay hidden; they only keep the captions of the lines
// the main window shows (the error line: while there are errors).
void CopyActivityCaptions(IMainForm& form, TSync& sync) {
  if (form.GetUploadStatusVisible()) form.SetUploadStatusMenuText(form.GetUploadStatusText());
  if (form.GetDownloadStatusVisible()) {
    form.SetDownloadStatusMenuText(form.GetDownloadStatusText());
  }
  if (form.GetOtherStatusVisible()) form.SetOtherStatusMenuText(form.GetOtherStatusText());
  if (sync.ActiveTasks.Error.Count() > 0) form.SetErrorStatusMenuText(form.GetErrorStatusText());
}

void HideActivityItems(IMainForm& form) {
  form.SetUploadStatusMenuVisible(false);
  form.SetDownloadStatusMenuVisible(false);
  form.SetErrorStatusMenuVisible(false);
  form.SetOtherStatusMenuVisible(false);
  form.SetStatusMenuVisible(false);
}

// Items that only the tray window offers.
void HideTrayWindowItems(IMainForm& form) {
  form.SetOpenFolderMenuVisible(false);
  form.SetLaunchCorvaneMenuVisible(false);
  form.SetLastUpdatedFilesMenuVisible(false);
  form.ShowViewHistoryMenuItem(false);
}

}  // namespace

void TMainController::SetTrayPopupProps(int /*AStatusCount*/, const std::string& /*AStatusText*/,
                                        bool /*AStatusVisible*/, bool AToShow) {
  try {
    trayClick = true;
    IMainForm& form = Form();
    const TDesktop& desktop = Desktop();
    HideActivityItems(form);
    form.ShowPauseMenuItem(false);
    form.SetPremiumFeaturesMenuVisible(false);
    TSync* sync = gSync.Get();
    const bool busy = desktop.InProcess && form.GetProcessingStatusVisible();
    if (!busy && sync != nullptr && sync->List.Count() > 0) CopyActivityCaptions(form, *sync);
    HideTrayWindowItems(form);
    form.ShowFreeSpaceMenuItem(AToShow);
    form.SetFreeSpaceMenuEnabled(false);
    form.UpdateFreeSpaceMenuCaption();
    if (SignedInAnd([](const TAccount& a) { return !a.premium; })) {
      form.SetPremiumFeaturesMenuVisible(true);
    }
    if (desktop.Linked()) {
      form.ShowPauseMenuItem(true);
      form.SetPauseMenuEnabled(!desktop.lockResume);
    }
    form.ShowVerifyMenuItem(SignedInAnd([](const TAccount& a) { return !a.Verified; }));
  } catch (...) {
    LogAt("TMainController.SetTrayPopupProps");
  }
}

// A press while the tray window is open only closes it.
void TMainController::OnTrayPopup() {
  try {
    const auto tray = GetTrayIcon();
    if (!tray || tray->CloseTrayWindow()) return;
    int count = 0;
    std::string text;
    bool visible = true;
    bool toShow = false;
    CalcProcessingStatus(count, text, visible, toShow);
    if (count > 1) text = TranslatedText("SyncTranslation", "SyncFolder");
    tray->ShowTrayWindow(text, false);
  } catch (...) {
    LogAt("TMainController.OnTrayPopup");
  }
}

void TMainController::OnPauseMenuClick() {
  try {
    if (CheckExit(false)) return;
    IMainForm& form = Form();
    const bool paused = !form.GetPauseMenuChecked();
    form.SetPauseMenuChecked(paused);
    SetPausedFlag(paused);
    BringRecycleToFront();
  } catch (...) {
    LogAt("TMainController.OnPauseMenuClick");
  }
}

}  // namespace vexil
