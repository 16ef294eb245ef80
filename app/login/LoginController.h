#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/forms/SyncFormController.h"
#include "app/login/LoginForm.h"
#include "foundation/MyObjects.h"
#include "model/SyncFolderRow.h"
#include "platform/Thread.h"
#include "serverapi/ConnectionGate.h"

class QCompleter;

namespace vexil {

// The sign-in and first-run wizard's controller, one for the run (TGUI
// owns it): the window "TfLogin" is made hidden on first need and frees
// itself when it closes; only Open and OpenForReLogin show it. The account
// pages (start, sign-in, sign-up), re-login, unlink, the introduction pages
// and closing are here (LoginController.cpp, LoginAccount.cpp), the set-up
// of the first sync folder in LoginSetup.cpp and the automatic test mode
// ("-test") in LoginAutoTest.cpp.
//
// Main thread: window events, window messages and the end handlers of the
// workers it starts (which run there). A caller on another thread that makes
// the window waits for the main loop to make it, and gets none once the loop
// stopped. Every handler logs its failure under "TLoginController.<name>"
// and leaves the wizard usable; the silent abort shows nothing.
class TLoginController : public TSyncFormController {
 public:
  TLoginController();
  ~TLoginController() override;

  std::string GetFormClass() override { return kLoginWindow.window; }
  // The window is going (its destroy handler): the controller forgets it.
  void DetachForm(ISyncForm* AForm) override;

  // ---- The main controller's calls ----
  void Open(TLoginFormPage APage, const std::string& AFolderLocation = "");
  void OpenForReLogin(TReloginType reloginType, bool AForceSignIn, bool AIgnoreReloginFlag);

  // ---- Window events ----
  void OnFormCreate(ILoginForm* AForm);
  void OnFormShow();
  void OnFormDestroy();
  // Whether the window may close; an early close asks and ends the program.
  bool OnCloseQuery();
  // Next and Back do nothing while the sync folder is being made: a second
  // press (a double click) must not make the folder again.
  void OnNextMouseUp();
  void OnBackMouseUp();
  void OnFinishMouseUp();
  void OnLoginPageChange();
  void OnLoginChange();
  void OnSignUpEmailChange();
  void OnChangeMouseUp();
  void OnMissingChangeMouseUp();
  void OnSelectMouseUp();
  void OnForgotPasswordMouseUp();
  void OnResendConfirmationClick();
  void OnTermsOfUseMouseUp();
  void OnNoAccountMouseUp();
  void OnRemindPasswordEmailMouseUp();
  // The window's messages 0x04C9, 0x0407, 0x0406, 0x0405.
  void OnChangeLanguageMessage();
  void OnOpenLoginFormMessage(TLoginFormPage APage, const std::string& AFolderLocation);
  void OnFillSpaceBarMessage();
  void OnShowSyncFolderStatusMessage();
  // The window's 500 ms test timer (runs only with "-test").
  void OnAutoTest();
  // The busy state; also 0x0401 from a worker. While the sync folder is
  // being made the wizard stays busy: an end of the busy state that comes
  // meanwhile (a worker's message) changes nothing.
  void Processing(bool AInProcess, TProcessingFormStatus AStatus);

  // ---- The wizard's steps ----
  void SetActivePage(TLoginFormPage APage);
  void SetFocusedControl(TLoginFormPage APage);
  void SetFormErrorStatus(TFormErrorStatus AFormErrorStatus);
  // The end of the set-up: the wizard closes (not a first run, or a
  // restore) or the introduction pages follow.
  void OpenWizard();
  // Sets the sync folder up again at APath without showing the wizard;
  // TMyException for an empty path.
  void ReCreateSFolder(const std::string& APath);
  void OpenForReCreateError();
  void DoUnlinkOnLogin();
  bool RemindPass(const std::string& AEMail);
  // Nil, or a local folder without a sub-folder.
  static bool NoSubFolders(TSyncFolder* ASFolder);
  // The selection page, ready for the user.
  void ChooseFolders();
  // Saves the user options (the argument is not used).
  void SaveLanguage(const std::string& ALanguage);

  // ---- Worker results, on the main thread ----
  void OnLoginTerminate(TThread& Sender);
  void OnSignUpTerminate(TThread& Sender);
  void OnGetAccountDataTerminate(TThread& Sender);
  void OnLoadDataTerminate(TThread& Sender);
  void OnCreateSFolderTerminate(TThread& Sender);
  void OnUnlinkAccountTerminate(TThread& Sender);
  void OnVerifyEmailTerminate(TThread& Sender);
  void OnRemindPassTerminate(TThread& Sender);

