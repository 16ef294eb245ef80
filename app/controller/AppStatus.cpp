// The application's status as the main window, the tray icon and the tray
// window show it: long operations, the tray window's status line, the busy
// animation and the summary of the activity lines.
#include <algorithm>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "foundation/Desktop.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

constexpr std::uint8_t kTrayIconDefault = 101;

// "N files ..., H:MM:SS" of the transfers that run, by direction.
std::string TransfersText(const TStatuses& statuses, int uploads, int downloads) {
  using TMyProc::MilliSecondsToText;
  // A single running direction shows its own count and time. Otherwise the counts are added and
  // the longer time is taken, as the directions run side by side: 2 uploads with 60000 ms left and
  // 3 downloads with 90000 ms give 5 files and the text of 90000 ms.
  if (downloads > 0 && uploads == 0) {
    return Trimmed(Format(TranslatedText("SyncTranslation", "downloadingCount_"), {downloads})) +
           ", " + MilliSecondsToText(statuses.downloadLeftTime);
  }
  if (uploads > 0 && downloads == 0) {
    return Format(TranslatedText("SyncTranslation", "uploadingCount_"), {uploads}) + ", " +
           MilliSecondsToText(statuses.uploadLeftTime);
  }
  return Format(TranslatedText("ProcessingStatus", "FilesSyncing"), {uploads + downloads}) + ", " +
         MilliSecondsToText(std::max(statuses.uploadLeftTime, statuses.downloadLeftTime));
}

}  // namespace

void TMainController::Processing(bool AInProcess, TProcessingFormStatus AStatus) {
  using P = TProcessingFormStatus;
  try {
    TDesktop& desktop = Desktop();
    // Stored first because StartAnimate reads ProcessingFormStatus and CalcProcessingStatus reads
    // InProcess from the desktop.
    desktop.ProcessingFormStatus = AStatus;
    desktop.InProcess = AInProcess;
    IMainForm& form = Form();
    const auto tray = GetTrayIcon();
    const TApplicationStatus appStatus = desktop.AppStatus();
    // A status other than normal takes precedence over a running operation: its text replaces the
    // operation's, the animation stops, and the return skips the unlink and folder-panel changes
    // below.
    if (appStatus != TApplicationStatus::asNormal) {
      const std::string text = TMyProc::GetStatusText(appStatus);
      form.SetProcessingStatusCaption(text);
      form.SetProcessingStatusVisible(true);
      StartAnimate(false);
      if (tray) {
        tray->ChangeTrayIcon(kTrayIconDefault);
        tray->SetHint(text);
      }
      if (appStatus == TApplicationStatus::asDowntime) {
        TMyProc::ShowBalloonHint(desktop.DowntimeMessage, htError, false);
      }
      return;
    }
    if (AInProcess) {
      const std::string text = TMyProc::GetStatusText(AStatus);
      form.SetProcessingStatusCaption(text);
      form.SetProcessingStatusVisible(true);
      if (tray) tray->SetHint(text);
      if (AStatus == P::pfsUnlinkAccount) {
        form.SetUnlinkVisible(false);
        form.AnimateUnlink();
      } else if (AStatus == P::pfsMoveSFolder) {
        form.SetChangeButtonVisible(false);
        form.AnimateMoveSFolder();
      } else if (AStatus == P::pfsFinishProcess) {
        HideStatuses();
      }
    } else {
      // The caption is emptied as well as hidden, since SetTrayStatusText prefers a non-empty
      // caption to the folder status.
      form.SetProcessingStatusCaption("");
      form.SetProcessingStatusVisible(false);
      UpdateSFolderStatus(0);
    }
    StartAnimate(AInProcess);
    form.EnableUnlink(!AInProcess);
    form.ShowFolderStatusPanel(!AInProcess);
    if (AInProcess || desktop.GetPaused()) form.SetAnalyzeProgressVisible(false);
    // Comes last so that it reads the caption set above.
    SetTrayStatusText();
  } catch (...) {
    LogAt("TMainController.Processing");
  }
}

