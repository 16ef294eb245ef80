// The wizard's automatic test mode ("-test"): each tick of the window's test
// timer fills the current page from the command line's values, then moves on
// as a user would.
#include "app/controller/ControllerSupport.h"
#include "app/login/LoginController.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/UserOptions.h"

namespace vexil {

// Text fields are filled only while empty, so a value already there stays. The page is read afresh
// on each call, so a run advances by repeated ticks instead of a loop, and the same Next and
// Finish handlers the window uses do the work.
void TLoginController::OnAutoTest() {
  try {
    const TDesktop& desktop = Desktop();
    if (!desktop.Params.testMode) return;
    ILoginForm& form = Form();
    const TUserOptions& options = UserOptions();
    switch (ActivePage()) {
      case TLoginFormPage::lfpStart:
        SetToLogin(!desktop.Params.signUp);
        break;
      case TLoginFormPage::lfpLogin:
        if (form.GetLoginText().empty()) form.SetLoginText(options.Login);
        if (form.GetPasswordText().empty()) form.SetPasswordText(options.Password);
        break;
      case TLoginFormPage::lfpSignUp:
        form.SetNextButtonEnabled(true);
        if (form.GetSignUpEmailText().empty()) form.SetSignUpEmailText(options.Login);
        if (form.GetSignUpPasswordText().empty()) form.SetSignUpPasswordText(options.Password);
        if (form.GetFirstNameText().empty()) form.SetFirstNameText("Test");
        if (form.GetLastNameText().empty()) form.SetLastNameText("Test");
        break;
      case TLoginFormPage::lfpPreviousInstall:
        SetToRestore(false);
        break;
      case TLoginFormPage::lfpInstallType:
        // A sync folder in the options picks the non-standard install type, and the folder page
        // then puts in its path; without one the standard choice stays.
        if (!options.SyncFolder.empty()) SetToStandard(false);
        break;
      case TLoginFormPage::lfpFolder:
        if (!options.SyncFolder.empty()) {
          SetToDefaultFolder(false);
          form.SetFolderLocationText(options.SyncFolder);
        }
        break;
      default:
        break;
    }
    InterfaceController()->ProcessMessages();
    // Handling messages can destroy the window, and OnFormDestroy then clears FForm; the reference
    // `form` taken above must not be used after that.
    if (FForm == nullptr) return;
    // Finish is asked first: on the last introduction page Next is hidden but still enabled.
    if (form.GetFinishButtonEnabled()) {
      OnFinishMouseUp();
    } else if (form.GetNextButtonEnabled()) {
      OnNextMouseUp();
    }
  } catch (...) {
    LogAt("TLoginController.OnAutoTest");
  }
}

}  // namespace vexil
