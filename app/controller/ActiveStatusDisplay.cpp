// The main controller's activity lines: the refresh cycle of the
// active-status and speed threads, their results, and the average speed.
#include <cmath>
#include <cstdint>

#include "app/controller/ActiveStatuses.h"
#include "app/controller/MainController.h"
#include "app/controller/SpeedStatuses.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "sync/TrayIcon.h"
#include "transfer/SyncProcess.h"

namespace vexil {
namespace {

std::shared_ptr<TSyncProcess> SyncProcess() {
  TSync* sync = gSync.Get();
  return sync ? sync->Process : nullptr;
}

bool SyncProcessActive() {
  const auto process = SyncProcess();
  return process && process->Active();
}

// One activity line: its texts in the record and its label's operations.
struct TStatusLine {
  std::string TStatuses::*text;
  std::string TStatuses::*speedText;  // nil for a line without speed
  std::int64_t TStatuses::*leftTime;
  void (IMainForm::*setCaption)(const std::string&, const std::string&);
  void (IMainForm::*setVisible)(bool);
};

constexpr TStatusLine kLines[] = {
    {&TStatuses::otherStatusText, nullptr, nullptr, &IMainForm::SetOtherStatusCaption,
     &IMainForm::SetOtherStatusVisible},
    {&TStatuses::uploadStatusText, &TStatuses::uploadSpeedText, &TStatuses::uploadLeftTime,
     &IMainForm::SetUploadStatusCaption, &IMainForm::SetUploadStatusVisible},
    {&TStatuses::downloadStatusText, &TStatuses::downloadSpeedText, &TStatuses::downloadLeftTime,
     &IMainForm::SetDownloadStatusCaption, &IMainForm::SetDownloadStatusVisible},
    {&TStatuses::errorStatusTExt, nullptr, nullptr, &IMainForm::SetErrorStatusCaption,
     &IMainForm::SetErrorStatusVisible},
};

// Shows each line whose text is set; true when one is visible.
bool ShowLines(TStatuses& rec, IMainForm& form) {
  bool anyVisible = false;
  for (const TStatusLine& line : kLines) {
    const std::string& text = rec.*line.text;
    if (line.speedText != nullptr && text.empty()) {
      (rec.*line.speedText).clear();
      rec.*line.leftTime = 0;
    }
    if (!text.empty()) {
      (form.*line.setCaption)(text, line.speedText ? rec.*line.speedText : std::string());
    }
    (form.*line.setVisible)(!text.empty());
    anyVisible = anyVisible || !text.empty();
  }
  return anyVisible;
}

// The speed suffix of a pass; "error" keeps the one shown (its time left is
// dropped all the same).
void TakeSpeed(const std::string& speedText, std::int64_t leftTime, std::string& shownText,
               std::int64_t& shownLeft) {
  shownLeft = 0;
  if (speedText == "error") return;
  shownText = speedText;
  shownLeft = leftTime;
}

// The average of a direction since its start, and a new start now.
void Average(std::atomic<TDateTime>& start, std::atomic<std::int64_t>& loadSize,
             std::atomic<double>& average, TDateTime now) {
  const auto ms = static_cast<std::int32_t>(std::llround((now - start.load()) * 86400000.0));
  if (ms == 0) return;
  const std::int64_t bytes = loadSize.exchange(0);
  // A clock set back gives no speed rather than a negative one.
  average = ms < 0 ? 0.0 : static_cast<double>(bytes) / 1024.0 / (ms / 1000.0);
  start = now;
}

}  // namespace

void TMainController::CreateActiveStatusesThread() {
  const std::weak_ptr<bool> alive = alive_;
  FGetActiveStatusesThread = std::make_unique<TGetActiveStatusesThread>([this, alive](TThread& s) {
    if (alive.lock()) OnGetSpeedStatusesTerminate(s);
  });
  FGetActiveStatusesThread->Start();
}

void TMainController::StopActiveStatusesThread(std::chrono::milliseconds bound) {
  if (!FGetActiveStatusesThread) return;
  FGetActiveStatusesThread->Stop();
  if (!FGetActiveStatusesThread->WaitForEnd(bound)) {
    // It ends by itself later; nothing here waits for it any more.
    TThread::FreeWhenEnded(std::move(FGetActiveStatusesThread));
    return;
  }
  FGetActiveStatusesThread.reset();
}

void TMainController::ShowActiveStatuses(bool FUpdateSpeed) {
  try {
    CheckExit(true, true);
    if (!FGetActiveStatusesThread || FGetActiveStatusesThread->Finished()) return;
    FGetActiveStatusesThread->Request();
    if (!FUpdateSpeed || gThreadCount.GetSpeedStatuses.load() > 0) return;
    auto* speed = new TGetSpeedStatusesThread;
    const std::weak_ptr<bool> alive = alive_;
    speed->OnTerminate = [this, alive](TThread& s) {
      if (alive.lock()) OnGetSpeedStatusesTerminate(s);
    };
    speed->Start();
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCaught("TMainController.ShowActiveStatuses");
  }
}

void TMainController::OnActiveStatusTimer() {
  try {
    Form().SetActiveStatusTimerEnabled(false);
    ShowActiveStatuses(true);
  } catch (...) {
    // The next request arms the timer again.
  }
}

void TMainController::OnGetSpeedStatusesTerminate(TThread& Sender) {
  bool anyVisible = false;
  bool failed = false;
  try {
    CheckExit(true, true);
    IMainForm& form = Form();
    const bool paused = Desktop().GetPaused();
    if (auto* speed = dynamic_cast<TGetSpeedStatusesThread*>(&Sender)) {
      if (paused) {
        const std::string suffix = " (" + TranslatedText("ProcessingStatus", "Paused") + ")";
        StatusesRec.uploadSpeedText = StatusesRec.downloadSpeedText = suffix;
        StatusesRec.uploadLeftTime = StatusesRec.downloadLeftTime = 0;
      } else {
        TakeSpeed(speed->uploadSpeedText, speed->uploadLeftTime, StatusesRec.uploadSpeedText,
                  StatusesRec.uploadLeftTime);
        TakeSpeed(speed->downloadSpeedText, speed->downloadLeftTime, StatusesRec.downloadSpeedText,
                  StatusesRec.downloadLeftTime);
      }
    } else if (auto* active = dynamic_cast<TGetActiveStatusesThread*>(&Sender)) {
      StatusesRec.otherStatusText = active->Texts.otherStatusText;
      StatusesRec.uploadStatusText = active->Texts.uploadStatusText;
      StatusesRec.downloadStatusText = active->Texts.downloadStatusText;
      StatusesRec.errorStatusTExt = active->Texts.errorStatusText;
    }
    if (paused) {
      form.SetUploadStatusVisible(false);
      form.SetDownloadStatusVisible(false);
      form.SetOtherStatusVisible(false);
      if (SyncProcessActive()) form.SetActiveStatusTimerEnabled(true);
    } else {
      anyVisible = ShowLines(StatusesRec, form);
      if (!anyVisible) UpdateSFolderStatus(0);
    }
  } catch (const TEmptyException&) {
    return;  // the program stops: nothing is shown any more
  } catch (...) {
    LogCaught("TMainController.OnGetSpeedStatusesTerminate1");
    failed = true;
  }
  try {
    SetTrayStatusText();
    std::string hint = Form().ValignStatuses();
    // The folder's status line, which the folder status put in the hint,
    // stays above the activity lines while the program syncs: without it the
    // hint of an idle program would be the version alone.
    if (!CheckExit(false, true) && !Desktop().GetPaused()) {
      hint = Form().GetFolderStatusRecord() + hint;
    }
    if (const auto tray = GetTrayIcon()) tray->SetHint(hint);
    if ((anyVisible || failed) && !CheckExit(false) && SyncProcessActive())
      Form().SetActiveStatusTimerEnabled(true);
  } catch (...) {
    LogCaught("TMainController.OnGetSpeedStatusesTerminate2");
  }
}

void TMainController::OnUpdateActiveStatusMessage(WParam AUpdateSpeed) {
  try {
    if ((AUpdateSpeed & 0xFF) == 0) Form().SetActiveStatusTimerEnabled(true);
  } catch (...) {
    LogCaught("TMainController.OnUpdateActiveStatusMessage");
  }
}

void TMainController::OnEnableActiveStatusTimerMessage(WParam AEnable) {
  try {
    if (AEnable != 0 && AEnable != 1) return;
    IMainForm& form = Form();
    form.SetActiveStatusTimerEnabled(AEnable == 0);
    form.SetAvgSpeedTimerEnabled(AEnable == 0);
  } catch (...) {
    LogCaught("TMainController.OnEnableActiveStatusTimerMessage");
  }
}

void TMainController::OnAvgSpeedCalcTimer() {
  try {
    const auto process = SyncProcess();
    if (!process) return;
    const TDateTime now = Now();
    if (Desktop().GetPaused()) {
      if (AvgSpeedPausedTime == 0) AvgSpeedPausedTime = now;
      return;
    }
    if (AvgSpeedPausedTime != 0) {
      // The paused span counts for neither direction.
      const TDateTime paused = now - AvgSpeedPausedTime;
      process->UStartTime = process->UStartTime.load() + paused;
      process->DStartTime = process->DStartTime.load() + paused;
      AvgSpeedPausedTime = 0;
    }
    Average(process->UStartTime, process->ULoadSize, process->UAvgSpeed, now);
    Average(process->DStartTime, process->DLoadSize, process->DAvgSpeed, now);
    if (!process->Active()) Form().SetAvgSpeedTimerEnabled(false);
  } catch (...) {
    // The next tick tries again.
  }
}

}  // namespace vexil
