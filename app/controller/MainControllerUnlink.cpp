// Unlinking the account from this computer, and the database error handler
// that unlinks when the per-user database is broken.
#include <algorithm>

#include "app/controller/ControllerSupport.h"
#include "app/controller/FinishProcesses.h"
#include "app/controller/MainController.h"
#include "app/controller/UnlinkAccount.h"
#include "database/DB.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/SyncController.h"
#include "sync/SizeManager.h"

namespace vexil {
namespace {

// SQLite's I/O error and corrupt database. A full disk (13) is no fault of
// the file: SQLite has undone the statement, and the free-space guard
// pauses until there is room instead.
bool IsCriticalDBError(int code) {
  return code == kSqliteIOErr || code == kSqliteCorrupt;
}

}  // namespace

void TMainController::OnUnlinkClick() {
  try {
    // The built-in second line begins with a blank, which the question drops.
    const std::string text = TranslatedText("Confirms", "breakSync") + "\r\n" +
                             Trimmed(Format(TranslatedText("SyncTranslation", "mes3_"),
                                            {"Vexil", Sync().activeRootName.Get()}));
    if (TMyProc::MessageBox(Trimmed(text), "Vexil", mtConfirmation, {mbOK, mbCancel}) == mrOk)
      DoUnlink(false);
  } catch (...) {
    LogAt("TMainController.lUnlinkClick");
  }
}

void TMainController::DoUnlink(bool ASaveUserKeys, std::function<void(TThread&)> AOnTerminate,
                               std::optional<WindowHandle> ASourceHandle) {
  Desktop().stopProcess = true;
  auto* thread = new TUnlinkAccountThread;
  thread->sourceHandle = ASourceHandle.value_or(Handle());
  thread->SaveUserKeys = ASaveUserKeys;
  thread->FinishProcesses = [] { FinishProcesses(false, false, true, 0, nullptr); };
  if (!AOnTerminate) AOnTerminate = [this](TThread& t) { OnUnlinkAccountTerminate(t); };
  thread->OnTerminate = std::move(AOnTerminate);
  thread->Start();
}

void TMainController::OnUnlinkAccountTerminate(TThread& Sender) {
  try {
    if (const auto* unlink = dynamic_cast<TUnlinkAccountThread*>(&Sender)) {
      for (const std::string& problem : unlink->problems) SetError(problem, htError);
    }
    OnUnlinkClearParams();
    // An exit chosen while the unlink ran ends the program: no sign-in
    // wizard comes up to ask whether to leave.
    if (Desktop().exitProgram) return;
    Login.Open(TLoginFormPage::lfpStart);
    if (ISyncForm* form = CurrentSyncForm()) form->Hide();
  } catch (...) {
    LogAt("TfMain.OnUnlinkAccountTerminate");
  }
}

void TMainController::OnUnlinkClearParams() {
  try {
    TUserOptions& options = UserOptions();
    options.Login.clear();
    options.Password.clear();
    options.SyncFolder.clear();
    TDesktop& desktop = Desktop();
    desktop.Params.signUp = false;
    options.NewSyncOnStartup = true;
    options.Save();
    // The exit's stop stays set: nothing may start again while it ends the
    // processes.
    if (!desktop.exitProgram) desktop.stopProcess = false;
    Processing(false, TProcessingFormStatus::pfsNone);
    SetNeedUpdateSFolderStatus();
    desktop.SetLoggedIn(false);
  } catch (...) {
    LogAt("TfMain.OnUnlinkClearParams");
  }
}

void TMainController::OnDBError(int ErrorCode, const std::string& /*ErrorText*/,
                                const std::string& /*Query*/) {
  const TDesktop* desktop = gDesktop.Get();
  if (desktop == nullptr || !desktop->FLoggedIn || desktop->stopProcess || CheckExit(false, true))
    return;
  // A database on a disk without room is not broken: the program waits for
  // room instead of signing out and dropping what it knows of the folders.
  if (ErrorCode == kSqliteFull || (ErrorCode == kSqliteIOErr && DataDiskHasNoRoom()))
    return ReportDataDiskFull();
  if (!IsCriticalDBError(ErrorCode) && GlobalDB()->CheckAllTables()) return;
  Log().AddException("TDesktop.OnDBError", TDBException("Critical DB exception"), "", true);
  Synchronize([this] {
    const TDesktop* now = gDesktop.Get();
    if (now == nullptr || now->stopProcess) return;
    try {
      TMyProc::ShowBalloonHint(TranslatedText("Errors", "ReloginAfterCrash"), htError, true);
    } catch (...) {
      LogAt("TDesktop.OnDBError->ShowBalloon");
    }
    DoUnlink(true);
  });
}

}  // namespace vexil
