/*
 * Carries out login requests that need no page: it creates a sync folder named on the command
 * line, or signs in with the command line's login in a test run. Both jobs run in the background
 * and finish in a callback. A new folder is synchronized at once, while a sign-in result goes to
 * TMainController::OnLoginTerminate, which continues the login chain or comes back to Open.
 */
#include "app/controller/LoginController.h"

#include <filesystem>
#include "app/controller/MainController.h"

#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/Sync.h"
#include "foundation/SyncFolder.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "sync/CreateSFolderThread.h"

namespace vexil {
namespace {

void LogText(const std::string& text, const char* method) {
  if (TLog* log = gLog.Get()) log->AddText(text, method, false);
}

}  // namespace

void TLoginController::Open(TLoginFormPage APage, const std::string& AFolderLocation) {
  try {
    LogText("Open page=" + std::to_string(static_cast<int>(APage)) + " folder=" + AFolderLocation,
            "TLoginController.Open");
    // Clearing RememberMe makes the next start ask for the login page in StepSignIn instead of
    // signing in from the stored options.
    if (APage == TLoginFormPage::lfpStart) {
      UserOptions().RememberMe = false;
      UserOptions().Save();
    }
    const TDesktopParams& params = Desktop().Params;
    if (APage == TLoginFormPage::lfpFolder && !params.syncFolder.empty()) {
      CreateSyncFolder(params.syncFolder);
      return;
    }
    const bool signInPage = APage == TLoginFormPage::lfpStart || APage == TLoginFormPage::lfpLogin;
    if (signInPage && params.testMode && !params.login.empty()) SignInFromCommandLine();
  } catch (...) {
    LogCaught("TLoginController.Open");
  }
}

void TLoginController::OpenForReLogin(TReloginType reloginType, bool AForceSignIn,
                                      bool AIgnoreReloginFlag) {
  try {
    LogText("OpenForReLogin type=" + std::to_string(static_cast<int>(reloginType)) + " force=" +
                (AForceSignIn ? "1" : "0") + " ignore=" + (AIgnoreReloginFlag ? "1" : "0"),
            "TLoginController.OpenForReLogin");
    // Callers that pass true leave NeedRelogin as it is. OnLoginTerminate does so after a refused
    // sign-in, while OnNeedReloginMessage forwards its own argument.
    if (!AIgnoreReloginFlag) NeedRelogin = true;
  } catch (...) {
    LogCaught("TLoginController.OpenForReLogin");
  }
}

void TLoginController::CreateSyncFolder(const std::string& localPath) {
  TMainController& main = MainController();
  // The last path component becomes the folder's name, so "/data/Photos" is created as "Photos".
  const std::string name = std::filesystem::path(localPath).filename().string();
  Sync().List.CreateSFolder(
      name, 0, localPath, main.Handle(),
      [&main](TThread& t) {
        auto& thread = static_cast<TCreateSFolderThread&>(t);
        TSyncFolder* folder = thread.SFolder.get();
        if (!thread.resultText.empty() || folder == nullptr) {
          // "error" marks a general failure without its own wording and is replaced by a
          // translated message; other texts are shown as they came.
          main.SetError(thread.resultText == "error" ? TranslatedText("Errors", "programExecution")
                                                     : thread.resultText,
                        htError);
          return;
        }
        LogText("Sync folder: " + folder->PCFolder, "TLoginController.Open");
        folder->Synchronize(main.Handle(), true, false, false);
      },
      0, 0, false, "", "");
}

void TLoginController::TakeDefaultComputerName() {
  TUserOptions& options = UserOptions();
  // A name already set is kept; only an empty one is replaced.
  if (options.ComputerName().empty())
    options.SetComputerName(InterfaceController()->GetComputerName());
}

void TLoginController::SignInFromCommandLine() {
  // A failed sign-in can lead OnLoginTerminate to call Open with lfpStart, which comes back here.
  // The flag breaks that circle, and it is set before the attempt so that a failure counts as
  // well.
  if (signedInOnce_) return;
  signedInOnce_ = true;
  TakeDefaultComputerName();
  const TDesktopParams& params = Desktop().Params;
  TAccount& account = Account();
  account.SetLogin(params.login);
  account.password = TMyProc::passwordToMD5(params.password);
  TMainController& main = MainController();
  account.SignIn(
      main.Handle(), true, [&main](TThread& t) { main.OnLoginTerminate(t); }, true);
}

}  // namespace vexil
