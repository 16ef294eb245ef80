#include "app/controller/LoginController.h"

#include "app/controller/MainController.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"

namespace vexil {
namespace {

void LogText(const std::string& text, const char* method) {
  if (TLog* log = gLog.Get()) log->AddText(text, method, false);
}

}  // namespace

Seam<std::function<bool(const std::string& localPath)>>& SyncFolderCreation() {
  static Seam<std::function<bool(const std::string&)>> seam;
  return seam;
}

void TLoginController::Open(TLoginFormPage APage, const std::string& AFolderLocation) {
  try {
    LogText("Open page=" + std::to_string(static_cast<int>(APage)) + " folder=" + AFolderLocation,
            "TLoginController.Open");
    if (APage == TLoginFormPage::lfpStart) {
      UserOptions().RememberMe = false;
      UserOptions().Save();
    }
    const TDesktopParams& params = Desktop().Params;
    if (APage == TLoginFormPage::lfpFolder && !params.syncFolder.empty()) {
      const auto create = SyncFolderCreation().Get();
      if (!create) {
        LogText("No sync folder can be created yet: " + params.syncFolder, "TLoginController.Open");
      } else if (!create(params.syncFolder)) {
        LogText("The sync folder was not created: " + params.syncFolder, "TLoginController.Open");
      }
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
    if (!AIgnoreReloginFlag) NeedRelogin = true;
  } catch (...) {
    LogCaught("TLoginController.OpenForReLogin");
  }
}

void TLoginController::SignInFromCommandLine() {
  if (signedInOnce_) return;
  signedInOnce_ = true;
  const TDesktopParams& params = Desktop().Params;
  TAccount& account = Account();
  account.SetLogin(params.login);
  account.password = TMyProc::passwordToMD5(params.password);
  TMainController& main = MainController();
  account.SignIn(
      main.Handle(), true, [&main](TThread& t) { main.OnLoginTerminate(t); }, true);
}

}  // namespace vexil
