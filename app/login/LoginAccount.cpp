// The account pages of the wizard: Next and Back, the typing rules, the
// sign-in and sign-up with their results, the re-login, the unlink and the
// links of the sign-in page.
#include <memory>

#include "app/controller/ControllerSupport.h"
#include "app/controller/DesktopDatabase.h"
#include "app/controller/DesktopOperations.h"
#include "app/controller/MainController.h"
#include "app/controller/RemindThread.h"
#include "app/controller/UnlinkAccount.h"
#include "app/login/LoginController.h"
#include "app/login/LoginSupport.h"
#include "app/update/UpdateCheck.h"
#include "foundation/AppRegistry.h"
#include "foundation/BuildSettings.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcTexts.h"
#include "foundation/MyProcVersions.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "serverapi/Account.h"
#include "serverapi/AccountWorkers.h"

namespace vexil {
namespace {

using P = TLoginFormPage;

constexpr const char* kNextContext = "TLoginController.OnNextMouseUp";

// A worker that could not be started leaves nothing to wait for.
template <class T>
void Started(T* thread) {
  // The exception leaves the page's step, so code after the call can count on a running worker
  // whose end handler will follow.
  if (thread == nullptr) throw TMyException(TranslatedText("Errors", "programExecution"));
}

}  // namespace

// ---- Next and Back ----

void TLoginController::OnNextMouseUp() {
  // While the folder is being created the click is ignored, before any button or busy state
  // changes.
  if (creatingSFolder) return;
  Guard(kNextContext, true, [&] {
    ILoginForm& form = Form();
    // Next is off and the window busy before the page's step runs, so a second click cannot start
    // the same step twice. A step that stays on its page without starting a worker has to undo
    // both itself, as NextOnSignUp does for a bad address.
    form.SetNextButtonEnabled(false);
    form.SetResendConfirmationVisible(false);
    Processing(true, TProcessingFormStatus::pfsNone);
    switch (ActivePage()) {
      case P::lfpStart:
        NextOnStart();
        break;
      case P::lfpLogin:
        NextOnLogin();
        break;
      case P::lfpSignUp:
        NextOnSignUp();
        break;
      case P::lfpPreviousInstall:
        NextOnPreviousInstall();
        break;
      case P::lfpInstallType:
        NextOnInstallType();
        break;
      case P::lfpFolder:
        NextOnFolder();
        break;
      case P::lfpSelectFolders:
        NextOnSelectFolders();
        break;
      case P::lfpMissing:
        NextOnMissing();
        break;
      case P::lfpWizardPage1:
        SetActivePage(P::lfpWizardPage2);
        break;
      case P::lfpWizardPage2:
        SetActivePage(P::lfpWizardPage3);
        break;
      case P::lfpWizardPage3:
        SetActivePage(P::lfpWizardPage4);
        break;
      // These two pages have no step of their own here.
      case P::lfpAccountType:
      case P::lfpWizardPage4:
        break;
    }
  });
}

void TLoginController::OnBackMouseUp() {
  if (creatingSFolder) return;
  Guard("TLoginController.OnBackMouseUp", true, [&] {
    ILoginForm& form = Form();
    form.SetBackButtonEnabled(false);
    Processing(true, TProcessingFormStatus::pfsNone);
    switch (ActivePage()) {
      case P::lfpLogin:
      case P::lfpSignUp:
        form.SetErrorText("");
        // During a re-login the account is still linked, so going back means unlinking it. The
        // start page then comes from OnUnlinkAccountTerminate, not from here.
        if (NeedRelogin) {
          DoUnlinkOnLogin();
        } else {
          SetActivePage(P::lfpStart);
        }
        break;
      case P::lfpInstallType:
        // The same test as in OnGetAccountDataTerminate, so Back skips the previous-install page
        // just when the way forward skipped it.
        SetActivePage(TMyProc::IsVersionClean(GetDBVersion()) ? P::lfpStart
                                                              : P::lfpPreviousInstall);
        break;
      case P::lfpFolder:
        form.SetErrorText("");
        SetActivePage(P::lfpInstallType);
        break;
      case P::lfpSelectFolders:
        form.SetErrorText("");
        SetActivePage(P::lfpFolder);
        break;
      case P::lfpMissing:
        // Leaving this page also unlinks the account, and the page changes only when that worker
        // has ended.
        DoUnlinkOnLogin();
        break;
      case P::lfpWizardPage2:
        SetActivePage(P::lfpWizardPage1);
        break;
      case P::lfpWizardPage3:
        SetActivePage(P::lfpWizardPage2);
        break;
      case P::lfpWizardPage4:
        SetActivePage(P::lfpWizardPage3);
        break;
      default:
        // A page without a step back starts nothing that would end the busy state set above.
        Processing(false, TProcessingFormStatus::pfsNone);
        break;
    }
  });
}

void TLoginController::NextOnStart() {
  // FToLogin decides between the two account pages, and both lead to OnGetAccountDataTerminate
  // after a first sign-in or a sign-up.
  SetActivePage(FToLogin ? P::lfpLogin : P::lfpSignUp);
}

void TLoginController::NextOnLogin() {
  ILoginForm& form = Form();
  form.SetSplitPanelVisible(false);
  TAccount& account = Account();
  account.SetLogin(Trimmed(form.GetLoginText()));
  // The login is trimmed but the password is not, so spaces in it count. The account receives the
  // result of passwordToMD5 rather than the typed text.
  account.password = TMyProc::passwordToMD5(form.GetPasswordText());
  UserOptions().SetComputerName(Trimmed(form.GetComputerName()));
  // A re-login signs in with what was typed before anything is stored, so
  // that a mistyped password is refused instead of saved.
  const auto handler = NeedRelogin ? Handler(&TLoginController::OnReLoginTerminate)
                                   : Handler(&TLoginController::OnLoginTerminate);
  // The rest happens in the chosen handler: a first sign-in goes on to load the account data,
  // while a re-login resumes the program and closes the window.
  Started(account.SignIn(form.GetHandle(), false, handler, false));
}

void TLoginController::NextOnSignUp() {
  ILoginForm& form = Form();
  UserOptions().SetComputerName(Trimmed(form.GetComputerName()));
  const std::string email = Trimmed(form.GetSignUpEmailText());
  // The trimmed address is checked and sent, so blanks around a good address do no harm.
  if (TLocalProc::IsValidEMail(email)) {
    Started(Account().SignUp(form.GetHandle(), Handler(&TLoginController::OnSignUpTerminate), email,
                             TMyProc::passwordToMD5(form.GetSignUpPasswordText()),
                             form.GetFirstNameText(), form.GetLastNameText(), false));
    return;
  }
  // No worker was started, so no end handler will come: Next and the busy state are restored here,
  // before the message opens.
  form.SetNextButtonEnabled(true);
  form.SetResendConfirmationVisible(true);
  Processing(false, TProcessingFormStatus::pfsNone);
  TMyProc::MessageBox(
      TMyProc::Format2(TranslatedText("Errors", "invalidSingleEmail"), {form.GetSignUpEmailText()}),
      "Vexil", mtWarning, {mbOK});
}

// ---- Typing ----

void TLoginController::OnLoginChange() {
  try {
    ILoginForm& form = Form();
    const bool credentials = AllFilled({form.GetLoginText(), form.GetPasswordText()});
    // A name is proposed only once login and password are filled, and only over an empty or blank
    // field, so a name the user typed stays.
    if (credentials && Trimmed(form.GetComputerName()).empty()) {
      form.SetComputerName(InterfaceController()->GetComputerName());
    }
    // The computer name is read again, so a name just proposed already counts.
    form.SetNextButtonEnabled(credentials && AllFilled({form.GetComputerName()}));
  } catch (...) {
    LogAt("TLoginController.OnLoginChange");
  }
}

void TLoginController::OnSignUpEmailChange() {
  try {
    ILoginForm& form = Form();
    // Here too the name is proposed only when the other four fields are filled. The form of the
    // address is not checked while typing; NextOnSignUp does that.
    const bool filled = !form.GetSignUpPasswordText().empty() && !form.GetFirstNameText().empty() &&
                        !form.GetLastNameText().empty() && !form.GetSignUpEmailText().empty();
    if (filled && form.GetComputerName().empty()) {
      form.SetComputerName(InterfaceController()->GetComputerName());
    }
    form.SetNextButtonEnabled(
        AllFilled({form.GetSignUpPasswordText(), form.GetFirstNameText(), form.GetLastNameText(),
                   form.GetComputerName(), form.GetSignUpEmailText()}));
  } catch (...) {
    LogAt("TLoginController.OnSignUpEmailChange");
  }
}

// ---- Sign-in and sign-up results ----

void TLoginController::SaveCredentials() {
  // Stores what the account holds, not the text in the fields, so the account must already have
  // the login and password that were accepted. The callers here get to it only after a worker
  // result without an error text.
  TUserOptions& options = UserOptions();
  options.RememberMe = true;
  options.Login = Account().Login();
  options.Password = Account().password.Get();
  options.Save();
}

void TLoginController::StartAccountData() {
  // Ends in OnGetAccountDataTerminate, which chooses the next page; the busy state stays on until
  // then.
  Started(Account().GetData(Form().GetHandle(),
                            Handler(&TLoginController::OnGetAccountDataTerminate), false));
}

// A refusal of the sign-in: the service's text, or the account problem it
// names.
static void ShowSignInRefusal(TLoginController& controller, ILoginForm& form,
                              const std::string& text) {
  // The bare word "error" tells the user nothing, so a translated text replaces it. The two
  // account problems go to the form's error status, and any other text is shown as it came.
  if (text == "error") {
    form.SetErrorText(TranslatedText("Errors", "programExecution"));
  } else if (IsUserInactiveMessage(text)) {
    controller.SetFormErrorStatus(TFormErrorStatus::fesUserInactive);
  } else if (IsEmailNotVerifiedMessage(text)) {
    controller.SetFormErrorStatus(TFormErrorStatus::fesVerifyEmail);
  } else {
    form.SetErrorText(text);
  }
}

void TLoginController::OnLoginTerminate(TThread& Sender) {
  Guard("TLoginController.OnLoginTerminate", false, [&] {
    CheckExit(true, false);
    // An empty result means success; any other text is the refusal to show.
    const std::string text = WorkerResult(Sender);
    if (!text.empty()) {
      Processing(false, TProcessingFormStatus::pfsNone);
      ShowSignInRefusal(*this, Form(), text);
      if (Desktop().Params.testMode) Form().DisableTestTimer();
      return;
    }
    // The refusal of an earlier try does not follow the user to the next page.
    SetFormErrorStatus(TFormErrorStatus::fesNone);
    PostToMain(WM_SHOW_ACCOUNT_STATUS, 0, 0);
    // Saved only now, so a refused login never replaces the stored one.
    SaveCredentials();
    StartAccountData();
  });
}

void TLoginController::OnReLoginTerminate(TThread& Sender) {
  Guard("TLoginController.OnLoginTerminate", false, [&] {
    CheckExit(true, false);
    const std::string text = WorkerResult(Sender);
    // After a refusal NeedRelogin stays set, so the next try is a re-login again and Back still
    // unlinks.
    if (!text.empty()) {
      Processing(false, TProcessingFormStatus::pfsNone);
      ShowSignInRefusal(*this, Form(), text);
      return;
    }
    CompleteReLogin();
  });
}

void TLoginController::CompleteReLogin() {
  // The new credentials are stored and the re-login state is cleared before Resume, so that the
  // resumed program finds both in order.
  SaveCredentials();
  NeedRelogin = false;
  ResetWaitForLogin();
  TDesktop& desktop = Desktop();
  desktop.openMain = true;
  desktop.Resume();
  // Only a forced sign-in is reported back, and the message is posted, so it is handled after this
  // method has returned.
  if (ForceSignIn) {
    PostToMain(WM_NEED_RELOGIN, 0, static_cast<LParam>(TReloginType::rlReloginComplete));
  }
  // Closing comes last, so no step above has to work with a window that is already closed.
  Form().Close();
}

void TLoginController::OnSignUpTerminate(TThread& Sender) {
  Guard("TLoginController.OnSignUpTerminate", false, [&] {
    CheckExit(true, false);
    const std::string text = WorkerResult(Sender);
    if (!text.empty()) {
      Processing(false, TProcessingFormStatus::pfsNone);
      ShowWorkerError(text);
      return;
    }
    // From here a sign-up takes the same way as a first sign-in: the credentials are saved and the
    // account data loaded.
    SetFormErrorStatus(TFormErrorStatus::fesNone);
    SaveCredentials();
    PostToMain(WM_SHOW_ACCOUNT_STATUS, 0, 0);
    StartAccountData();
  });
}

void TLoginController::OnGetAccountDataTerminate(TThread& Sender) {
  Guard("TfLogin.OnGetAccountDataTerminate", false, [&] {
    CheckExit(true, false);
    const std::string text = WorkerResult(Sender);
    // The credentials are already saved at this point, so a failure here leaves the user on the
    // page with the account signed in.
    if (!text.empty()) {
      Processing(false, TProcessingFormStatus::pfsNone);
      ShowWorkerError(text);
      return;
    }
    // The registry can be absent, and then the login is just not added to the recent ones.
    if (const auto registry = Desktop().Registry) registry->AddLoginRecent(Account().Login());
    TMainController& main = MainController();
    main.UpdateSSLProperties();
    PostToMain(WM_FILL_SPACE_BAR, 0, 0);
    SetUserPath();
    main.FillAccountInfo();
    TUpdateProc::StartRegularCheck();
    // A clean database version goes straight to the install type; any other first shows the page
    // about the previous install.
    SetActivePage(TMyProc::IsVersionClean(GetDBVersion()) ? P::lfpInstallType
                                                          : P::lfpPreviousInstall);
    // Set after the page change, so Back ends up hidden whatever SetActivePage does with the
    // buttons.
    Form().SetBackButtonVisible(false);
  });
}

// ---- Unlink ----

void TLoginController::DoUnlinkOnLogin() {
  // Its status messages reach no window.
  MainController().DoUnlink(false, Handler(&TLoginController::OnUnlinkAccountTerminate), 0);
}

void TLoginController::OnUnlinkAccountTerminate(TThread& Sender) {
  try {
    // A sender of another type has no list of problems; the steps below run all the same.
    if (const auto* unlink = dynamic_cast<TUnlinkAccountThread*>(&Sender)) {
      for (const std::string& problem : unlink->problems) {
        MainController().SetError(problem, htError);
      }
    }
    // The problems are only reported: the re-login state is cleared and the start page shown even
    // when there were some.
    NeedRelogin = false;
    ResetWaitForLogin();
    PostToMain(WM_SHOW_ACCOUNT_STATUS, 1, 0);
    MainController().OnUnlinkClearParams();
    HideMainWindow();
    SetSFolder(nullptr);
    SetActivePage(P::lfpStart);
  } catch (...) {
    LogAt("TLoginController.OnUnlinkAccountTerminate");
    // The window may be gone by now, so it is tested before the busy state is lifted.
    if (FForm != nullptr) Processing(false, TProcessingFormStatus::pfsNone);
  }
}

// ---- Links ----

void TLoginController::OnForgotPasswordMouseUp() {
  Guard("TLoginController.lForgotPasswordMouseUp", false, [&] {
    const std::string login = Trimmed(Form().GetLoginText());
    // Without a login there is nothing to look up, so the page opens at once and no worker starts.
    if (login.empty()) {
      OpenBrowser(std::string(build::kProductSite) + "/remindPassword.jsp");
      return;
    }
    InterfaceController()->ProcessMessages();
    struct TOutcome {
      std::atomic<bool> done{false};
      std::atomic<bool> syncUser{true};
    };
    // Shared with the end handler, so the handler still writes to a living object if this method
    // is left before the worker ends.
    const auto outcome = std::make_shared<TOutcome>();
    auto* thread = new TGetSyncUserThread;
    thread->login = login;
    thread->SetFreeOnTerminate(true);
    thread->OnTerminate = [outcome](TThread& t) {
      // The answer is written before done, so the wait below cannot end with the starting value
      // still in syncUser.
      outcome->syncUser = static_cast<TGetSyncUserThread&>(t).IsSyncUser.load();
      outcome->done = true;
    };
    thread->Start();
    WaitWhile([&] { return !outcome->done; });
    // Both sites have the page under the same path; the worker's answer only chooses the site.
    OpenBrowser(std::string(outcome->syncUser ? build::kProductSite : build::kWebSite) +
                "/remindPassword.jsp");
  });
}

void TLoginController::OnTermsOfUseMouseUp() {
  Guard("TLoginController.OnTermsOfUseMouseUp", false,
        [&] { OpenBrowser(std::string(build::kProductSite) + "/terms.jsp"); });
}

void TLoginController::OnNoAccountMouseUp() {
  Guard("TLoginController.OnNoAccountMouseUp", false,
        [&] { OpenBrowser(std::string(build::kProductSite) + "/separationInfo"); });
}

void TLoginController::OnResendConfirmationClick() {
  Guard("TLoginController.wlResendConfirmationClick", false, [&] {
    Processing(true, TProcessingFormStatus::pfsNone);
    // False means no worker runs, so OnVerifyEmailTerminate will not come; the exception hands the
    // case to Guard.
    if (!Account().VerifyEmail(Handler(&TLoginController::OnVerifyEmailTerminate), nullptr)) {
      throw TEmptyException();
    }
  });
}

void TLoginController::OnVerifyEmailTerminate(TThread& /*Sender*/) {
  Guard("TLoginController.OnVerifyEmailTerminate", false, [&] {
    // The result is not read, so the resend link goes away whether or not the request succeeded.
    Form().SetResendConfirmationVisible(false);
    Processing(false, TProcessingFormStatus::pfsNone);
  });
}

void TLoginController::OnRemindPasswordEmailMouseUp() {
  Guard("TLoginController.OnRemindPasswordEmailMouseUp", true, [&] {
    const std::string email = Form().GetRemindPasswordEmailText();
    // An empty field does nothing. The address is passed as typed, without trimming.
    if (!email.empty()) RemindPass(email);
  });
}

bool TLoginController::RemindPass(const std::string& AEMail) {
  try {
    auto* thread = new TRemindThread;
    thread->Login = AEMail;
    // Kept in the controller because OnRemindPassTerminate does not look at its sender, and set
    // before Start so that it is there when the handler runs.
    remindEmail_ = AEMail;
    thread->SetFreeOnTerminate(true);
    thread->OnTerminate = Handler(&TLoginController::OnRemindPassTerminate);
    thread->Start();
    // True says only that the worker was started, not that the request succeeded.
    return true;
  } catch (...) {
    LogAt("TLoginController.RemindPass");
    return false;
  }
}

void TLoginController::OnRemindPassTerminate(TThread& /*Sender*/) {
  Guard("TLoginController.OnRemindPassTerminate", false, [&] {
    Processing(false, TProcessingFormStatus::pfsNone);
    Form().SetRemindPasswordVisible(false);
    // The address goes into the login field, so the user can go on to sign in without typing it
    // again.
    Form().SetLoginText(remindEmail_);
  });
}

}  // namespace vexil
