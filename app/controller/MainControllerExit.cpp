// The end of the run: the exit request, the finish thread's end, the main
// window's close query, and the pause across the system's sleep.
#include "app/controller/FinishProcesses.h"
#include "app/controller/MainController.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/LanguageOptions.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/Log.h"
#include "foundation/ShellIcon.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "sync/SyncControllerWork.h"
#include "sync/TrayIcon.h"
#include "transfer/Download.h"
#include "transfer/Upload.h"

namespace vexil {
namespace {

// The power events of WM_POWERBROADCAST that matter here.
constexpr WParam kQuerySuspend = 0;
constexpr WParam kWakes[] = {2, 6, 7, 18};

void LogIn(const char* context) {
  if (gLog.Get()) LogCaught(context);
}

void HideTrayIcon() {
  if (const auto tray = GetTrayIcon()) tray->Hide();
}

// A downloaded update installs at the next start when it is critical, or
// when it is not installed now and no sync download is left unfinished.
bool UpdateOnStart(const TUpdate& update, bool toUpdate) {
  if (update.Status != TUpdateStatus::usDownloaded) return false;
  if (update.criticalUpdate) return true;
  if (toUpdate) return false;
  std::int64_t size = 0;
  TSync* sync = gSync.Get();
  return sync == nullptr || GetCount(TSyncHistoryTaskAction::shtaDownloaded, size) == 0;
}

}  // namespace

void TMainController::OnExitMenuClick() {
  try {
    SyncExit();
  } catch (...) {
    LogIn("TMainController.OnExitMenuClick");
  }
}

void TMainController::SyncExit() {
  TDesktop* desktop = gDesktop.Get();
  if (desktop == nullptr) {
    Terminate();
    return;
  }
  // Ctrl+C after a stop signal, or the log-off during an exit: one is enough.
  if (exiting_) return;
  exiting_ = true;
  desktop->stopProcess = true;
  try {
    if (const WindowHandle search = MediaSearchWindow ? MediaSearchWindow() : 0; search != 0) {
      Bus().PostMessage(search, WM_CLOSE_SEARCH_FORM, 0, 0);
    }
    HideTrayIcon();
    if (HideVisibleForms) HideVisibleForms();
  } catch (...) {
    LogIn("TMainController.SyncExit");
  }
  desktop->exitProgram = true;
  ExitProgram(false);
}

void TMainController::ExitProgram(bool toUpdate) {
  try {
    TUpdate& update = Desktop().Update;
    update.updateOnStart = UpdateOnStart(update, toUpdate);
    if (TIniParams* ini = gIniParams.Get()) ini->Update->Save();
  } catch (...) {
    LogIn("TMainController.ExitProgram");
  }
  const bool started = FinishProcesses(true, toUpdate, false, Handle(), [this](TThread& thread) {
    OnFinishProcessesTerminate(thread);
  });
  if (!started) Terminate();
}

void TMainController::OnFinishProcessesTerminate(TThread& Sender) {
  try {
    Processing(false, TProcessingFormStatus::pfsNone);
    auto* finish = dynamic_cast<TFinishProcessesThread*>(&Sender);
    if (finish == nullptr || !finish->toExit) return;
    // The installer is checked before it starts; one that is refused or
    // missing leaves the update state as RunSilentUpdate says.
    if (finish->toUpdate) TLocalProc::RunSilentUpdate();
  } catch (...) {
    LogIn("TMainController.OnFinishProcessesTerminate");
  }
  Terminate();
}

bool TMainController::OnCloseQuery() {
  try {
    if (Desktop().exitProgram) {
      HideTrayIcon();
      return true;
    }
    if (PrevLang != nullptr) {
      if (TUserOptions* options = gUserOptions.Get(); options && options->Language) {
        options->Language->SetLanguage(PrevLang, false);
      }
    }
    Form().Hide();
  } catch (...) {
    LogIn("TMainController.OnCloseQuery");
  }
  return false;
}

void TMainController::OnFormDestroy() {
  try {
    if (TDesktop* desktop = gDesktop.Get()) {
      if (const auto holder = desktop->ShellIcon.Get(); holder && holder->ShareMem) {
        holder->ShareMem->SetActive(false);
      }
    }
    while (!_lPngForm.empty()) _lPngForm.pop_back();
    try {
      if (StopActiveStatusThread) StopActiveStatusThread();
    } catch (...) {
    }
    FDownload.reset();
    FUpload.reset();
    gSync.Free();
    gIniParams.Free();
  } catch (...) {
    LogIn("TMainController.OnFormDestroy");
  }
}

void TMainController::OnPowerBroadCast(WParam mes) {
  try {
    TDesktop& desktop = Desktop();
    if (mes == kQuerySuspend) {
      Log().AddText("Enter Sleep", "TMainController.OnPowerBroadCast");
      _BeforSleepStatus = desktop.AppStatus();
      desktop.Pause(true);
      return;
    }
    for (const WParam wake : kWakes) {
      if (mes != wake) continue;
      Log().AddText("Exit Sleep", "TMainController.OnPowerBroadCast");
      if (_BeforSleepStatus == TApplicationStatus::asNormal ||
          _BeforSleepStatus == TApplicationStatus::asNotConnected) {
        desktop.Resume();
      }
      return;
    }
  } catch (...) {
    LogIn("TMainController.OnPowerBroadCast");
  }
}

}  // namespace vexil