void TMainController::SetTrayStatusText() {
  try {
    IMainForm& form = Form();
    TTrayWinStatus status;
    status.Text = form.GetProcessingStatusText();
    if (status.Text.empty()) status.Text = form.GetFolderStatusRecord();
    const TStatuses& rec = StatusesRec;
    // The first case that holds wins: paused, then transfers with time left, then errors. Pausing
    // changes the icon and keeps the text chosen above; without a match the icon stays as the new
    // record had it.
    if (Desktop().GetPaused()) {
      status.Icon = TTrayWinStatusIcon::siPaused;
    } else if (rec.uploadLeftTime + rec.downloadLeftTime > 0 &&
               (!rec.uploadStatusText.empty() || !rec.downloadStatusText.empty())) {
      const TActiveTasks& active = Sync().ActiveTasks;
      status.Icon = TTrayWinStatusIcon::siProcess;
      status.Text = TransfersText(rec, active.UCount, active.DCount);
    } else if (!rec.errorStatusTExt.empty()) {
      status.Icon = TTrayWinStatusIcon::siError;
      status.Text = rec.errorStatusTExt;
    }
    TTrayWinStatus& shown = StatusesRec.TrayWinStatus;
    // An unchanged status ends here, so repeated calls from the activity lines do not post a
    // message each time.
    if (status.Text == shown.Text && status.Icon == shown.Icon) return;
    // Stored before posting, as the message itself carries just zeros and no text.
    shown = status;
    const auto tray = GetTrayIcon();
    const WindowHandle trayWindow = tray ? tray->TrayWindowHandle() : 0;
    if (trayWindow != 0)
      InterfaceController()->PostMessage(trayWindow, WM_UPDATE_SFOLDER_STATUS, 0, 0);
  } catch (...) {
    LogAt("TMainController.SetTrayStatusText");
  }
}

void TMainController::CalcProcessingStatus(int& AStatusCount, std::string& AStatusText,
                                           bool& AStatusVisible, bool& AToShow) {
  // These defaults keep the outputs defined if a later call throws; AToShow has none, so it holds
  // the caller's value until a branch below sets it.
  AStatusVisible = true;
  AStatusText.clear();
  AStatusCount = 0;
  try {
    IMainForm& form = Form();
    if (Desktop().InProcess && form.GetProcessingStatusVisible()) {
      AStatusText = form.GetProcessingStatusText();
      AToShow = false;
      return;
    }
    TSync* sync = gSync.Get();
    // Without a sync object, or with an empty list, no line is counted and the folder's status is
    // the text.
    if (sync == nullptr || sync->List.Count() == 0) {
      AStatusText = form.GetFolderStatusRecord();
      AToShow = false;
      return;
    }
    AToShow = true;
    // The last line that counts gives the text.
    const auto count = [&](bool counts, const std::string& caption) {
      if (!counts) return;
      ++AStatusCount;
      AStatusVisible = false;
      AStatusText = caption;
    };
    // With the upload line and the other line visible, the count is 2 and the text is the other
    // line's.
    count(form.GetUploadStatusVisible(), form.GetUploadStatusText());
    count(form.GetDownloadStatusVisible(), form.GetDownloadStatusText());
    // Errors count by the task list and not by the label's visibility, unlike the other three.
    count(sync->ActiveTasks.Error.Count() > 0, form.GetErrorStatusText());
    count(form.GetOtherStatusVisible(), form.GetOtherStatusText());
    if (AStatusCount == 0) AStatusText = form.GetFolderStatusRecord();
  } catch (...) {
    LogAt("TMainController.CalcProcessingStatus");
  }
}

void TMainController::StartAnimate(bool animate) {
  try {
    const bool checkingConnection =
        Desktop().ProcessingFormStatus == TProcessingFormStatus::pfsCheckConnect;
    // During a connection check the tray icon is told not to animate, while the window still
    // follows the flag.
    if (const auto tray = GetTrayIcon()) tray->StartAnimate(animate && !checkingConnection);
    Form().AnimateForm(animate);
  } catch (...) {
    LogAt("TMainController.StartAnimate");
  }
}

void TMainController::HideStatuses() {
  try {
    IMainForm& form = Form();
    // Only the labels are hidden; StatusesRec keeps its texts, so a later ShowLines can bring the
    // lines back.
    if (form.GetErrorStatusVisible()) form.SetErrorStatusVisible(false);
    if (form.GetOtherStatusVisible()) form.SetOtherStatusVisible(false);
    if (form.GetDownloadStatusVisible()) form.SetDownloadStatusVisible(false);
    if (form.GetUploadStatusVisible()) form.SetUploadStatusVisible(false);
  } catch (...) {
    LogAt("TMainController.HideStatuses");
  }
}

void TMainController::OnInetStateChangedMessage(bool AConnected) {
  try {
    // Turns the connection flag into the application status, which Processing reads to choose
    // between the status text and the running operation.
    Desktop().SetAppStatus(AConnected ? TApplicationStatus::asNormal
                                      : TApplicationStatus::asNotConnected);
  } catch (...) {
    LogAt("TMainController.OnInetStateChangedMessage");
  }
}

}  // namespace vexil
