#pragma once

#include <string>

#include "app/forms/SyncFormController.h"
#include "app/forms/WindowKey.h"

namespace vexil {

// The pages of the sign-in and first-run wizard, the value being the page's
// index in the window. The window has one more page, the password reminder
// (kRemindPasswordPage), which has no value of its own; no flow leads to
// lfpAccountType, whose page is empty.
enum class TLoginFormPage : int {
  lfpStart,
  lfpLogin,
  lfpSignUp,
  lfpPreviousInstall,
  lfpAccountType,
  lfpInstallType,
  lfpFolder,
  lfpSelectFolders,
  lfpMissing,
  lfpWizardPage1,
  lfpWizardPage2,
  lfpWizardPage3,
  lfpWizardPage4
};
inline constexpr int kRemindPasswordPage = 13;
inline constexpr int kLoginPageCount = 14;

// The account problem the sign-in page shows.
enum class TFormErrorStatus : int { fesNone, fesVerifyEmail, fesPassword, fesUserInactive };

// The wizard window as its controller sees it (window class "TfLogin"). The
// controller reaches the window only through these operations; the window
// hands every user action to the controller. Main thread.
class ILoginForm : public virtual ISyncForm {
 public:
  // The error line: "$NEW_LINE$" breaks lines; an empty text hides it.
  virtual void SetErrorText(const std::string& Value) = 0;
  // Lays out every page; true after a language change.
  virtual void ArrangeControls(bool AReArrange) = 0;
  // Switches to the page and runs the page-entry logic, also when the page
  // does not change.
  virtual void SetActivePage(TLoginFormPage APage) = 0;
  void SetTranslation() override = 0;
  virtual int GetActivePageIndex() = 0;
  WindowHandle GetHandle() override = 0;
  virtual void SetBackButtonVisible(bool Value) = 0;
  virtual void SetResendConfirmationVisible(bool Value) = 0;
  virtual std::string GetLoginText() = 0;
  virtual void SetLoginText(const std::string& Value) = 0;
  // The login edit's own handle (0 when it has none).
  virtual WindowHandle GetLoginHandle() = 0;
  virtual void SetComputerName(const std::string& Value) = 0;
  virtual void SetNextButtonEnabled(bool Value) = 0;
  // Hiding Next also disables it.
  virtual void SetNextButtonVisible(bool Value) = 0;
  virtual std::string GetPasswordText() = 0;
  virtual void SetPasswordText(const std::string& Value) = 0;
  virtual std::string GetComputerName() = 0;
  virtual void SetSplitPanelVisible(bool Value) = 0;
  virtual std::string GetSignUpEmailText() = 0;
  virtual void SetSignUpEmailText(const std::string& Value) = 0;
  virtual std::string GetSignUpPasswordText() = 0;
  virtual void SetSignUpPasswordText(const std::string& Value) = 0;
  virtual std::string GetFirstNameText() = 0;
  virtual void SetFirstNameText(const std::string& Value) = 0;
  virtual std::string GetLastNameText() = 0;
  virtual void SetLastNameText(const std::string& Value) = 0;
  virtual std::string GetFolderLocationText() = 0;
  virtual std::string GetMissingFolderLocationText() = 0;
  virtual void SetFolderLocationText(const std::string& Value) = 0;
  virtual void SetMissingFolderLocationText(const std::string& Value) = 0;
  // The five choices; true means the first-named label (log in, restore,
  // standard, default location, all folders).
  virtual void SetToDefaultFolder(bool Value) = 0;
  virtual void SetToAllFolders(bool Value) = 0;
  virtual void SetToStandard(bool Value) = 0;
  virtual void SetToLogin(bool Value) = 0;
  virtual void SetToRestore(bool Value) = 0;
  virtual void SetFinishButtonEnabled(bool Value) = 0;
  virtual bool GetFinishButtonEnabled() = 0;
  // Hiding Finish also disables it.
  virtual void SetFinishButtonVisible(bool Value) = 0;
  virtual bool GetOpenFolderChecked() = 0;
  virtual bool GetSearchMediaChecked() = 0;
  virtual void SetSearchMediaChecked(bool Value) = 0;
  virtual void SetBackButtonEnabled(bool Value) = 0;
  // Moves the computer-name row onto the page (lfpLogin or lfpSignUp;
  // other pages do nothing).
  virtual void ArrangeComputerNameRow(TLoginFormPage APage) = 0;
  virtual void SetPreviousInstallText(const std::string& Value) = 0;
  virtual void SetPageCounterText(const std::string& Value) = 0;
  // 0 hides the introduction text, 1 to 4 draw that page's.
  virtual void ShowWizardPage(int APage) = 0;
  virtual void SetSearchMediaVisible(bool Value) = 0;
  virtual void SetRemindPasswordVisible(bool Value) = 0;
  virtual std::string GetRemindPasswordEmailText() = 0;
  virtual void SetRemindPasswordEmailText(const std::string& Value) = 0;
  virtual void SetRemindPasswordButtonEnabled(bool Value) = 0;
  virtual void LoginSetFocus() = 0;
  virtual void FirstNameSetFocus() = 0;
  virtual void RemindPasswordEmailSetFocus() = 0;
  virtual void StartAnimate() = 0;
  virtual void StopAnimate() = 0;
  virtual void SetProcessingStatusVisible(bool Value) = 0;
  virtual void SetProcessingStatusText(const std::string& Value) = 0;
  virtual void ResetProcessingStatusColor() = 0;
  // Every control of every page but the close button, the status line and
  // the pictures.
  virtual void SetLoginPageEnabled(bool Value) = 0;
  // The window's own enabled state.
  virtual void SetEnabled(bool Value) = 0;
  virtual void SetNoAccountVisible(bool Value) = 0;
  // Switches the page without the page-entry logic.
  virtual void SetActivePageIndex(int Value) = 0;
  virtual bool GetNextButtonEnabled() = 0;
  virtual void DisableTestTimer() = 0;
  virtual bool GetVisible() = 0;
};

// The wizard's key; the login controller makes the window.
class TLoginController;
inline constexpr TWindowKey<ILoginForm, TLoginController> kLoginWindow{"TfLogin",
                                                                       "TLoginController"};

}  // namespace vexil
