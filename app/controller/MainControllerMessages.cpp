/*
 * Turns the raw parameters of the main window's messages into typed calls, on the controller's own
 * operations or on the functions that show notices and hints. Handlers that go through Guarded log
 * a failure and return normally, while the plain forwarders let an exception from the called
 * operation pass to their caller. Hints take two routes: a record passed with the message is shown
 * directly, the default one once per user, while queued hints wait in the hint manager until a
 * message finds the tray menu closed.
 */
#include "app/controller/MainController.h"
#include "app/notify/HintManager.h"
#include "app/update/ProcessingController.h"
#include "foundation/AppRegistry.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/MyProcNotifications.h"
#include "model/SyncFolderRow.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

// The registry flag that says the default link notice was shown to the user.
constexpr const char* kDefaultHintShownFlag = "1D61855D-DA22-41A2-BB3D-AC5851E5C64D";

// Runs a handler's work; its failures are logged under the handler's name.
template <class F>
void Guarded(const char* context, F&& work) {
  try {
    work();
  } catch (...) {
    // Without a log object the failure is dropped, so a handler can still run while the globals
    // are being set up or taken down.
    if (gLog.Get()) LogCaught(context);
  }
}

}  // namespace

void TMainController::OnSetProcessingStatusMessage(LParam AInProcess, WParam AStatus) {
  Processing(AInProcess != 0, static_cast<TProcessingFormStatus>(AStatus));
}

void TMainController::OnShowBalloonHintMessage(const std::string& AText, THintTypeEx AKind) {
  Guarded("TfMain.WMShowBallonHint", [&] { TMyProc::ShowBalloonHint(AText, AKind, false); });
}

void TMainController::OnAnimateTrayIconMessage(std::uint8_t AValue) {
  // The value is inverted: 0 passes true to StartAnimate and 1 passes false. Larger values are
  // ignored.
  if (AValue <= 1) StartAnimate(AValue == 0);
}

void TMainController::OnShowSFolderStatusMessage(bool ALinked) {
  ShowSFolderStatus(ALinked);
}

void TMainController::OnFillSpaceBarMessage() {
  FillSpaceBar(true);
}

void TMainController::OnShowAccountStatusMessage(std::uint8_t AValue) {
  Guarded("TMainController.OnShowAccountStatusMessage", [&] {
    // Here too 0 means yes: 0 sets the logged-in state, 1 clears it, and anything else changes
    // nothing.
    if (AValue <= 1) Desktop().SetLoggedIn(AValue == 0);
  });
}

void TMainController::OnSuggestUpdateMessage() {
  SuggestUpdate();
}

void TMainController::OnOpenProcessingFormMessage(WParam AStatus, LParam AShowProgress) {
  OpenProcessingForm(AStatus, AShowProgress);
}

void TMainController::OpenProcessingForm(WParam AStatus, LParam AShowProgress) {
  Guarded("TMainController.OnOpenProcessingFormMessage", [&] {
    // The namespace is spelled out because inside this method the plain name finds the method
    // itself and hides the free function.
    vexil::OpenProcessingForm(static_cast<TProcessingFormStatus>(AStatus), AShowProgress != 0);
  });
}

void TMainController::OnSetMoveProgressMessage(WParam ADone, LParam ATotal) {
  // Both numbers are narrowed to int, so senders must keep them within its range.
  SetMoveProgress(static_cast<int>(ADone), static_cast<int>(ATotal));
}

void TMainController::OnSetAnalyzeProgressMessage(WParam AStatus, LParam AProgress) {
  SetAnalyzeProgress(static_cast<TAnalyzeFolderStatus>(AStatus), static_cast<int>(AProgress));
}

void TMainController::OnSyncFolderMissingMessage(std::int64_t AId) {
  SFolderMissing(AId);
}

void TMainController::OnUpdateAnalysisStatusMessage(std::int64_t AId) {
  UpdateAnalysisStatus(AId);
}

void TMainController::OnUpdateSFolderStatusMessage() {
  SetNeedUpdateSFolderStatus();
}

void TMainController::OnShowTasksFormMessage(WParam AAction) {
  Guarded("TMainController.OnShowTasksFormMessage", [&] { ShowTasksForm(AAction); });
}

void TMainController::OnShowMessUploadMessage() {
  Guarded("TMainController.OnShowMessUploadMessage",
          [] { TMyProc::NotEnoughtAccountSpaceQMess(Account().premium.load()); });
}

void TMainController::OnShowMessDownloadMessage() {
  Guarded("TMainController.OnShowMessDownloadMessage", [] { TMyProc::NotEnoughtDiskSpaceQMess(); });
}

// The default notice is shown once per user; a notification every time, with
// the notification window's click handler (which does nothing).
void TMainController::OnShowHintMessage(const RHintMess* AHint) {
  Guarded("TfMain.ShowHintWindow", [&] {
    // ShowHintWindow is a replaceable function that may be unset; then, as with a null record,
    // nothing is shown and the once-per-user flag is not touched.
    if (AHint == nullptr || !ShowHintWindow) return;
    if (AHint->HintType == THintType::htNotification) {
      ShowHintWindow(*AHint, true);
      return;
    }
    const auto registry = Desktop().Registry;
    // Without a registry the notice is not shown at all, since there would be nowhere to remember
    // that it was.
    if (!registry || registry->GetBoolFlag(kDefaultHintShownFlag, "")) return;
    ShowHintWindow(*AHint, false);
    // The flag is set only after the window call returns. If that call throws, the flag stays
    // clear and the notice gets another chance with the next message.
    registry->SetBoolFlag(kDefaultHintShownFlag, true, "");
  });
}

// A tray menu that is open keeps the queue waiting for the next message.
void TMainController::OnShowHintExMessage() {
  Guarded("TMainController.OnShowHintExMessage", [&] {
    if (const auto tray = GetTrayIcon(); tray && tray->GetMenuVisible()) return;
    // If the manager is missing or of another type, the cast gives null and the message has no
    // effect.
    const auto manager = std::dynamic_pointer_cast<THintManager>(HintManager());
    if (manager && manager->HasNextList() && OpenHintWindow) OpenHintWindow();
  });
}

// Leaving the program closes the tray window, as any loss of focus does.
void TMainController::OnActivateAppMessage(bool AActivate) {
  Guarded("TMainController.OnActivateAppMessage", [&] {
    // This runs both when the program gains the focus and when it loses it, as does the taskbar
    // update at the end; only closing the tray window depends on the direction.
    BringRecycleToFront();
    if (!AActivate) {
      if (const auto tray = GetTrayIcon()) tray->CloseTrayWindow();
    }
    ManageFormOnTaskBar();
  });
}

}  // namespace vexil
