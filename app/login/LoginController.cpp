// The wizard's life: the window made and forgotten, its opening on a page,
// the page entry, the busy state, the choices, the error status, the
// introduction pages' end and closing.
#include "app/login/LoginController.h"

#include <filesystem>
#include <utility>

#include "app/controller/ControllerSupport.h"
#include "app/controller/DesktopDatabase.h"
#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/controls/AutoComplete.h"
#include "app/controls/EnumString.h"
#include "app/login/LoginSupport.h"
#include "explorer/MenuLang.h"
#include "foundation/AppRegistry.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LanguageOptions.h"
#include "foundation/LocalProcShell.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "platform/Folders.h"
#include "serverapi/Account.h"

namespace vexil {
namespace {

using P = TLoginFormPage;

// The taskbar's progress look while the wizard is busy.
void TaskbarProgress(TTaskState state) {
  // The main controller may not exist yet, or no longer, and it may have no taskbar object; the
  // progress state is then left out.
  if (!MainControllerExists()) return;
  if (const auto taskbar = MainController().GetWinSevenConnect()) taskbar->SetProgressState(state);
}

}  // namespace

TLoginController::TLoginController() {
  NeedRelogin = false;
}

// Handlers given to workers hold alive_ only weakly. Setting the flag to false first turns a
// handler that comes later into a no-op, even if something still keeps the shared flag itself.
TLoginController::~TLoginController() {
  *alive_ = false;
  FForm = nullptr;
}

// A worker can end after the controller is gone, so the returned function looks at the weak flag
// before it touches `this`. The flag is not a lock: the test holds only because the end handlers
// run on the main thread, one after another.
std::function<void(TThread&)> TLoginController::Handler(
    void (TLoginController::*method)(TThread&)) {
  return [this, method, alive = std::weak_ptr<bool>(alive_)](TThread& Sender) {
    const auto living = alive.lock();
    if (living && *living) (this->*method)(Sender);
  };
}

// TEmptyException is the silent abort: not logged and not shown. A std::exception is logged and,
// with showText and a message that is not empty, shown; anything else is only logged. All three
// end the busy state.
void TLoginController::Guard(const char* context, bool showText,
                             const std::function<void()>& body) {
  try {
    body();
  } catch (const TEmptyException&) {
    // Processing reaches the window through Form(), which would make a new one, so it is called
    // only while a window exists.
    if (FForm != nullptr) Processing(false, TProcessingFormStatus::pfsNone);
  } catch (const std::exception& E) {
    LogAt(context);
    if (FForm == nullptr) return;
    Processing(false, TProcessingFormStatus::pfsNone);
    if (showText && *E.what() != '\0') FForm->SetErrorText(E.what());
  } catch (...) {
    LogAt(context);
    if (FForm != nullptr) Processing(false, TProcessingFormStatus::pfsNone);
  }
}

// CreateSyncForm's result is not used here: FForm is filled by OnFormCreate while the window is
// being made. If it is still null afterwards the silent abort is thrown, so a caller under Guard
// stops without a message.
ILoginForm& TLoginController::Form() {
  if (FForm == nullptr) {
    Synchronize([this] {
      // Another caller may have made the window while this one waited for the main thread; a
      // second must not be made.
      if (FForm != nullptr) return;
      try {
        CreateSyncForm();
      } catch (const EInvalidCast&) {
        // No wizard window in this program (a test host): said once.
        static bool reported = false;
        if (!std::exchange(reported, true)) LogAt("TLoginController.GetLoginForm");
      }
    });
  }
  if (FForm == nullptr) throw TEmptyException();
  return *FForm;
}

void TLoginController::DetachForm(ISyncForm* AForm) {
  TSyncFormController::DetachForm(AForm);
  FForm = nullptr;
}

// ---- The folder set up ----

TSyncFolderRef TLoginController::SFolder() const {
  // Sync() is reached only once gSync is known to hold an object, so this can also be asked before
  // synchronization is set up.
  if (!FSFolderId || gSync.Get() == nullptr) return {};
  return Sync().List.GetSFolderRef(*FSFolderId);
}

void TLoginController::SetSFolder(const TSyncFolder* AFolder) {
  FSFolderId = AFolder != nullptr ? std::optional<std::int64_t>(AFolder->ID) : std::nullopt;
}

// ---- Opening ----

void TLoginController::ChoosePage(TLoginFormPage APage) {
  if (FForm != nullptr) {
    // Going back to the start page begins the set-up anew, so the folder of the earlier pass is
    // let go.
    if (APage == P::lfpStart) SetSFolder(nullptr);
    FForm->SetActivePage(APage);
  } else {
    // A new window gets only the index here. OnFormShow sets the page again once the texts are
    // translated and the controls arranged.
    Form().SetActivePageIndex(static_cast<int>(APage));
  }
}

void TLoginController::ShowWindow() {
  if (!Form().GetVisible()) Form().Show();
}

void TLoginController::Open(TLoginFormPage APage, const std::string& AFolderLocation) {
  Guard("TLoginController.Open", false, [&] {
    Log().AddText("Open page=" + std::to_string(static_cast<int>(APage)), "TLoginController.Open");
    // When the old folder path still exists, the folder page is passed over: the sync folder is
    // set up again there and this call does not show the wizard.
    if (APage == P::lfpFolder && OldFolderPathExists()) {
      ReCreateSFolder(GetOldFolderPath(false, true));
      return;
    }
    TUserOptions& options = UserOptions();
    // Opening on the start page withdraws a remembered sign-in, and the change is saved at once so
    // that it also holds for the next run.
    if (APage == P::lfpStart && options.RememberMe) {
      options.RememberMe = false;
      options.Save();
    }
    // The introduction pages come only while NewSyncOnStartup is set. OnFinishMouseUp clears it,
    // so a later call returns here before any window is made.
    if (APage == P::lfpWizardPage1 && !options.NewSyncOnStartup) return;
    ChoosePage(APage);
    if (APage == P::lfpFolder) Form().SetBackButtonVisible(false);
    if (APage == P::lfpMissing) Form().SetMissingFolderLocationText(AFolderLocation);
    ShowWindow();
  });
}

void TLoginController::OpenForReLogin(TReloginType reloginType, bool AForceSignIn,
                                      bool AIgnoreReloginFlag) {
  Guard("TLoginController.OpenForReLogin", false, [&] {
    ChoosePage(P::lfpLogin);
    Form().SetLoginText(Account().Login());
    // With AIgnoreReloginFlag the flag keeps its present value; it is not cleared.
    if (!AIgnoreReloginFlag) NeedRelogin = true;
    ForceSignIn = AForceSignIn;
    if (Desktop().loggedIn()) {
      Form().SetBackButtonVisible(false);
      Form().SetNoAccountVisible(false);
    }
    // The reason must be stored after ChoosePage: that call may make the window, and OnFormCreate
    // resets formErrorStatus to fesNone. OnFormShow turns the stored reason into text.
    switch (reloginType) {
      case TReloginType::rlRelogin:
        formErrorStatus = TFormErrorStatus::fesPassword;
        break;
      case TReloginType::rlVerify:
        formErrorStatus = TFormErrorStatus::fesVerifyEmail;
        break;
      case TReloginType::rlAccRemoved:
        formErrorStatus = TFormErrorStatus::fesUserInactive;
        break;
      // These two bring no reason of their own and leave the status as it is.
      case TReloginType::rlNone:
      case TReloginType::rlReloginComplete:
        break;
    }
    HideMainWindow();
    ShowWindow();
  });
}

// ---- The window's life ----

void TLoginController::OnFormCreate(ILoginForm* AForm) {
  try {
    // This must come first: the setters below go through Form(), which would try to make another
    // window while FForm is null.
    FForm = AForm;
    // The counterpart is the Resume in OnFinishMouseUp.
    Desktop().Pause(true);
    SetToLogin(false);
    SetToRestore(true);
    SetToStandard(true);
    SetToDefaultFolder(true);
    SetToAllFolders(true);
    // While this is false, OnCloseQuery treats closing as leaving the program and asks first;
    // OnFinishMouseUp sets it to true.
    Desktop().openMain = false;
    SetSFolder(nullptr);
    formErrorStatus = TFormErrorStatus::fesNone;
    DetermineDefaultLocation();
    FForm->SetComputerName(InterfaceController()->GetComputerName());
    FillAutoComplete();
  } catch (...) {
    LogAt("TLoginController.OnFormCreate");
  }
}

void TLoginController::DetermineDefaultLocation() {
  try {
    // The user's home folder holds the sync folder by default.
    defaultLocation = HomeFolder();
    // An empty home folder takes the same way as a thrown failure: it is logged, defaultLocation
    // stays empty and the making of the window goes on.
    if (defaultLocation.empty()) throw TMyException("defaultLocation is empty");
  } catch (...) {
    defaultLocation.clear();
    LogAt("TLoginController.OnFormCreate");
  }
}

void TLoginController::FillAutoComplete() {
  try {
    const auto registry = Desktop().Registry;
    if (!registry) return;
    const std::optional<std::vector<std::string>> logins = registry->GetLoginRecent();
    // Without recent logins the edit simply gets no completion list.
    if (!logins || logins->empty()) return;
    auto* strings = new TEnumString(*logins);
    TAutoComplete::Init(FForm->GetLoginHandle(), strings);
    // The list is reference counted, so this function gives up its own reference instead of
    // deleting the object.
    strings->Release();
  } catch (...) {
    LogAt("TLoginController.InitAutoFill");
  }
}

void TLoginController::WriteMenuCaptions() {
  TUserOptions& options = UserOptions();
  const TLanguage* language = options.Language ? options.Language->GetCurrent() : nullptr;
  SetMenuLang((std::filesystem::path(options.Path) / "MenuLang.lng").string(), language);
}

void TLoginController::OnFormShow() {
  try {
    // Cleared before the page entry below, because entering lfpPreviousInstall sets it to true.
    canRestore = false;
    FForm->SetTranslation();
    WriteMenuCaptions();
    FForm->ArrangeControls(false);
    // Sets the page the window is already on, so that the entry ChoosePage left out for a new
    // window runs now.
    SetActivePage(ActivePage());
    // fesNone is passed over because applying it would wipe an error text already in the window.
    if (formErrorStatus != TFormErrorStatus::fesNone) SetFormErrorStatus(formErrorStatus);
  } catch (...) {
    LogAt("TLoginController.OnFormShow");
  }
}

void TLoginController::OnFormDestroy() {
  try {
    if (MainControllerExists()) {
      if (const auto taskbar = MainController().GetWinSevenConnect()) {
        taskbar->SetShowThumbImage(false);
      }
    }
  } catch (...) {
    LogAt("TLoginController.OnFormDestroy");
  }
  // Outside the try block, so that a failure at the taskbar cannot leave a pointer to a destroyed
  // window.
  FForm = nullptr;
  // The folder set up in this run is the folder list's again.
  SetSFolder(nullptr);
}

void TLoginController::OnChangeLanguageMessage() {
  Guard("TLoginController.OnChangeLanguageMessage", false, [&] {
    FForm->SetTranslation();
    WriteMenuCaptions();
    FForm->ArrangeControls(true);
    const TLoginFormPage page = ActivePage();
    // Only the sign-in and sign-up pages have the computer name row, which EnterPage also places
    // separately.
    if (page == P::lfpLogin || page == P::lfpSignUp) FForm->ArrangeComputerNameRow(page);
  });
}

void TLoginController::OnOpenLoginFormMessage(TLoginFormPage APage,
                                              const std::string& AFolderLocation) {
  Guard("TLoginController.OnOpenLoginFormMessage", false, [&] {
    SetActivePage(APage);
    if (APage == P::lfpMissing) {
      Form().SetBackButtonVisible(true);
      Form().SetMissingFolderLocationText(AFolderLocation);
    }
  });
}

void TLoginController::OnFillSpaceBarMessage() {
  Guard("TLoginController.OnFillSpaceBarMessage", false,
        [] { MainController().FillSpaceBar(true); });
}

void TLoginController::OnShowSyncFolderStatusMessage() {
  Guard("TLoginController.OnShowSyncFolderStatusMessage", false,
        [] { MainController().ShowSFolderStatus(true); });
}

// ---- Pages ----

TLoginFormPage TLoginController::ActivePage() {
  // Asking for the page makes the window when there is none. The cast needs the page indexes and
  // the enumeration's values to stay in the same order.
  return static_cast<TLoginFormPage>(Form().GetActivePageIndex());
}

void TLoginController::SetActivePage(TLoginFormPage APage) {
  Form().SetActivePage(APage);
}

void TLoginController::SetFocusedControl(TLoginFormPage APage) {
  if (APage == P::lfpLogin) Form().LoginSetFocus();
  if (APage == P::lfpSignUp) Form().FirstNameSetFocus();
}

void TLoginController::OnLoginPageChange() {
  try {
    // Comes before the button settings below, since ending the busy state changes Back and Next
    // itself.
    Processing(false, TProcessingFormStatus::pfsNone);
    ILoginForm& form = Form();
    // The window takes no input while its controls change. It is enabled again before
    // SetFocusedControl, as a disabled window cannot take the focus.
    form.SetEnabled(false);
    const int index = form.GetActivePageIndex();
    Log().AddText("Page " + std::to_string(index), "TfLogin.pcLoginChange");
    // Pages before the introduction show neither its content nor the page counter.
    if (index < static_cast<int>(P::lfpWizardPage1)) {
      form.ShowWizardPage(0);
      form.SetPageCounterText("");
    }
    // The defaults for each page; EnterPage then changes what differs, so a page without settings
    // of its own keeps these.
    form.SetNextButtonVisible(true);
    form.SetNextButtonEnabled(true);
    form.SetFinishButtonVisible(false);
    // This page is compared by its index and skips EnterPage; it shows neither Back nor Next.
    if (index == kRemindPasswordPage) {
      form.SetBackButtonVisible(false);
      form.SetNextButtonVisible(false);
    } else {
      EnterPage(static_cast<TLoginFormPage>(index));
    }
    form.SetEnabled(true);
    SetFocusedControl(static_cast<TLoginFormPage>(index));
  } catch (...) {
    LogAt("TfLogin.pcLoginChange");
  }
}

// Sets what a page needs beyond the defaults of OnLoginPageChange. The choices are drawn again
// from the controller's own fields, which keep them from page to page. FForm is used directly, so
// a window must exist.
void TLoginController::EnterPage(TLoginFormPage APage) {
  ILoginForm& form = *FForm;
  const auto counter = [&form](int page) {
    // The 4 is the number of introduction pages: on the second, the text is given 2 and 4.
    form.SetPageCounterText(TMyProc::Format2(TranslatedText("LoginForm", "pageOf_"), {page, 4}));
  };
  switch (APage) {
    case P::lfpStart:
      form.SetBackButtonVisible(false);
      form.SetToLogin(FToLogin);
      break;
    case P::lfpLogin:
      form.ArrangeComputerNameRow(P::lfpLogin);
      // Overrides the enabled default: after OpenForReLogin the login is filled in but the
      // password may still be missing.
      form.SetNextButtonEnabled(AllFilled({form.GetLoginText(), form.GetPasswordText()}));
      form.SetBackButtonVisible(true);
      break;
    case P::lfpSignUp:
      form.ArrangeComputerNameRow(P::lfpSignUp);
      form.SetNextButtonEnabled(AllFilled({form.GetSignUpEmailText(), form.GetSignUpPasswordText(),
                                           form.GetFirstNameText(), form.GetLastNameText()}));
      form.SetBackButtonVisible(true);
      break;
    case P::lfpPreviousInstall:
      form.SetToRestore(FToRestore);
      // Lets the install type page show Back, which is hidden there when this page was not visited
      // since the window was shown.
      canRestore = true;
      form.SetPreviousInstallText(
          WizardText("LoginForm", "lpIText1_", {"Vexil", Account().Login()}));
      form.SetBackButtonVisible(false);
      break;
    case P::lfpAccountType:
      break;
    case P::lfpInstallType:
      form.SetToStandard(FToStandard);
      form.SetBackButtonVisible(canRestore);
      break;
    case P::lfpFolder:
      form.SetToDefaultFolder(FToDefaultFolder);
      form.SetBackButtonVisible(true);
      break;
    case P::lfpSelectFolders:
      form.SetToAllFolders(FToAllFolders);
      break;
    case P::lfpMissing:
      form.SetBackButtonVisible(true);
      break;
    case P::lfpWizardPage1:
      form.SetErrorText("");
      counter(1);
      form.SetBackButtonVisible(false);
      form.SetFinishButtonVisible(false);
      form.SetNextButtonVisible(true);
      form.ShowWizardPage(1);
      break;
    case P::lfpWizardPage2:
    case P::lfpWizardPage3: {
      const int page = APage == P::lfpWizardPage2 ? 2 : 3;
      counter(page);
      form.SetBackButtonVisible(true);
      form.SetFinishButtonVisible(false);
      form.SetNextButtonVisible(true);
      form.ShowWizardPage(page);
      break;
    }
    case P::lfpWizardPage4:
      counter(4);
      EnterLastIntroductionPage();
      form.SetNextButtonVisible(false);
      form.SetFinishButtonVisible(true);
      // Enabled explicitly, because OnFinishMouseUp disables the button when it is pressed.
      form.SetFinishButtonEnabled(true);
      form.ShowWizardPage(4);
      break;
  }
}

// The media search is offered on a first run of an account with a sync
// folder, where the installation allows it, checked for sync users.
void TLoginController::EnterLastIntroductionPage() {
  const auto registry = Desktop().Registry;
  // The registry pointer is tested before it is used; when it is null the search is not offered.
  const bool offered = UserOptions().NewSearchedMediaOnStartup && Sync().List.Count() > 0 &&
                       registry && registry->GetMediaSearch();
  FForm->SetSearchMediaVisible(offered);
  if (offered) FForm->SetSearchMediaChecked(Account().SyncUser.load());
}

// ---- Busy state ----

void TLoginController::Processing(bool AInProcess, TProcessingFormStatus AStatus) {
  // The code that makes the folder must clear creatingSFolder before it ends the busy state, or
  // the call returns here and the wizard stays busy.
  if (!AInProcess && creatingSFolder) return;
  try {
    ILoginForm& form = Form();
    form.SetLoginPageEnabled(!AInProcess);
    const TLoginFormPage page = ActivePage();
    if (AInProcess) {
      TaskbarProgress(TTaskState::Identerminate);
      // With pfsNone the wizard turns busy with the animation alone, without a status text.
      if (AStatus != TProcessingFormStatus::pfsNone) {
        form.ResetProcessingStatusColor();
        form.SetProcessingStatusText(TMyProc::GetStatusText(AStatus));
        form.SetProcessingStatusVisible(true);
      }
      form.SetBackButtonEnabled(false);
      form.SetNextButtonEnabled(false);
      form.StartAnimate();
    } else {
      TaskbarProgress(TTaskState::Noprogres);
      form.SetProcessingStatusVisible(false);
      form.SetBackButtonEnabled(true);
      // Next is not simply enabled again: on the account pages the change handlers decide it. The
      // other pages named here get it back at once, and on the rest it is left alone.
      if (page == P::lfpLogin) {
        OnLoginChange();
      } else if (page == P::lfpSignUp) {
        OnSignUpEmailChange();
      } else if (page == P::lfpStart || (page >= P::lfpPreviousInstall && page <= P::lfpFolder)) {
        form.SetNextButtonEnabled(true);
      }
      form.StopAnimate();
    }
    // From the folder selection page on, the main controller's animation is no longer driven from
    // here.
    if (page < P::lfpSelectFolders && MainControllerExists()) {
      MainController().StartAnimate(AInProcess);
    }
  } catch (...) {
    LogAt("TLoginController.Processing");
  }
}

// ---- Choices ----

void TLoginController::SetToDefaultFolder(bool Value) {
  // The field is written before the window is asked for, so the choice is kept even when Form()
  // throws; EnterPage draws it from there. The setters below work the same way.
  FToDefaultFolder = Value;
  Form().SetToDefaultFolder(Value);
}

void TLoginController::SetToAllFolders(bool Value) {
  FToAllFolders = Value;
  Form().SetToAllFolders(Value);
}

void TLoginController::SetToStandard(bool Value) {
  FToStandard = Value;
  Form().SetToStandard(Value);
}

void TLoginController::SetToLogin(bool Value) {
  FToLogin = Value;
  Form().SetToLogin(Value);
}

void TLoginController::SetToRestore(bool Value) {
  FToRestore = Value;
  Form().SetToRestore(Value);
}

// ---- Error status ----

void TLoginController::SetFormErrorStatus(TFormErrorStatus AFormErrorStatus) {
  ILoginForm& form = Form();
  switch (AFormErrorStatus) {
    case TFormErrorStatus::fesNone:
      form.SetResendConfirmationVisible(false);
      form.SetErrorText("");
      break;
    case TFormErrorStatus::fesVerifyEmail:
      // Only this status offers to send the confirmation again.
      form.SetResendConfirmationVisible(true);
      // The login the user signs in with; the options hold it only once a
      // sign-in succeeded.
      form.SetErrorText(
          TMyProc::Format2(TranslatedText("Errors", "verifyEmailExt"), {Account().Login()}));
      break;
    case TFormErrorStatus::fesPassword:
      form.SetErrorText(TranslatedText("Errors", "incorrectPassword2"));
      break;
    case TFormErrorStatus::fesUserInactive:
      form.SetResendConfirmationVisible(false);
      form.SetErrorText(TranslatedText("Errors", "UserInactive"));
      break;
  }
  // Stored last, so that a failure to reach the window leaves the former status in place.
  formErrorStatus = AFormErrorStatus;
}

void TLoginController::ShowWorkerError(const std::string& text) {
  // The word "error" is a marker and is replaced by a general text; any other text is shown as it
  // came.
  Form().SetErrorText(text == "error" ? TranslatedText("Errors", "programExecution") : text);
}

// ---- The end ----

void TLoginController::OnFinishMouseUp() {
  try {
    ILoginForm& form = Form();
    // Disabled first, so that a second press does not run the steps twice; the catch block enables
    // it again for another try.
    form.SetFinishButtonEnabled(false);
    std::string browse, url;
    const bool openFolder = form.GetOpenFolderChecked();
    const bool searchMedia = form.GetSearchMediaChecked();
    // Without a sync object or an active folder `browse` stays empty, and the branch below then
    // opens no folder.
    if (openFolder && gSync.Get() != nullptr) {
      const TSyncFolderRef active = Sync().GetActiveSFolderRef();
      if (active.get() != nullptr) browse = active.get()->PCFolder;
      if (Desktop().Params.afterInstall && UserOptions().Language) {
        SaveLanguage("");
        url = InstallPage();
      }
    }
    // A chosen media search is handed both the folder and the page; only without it does this
    // method open them itself.
    if (searchMedia) {
      if (SearchNewFiles) {
        SearchNewFiles(browse, url);
      } else {
        MainController().SearchNewFiles(browse, url);
      }
    } else if (openFolder) {
      if (!browse.empty()) TLocalProc::BrowseFolder(browse, true, false);
      if (!url.empty()) OpenBrowser(url);
    }
    TUserOptions& options = UserOptions();
    // Saved so that the introduction and the offer of a media search do not come back on the next
    // start.
    options.NewSyncOnStartup = false;
    options.NewSearchedMediaOnStartup = false;
    options.Save();
    // Must be set before Close, since OnCloseQuery reads it: true lets the window go without the
    // exit question.
    Desktop().openMain = true;
    // When a media search was chosen, the resuming is not done here.
    if (!searchMedia) Desktop().Resume();
    form.Close();
  } catch (...) {
    LogAt("TLoginController.OnFinishMouseUp");
    if (FForm != nullptr) FForm->SetFinishButtonEnabled(true);
  }
}

void TLoginController::SaveLanguage(const std::string& /*ALanguage*/) {
  UserOptions().Save();
}

bool TLoginController::OnCloseQuery() {
  try {
    // The wizard was finished, so closing it does not end the program.
    if (Desktop().openMain) return true;
    // Every answer but OK, including a dismissed box, keeps the wizard open.
    if (TMyProc::MessageBox(TranslatedText("Confirms", "Exit"), "Vexil", mtConfirmation,
                            {mbOK, mbCancel}) != mrOk) {
      return false;
    }
    if (Desktop().Params.afterInstall) {
      SaveLanguage("");
      OpenBrowser(InstallPage());
    }
    // The program ends as from the tray menu's exit, once the window has
    // closed: errors during the shutdown are logged, not shown.
    Desktop().stopProcess = true;
    // The exit is posted, not called, because this handler still runs inside the window's closing.
    // Without an interface or main controller nothing is posted.
    const auto controller = gInterfaceController.Get();
    if (controller && MainControllerExists()) {
      controller->PostMessage(MainController().Handle(), WM_SYNCHRONIZE, 0, 0,
                              std::function<void()>([] {
                                // Tested again, as the main controller may be gone by the time the
                                // message is handled.
                                if (MainControllerExists()) MainController().SyncExit();
                              }));
    }
    return true;
  } catch (...) {
    LogAt("TLoginController.OnCloseQuery");
    // After a failure the window stays open, so the user can try again.
    return false;
  }
}

void TLoginController::OpenBrowser(const std::string& url) {
  InterfaceController()->OpenInternetExplorer(url, true, false);
}

void TLoginController::TakeDefaultComputerName() {
  TUserOptions& options = UserOptions();
  // A name that is already set is kept; only an empty one is filled.
  if (options.ComputerName().empty())
    options.SetComputerName(InterfaceController()->GetComputerName());
}

}  // namespace vexil