  // ---- The choices; each setter redraws its choice in the window ----
  bool ToDefaultFolder() const { return FToDefaultFolder; }
  void SetToDefaultFolder(bool Value);
  bool ToAllFolders() const { return FToAllFolders; }
  void SetToAllFolders(bool Value);
  bool ToStandard() const { return FToStandard; }
  void SetToStandard(bool Value);
  bool ToLogin() const { return FToLogin; }
  void SetToLogin(bool Value);
  bool ToRestore() const { return FToRestore; }
  void SetToRestore(bool Value);

  // A sign-in without the wizard's page (saved options from a run that had
  // no name) takes the computer's own name as the wizard's name field does,
  // so that this computer's identity, its conflicted copies and its history
  // entries carry a name.
  static void TakeDefaultComputerName();

  // The sync folder set up in this wizard run while the window lives. The
  // folder list keeps it: each use finds it there again, so that nothing
  // keeps a folder the list let go (empty then, or when none is set up).
  TSyncFolderRef SFolder() const;
  void SetSFolder(const TSyncFolder* AFolder);
  std::string defaultLocation;
  TFormErrorStatus formErrorStatus = TFormErrorStatus::fesNone;
  bool ForceSignIn = false;
  bool NeedRelogin = false;

  // The bytes free for the user at a folder (0 when unknown); the free-space
  // call of the platform unless a test sets it.
  std::function<std::int64_t(const std::string& folder)> FreeSpace;
  // The media search over the active sync folder; the main controller's
  // unless a test sets it.
  std::function<void(const std::string& browse, const std::string& url)> SearchNewFiles;

  // The window, or nil; never makes it.
  ILoginForm* CurrentForm() const { return FForm; }

 private:
  // The window, made hidden on the main thread when there is none; raises
  // TMyException when none can be made.
  ILoginForm& Form();
  // The page of an open wizard through SetActivePage, of a new window
  // through SetActivePageIndex (its entry runs when it is shown).
  void ChoosePage(TLoginFormPage APage);
  void ShowWindow();
  void FillAutoComplete();
  void DetermineDefaultLocation();
  void WriteMenuCaptions();
  TLoginFormPage ActivePage();
  void EnterPage(TLoginFormPage APage);
  void EnterLastIntroductionPage();
  // Next on the account pages.
  void NextOnStart();
  void NextOnLogin();
  void NextOnSignUp();
  // A re-login: the typed credentials are tried first; only an accepted
  // sign-in stores them (OnReLoginTerminate).
  void OnReLoginTerminate(TThread& Sender);
  void CompleteReLogin();
  // The credentials the service accepted, remembered.
  void SaveCredentials();
  // An error text of a worker: "error" is an unexpected failure.
  void ShowWorkerError(const std::string& text);
  void StartAccountData();
  // Next on the set-up pages (LoginSetup.cpp).
  void NextOnPreviousInstall();
  void NextOnInstallType();
  void NextOnFolder();
  void NextOnSelectFolders();
  void NextOnMissing();
  void FolderChecks();
  // The warning before the folder is set up at currentLocation, or empty.
  std::string FolderWarning(const std::string& target);
  std::int64_t AccountRootSize();
  void MoveSetUpFolder(TSyncFolder& folder, const std::string& target);
  void CreateSyncFolder(const std::string& path);
  void StartSynchronization(bool newlyCreated);
  void OpenBrowser(const std::string& url);
  // Runs a handler's body: logs a failure under `context`, ends the busy
  // state and, with `showText`, shows the failure's message.
  void Guard(const char* context, bool showText, const std::function<void()>& body);
  // The end handler of a worker, run only while the controller exists.
  std::function<void(TThread&)> Handler(void (TLoginController::*method)(TThread&));

  ILoginForm* FForm = nullptr;
  std::optional<std::int64_t> FSFolderId;
  bool FToStandard = true;
  bool canRestore = false;
  bool FToRestore = true;
  bool FToLogin = false;
  bool FToDefaultFolder = true;
  bool FToAllFolders = true;
  QCompleter* _autoComplete = nullptr;  // belongs to the login edit
  std::string currentLocation;
  bool localFolderCreated = false;
  // From the start of the sync folder's creation to its end handler.
  bool creatingSFolder = false;
  std::string remindEmail_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vexil
