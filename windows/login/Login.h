#pragma once

#include <QPointer>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/forms/FormBuilder.h"
#include "app/forms/SyncForm.h"
#include "app/login/LoginForm.h"

class QLabel;
class QLineEdit;

namespace vexil {

class TImageLibrary;

class TImage;
class TImageList;
class TLoginController;
class TsAnimatedImage;
class TsPNGButton;
class TsPageControlEx;
class TfWelcomeFrame;
class WindowTimer;

// The sign-in and first-run wizard (class "TfLogin", caption "Vexil " and
// the setup word): a frameless window of its background picture with a page
// control of fourteen pages whose tabs never show; the background, the
// introduction text, Back, Next, the close button, the page counter, the
// busy animation and the status line move onto the page that becomes
// active. It draws its pages, texts, error line, choices and introduction
// texts, fades in on the program clock and hands every user action to its
// controller (TLoginController, its creator). Behind it stands the backdrop
// (TfWelcomeFrame) unless the picture library says "SHOW_BORDERS" "0". It
// is dragged by its background, frees itself when it closes (the controller
// decides whether it may) and closes its backdrop.
//
// Main thread. Its bus window takes the workers' busy messages, the sync
// engine's open request, the language change and its two timers.
class TfLogin : public TSyncForm, public ILoginForm {
 public:
  explicit TfLogin(ISyncFormController* Controller);
  ~TfLogin() override;

  // TSyncForm.
  void OnCreate() override;
  void OnDestroy() override;
  void OnShow() override;
  TCloseAction OnClose() override;

  // ISyncForm, as the base form does it.
  void InitForm() override {}
  void SetControls() override {}
  void Close() override { TSyncForm::Close(); }
  void Hide() override { TSyncForm::Hide(); }
  int ShowModal() override { return TSyncForm::ShowModal(); }
  void Show() override { TSyncForm::Show(); }
  void Processing(bool /*InProcess*/) override {}
  void SetVisible(bool Value) override { TSyncForm::SetVisible(Value); }
  bool IsFormVisible() override { return TSyncForm::IsFormVisible(); }

  // ILoginForm.
  void SetErrorText(const std::string& Value) override;
  void ArrangeControls(bool AReArrange) override;
  void SetActivePage(TLoginFormPage APage) override;
  void SetTranslation() override;
  int GetActivePageIndex() override;
  WindowHandle GetHandle() override { return TSyncForm::GetHandle(); }
  void SetBackButtonVisible(bool Value) override;
  void SetResendConfirmationVisible(bool Value) override;
  std::string GetLoginText() override;
  void SetLoginText(const std::string& Value) override;
  WindowHandle GetLoginHandle() override;
  void SetComputerName(const std::string& Value) override;
  void SetNextButtonEnabled(bool Value) override;
  void SetNextButtonVisible(bool Value) override;
  std::string GetPasswordText() override;
  void SetPasswordText(const std::string& Value) override;
  std::string GetComputerName() override;
  void SetSplitPanelVisible(bool Value) override;
  std::string GetSignUpEmailText() override;
  void SetSignUpEmailText(const std::string& Value) override;
  std::string GetSignUpPasswordText() override;
  void SetSignUpPasswordText(const std::string& Value) override;
  std::string GetFirstNameText() override;
  void SetFirstNameText(const std::string& Value) override;
  std::string GetLastNameText() override;
  void SetLastNameText(const std::string& Value) override;
  std::string GetFolderLocationText() override;
  std::string GetMissingFolderLocationText() override;
  void SetFolderLocationText(const std::string& Value) override;
  void SetMissingFolderLocationText(const std::string& Value) override;
  void SetToDefaultFolder(bool Value) override;
  void SetToAllFolders(bool Value) override;
  void SetToStandard(bool Value) override;
  void SetToLogin(bool Value) override;
  void SetToRestore(bool Value) override;
  void SetFinishButtonEnabled(bool Value) override;
  bool GetFinishButtonEnabled() override;
  void SetFinishButtonVisible(bool Value) override;
  bool GetOpenFolderChecked() override;
  bool GetSearchMediaChecked() override;
  void SetSearchMediaChecked(bool Value) override;
  void SetBackButtonEnabled(bool Value) override;
  void ArrangeComputerNameRow(TLoginFormPage APage) override;
  void SetPreviousInstallText(const std::string& Value) override;
  void SetPageCounterText(const std::string& Value) override;
  void ShowWizardPage(int APage) override;
  void SetSearchMediaVisible(bool Value) override;
  void SetRemindPasswordVisible(bool Value) override;
  std::string GetRemindPasswordEmailText() override;
  void SetRemindPasswordEmailText(const std::string& Value) override;
  void SetRemindPasswordButtonEnabled(bool Value) override;
  void LoginSetFocus() override;
  void FirstNameSetFocus() override;
  void RemindPasswordEmailSetFocus() override;
  void StartAnimate() override;
  void StopAnimate() override;
  void SetProcessingStatusVisible(bool Value) override;
  void SetProcessingStatusText(const std::string& Value) override;
  void ResetProcessingStatusColor() override {}
  void SetLoginPageEnabled(bool Value) override;
  void SetEnabled(bool Value) override;
  void SetNoAccountVisible(bool Value) override;
  void SetActivePageIndex(int Value) override;
  bool GetNextButtonEnabled() override;
  void DisableTestTimer() override;
  bool GetVisible() override;

  // What tests look at.
  QWidget* Page(int Index) const;
  // The text the error line was given, its line breaks as they were made.
  const std::string& ErrorText() const { return FErrorText; }
  // Every opacity the fade-in set, in 1/255.
  const std::vector<int>& AlphaValues() const { return FAlphaValues; }
  TfWelcomeFrame* Backdrop() const;
  // Keeps the backdrop directly behind the wizard (both shown).
  void ArrangeWelcomeFrame();
  // The background and whether the backdrop shows, from the picture
  // library; without it the built-in pictures stay. The creation takes the
  // library beside the program.
  void LoadLibraryPictures(const TImageLibrary& Library);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct TChoice {
    QLabel* whenTrue = nullptr;   // the first-named label
    QLabel* whenFalse = nullptr;  // the other
    TsPNGButton* plain = nullptr;
    TsPNGButton* checked = nullptr;
    bool value = true;
    void (TLoginController::*set)(bool) = nullptr;
  };
  struct TCheckOption {
    QLabel* label = nullptr;
    TsPNGButton* plain = nullptr;
    TsPNGButton* checked = nullptr;
  };
  // The controls of one introduction page that every such page has.
  struct TIntroduction {
    QLabel* header = nullptr;  // the translated header
    TImage* picture = nullptr;
    QLabel* text = nullptr;  // never shown: drawn into iText between its quotes
  };
  // One paragraph of the missing folder's page.
  struct TParagraph {
    QLabel* text = nullptr;
  };
  TLoginController* LoginController() const;
  // Building the pages (LoginPages.cpp).
  void MakeControls();
  void MakeSharedControls();
  void MakeStartPage();
  void MakeLoginPage();
  void MakeSignUpPage();
  void MakeSetUpPages();
  void MakeMissingPage();
  void MakeIntroductionPages();
  void MakeRemindPage();
  // The pages' tables of controls (in LoginPages.cpp, each in its page's
  // Make) are built by the form builder in their stacking order; every
  // control then takes the wizard's look of its class (Dress).
  void Build(std::span<const TFormRow<TfLogin>> rows);
  template <class Group>
  void BuildGroup(Group& group, std::span<const TFormRow<Group>> rows,
                  const std::string& suffix = std::string());
  void Dress(QWidget* control, const TControlSpec& spec);
  static constexpr std::array<TFormRow<TChoice>, 4> ChoiceRows(
      const char* page, TPlace first, const char* whenTrue, TTextKey trueText,
      const char* whenFalse, TTextKey falseText, const char* radio, const char* radioChecked);
  static constexpr std::array<TFormRow<TCheckOption>, 3> OptionRows(const char* label, TPlace place,
                                                                    TTextKey text,
                                                                    const char* plain,
                                                                    const char* checked);
  static constexpr std::array<TFormRow<TIntroduction>, 3> IntroductionRows(
      const char* page, const char* header, TTextKey headerText, const char* picture,
      const char* pictureName, const char* text);
  void MakeChoice(TChoice& choice, std::span<const TFormRow<TChoice>> rows,
                  void (TLoginController::*set)(bool));
  void MakeCheckOption(TCheckOption& option, std::span<const TFormRow<TCheckOption>> rows,
                       bool checked);
  // Layout (LoginPages.cpp).
  void PlaceControls();
  void PlaceChoice(const TChoice& choice, int left, int top);
  void PlaceSecondChoice(const TChoice& choice);
  void PlaceFolderLocation();
  void PlaceSharedControls();
  void PlaceErrorLine();
  void ArrangeRadioPair(TChoice& choice, bool value);
  void ToggleOption(TCheckOption& option);
  void MoveSharedControls();
  void ApplyFonts();
  // Texts (LoginTexts.cpp).
  void ApplyTexts();
  void DrawQuoteText(int APage);
  int TextRoom(int APage) const;
  // Messages and timers.
  LResult WndProc(Message& message);
  void OnAlphaTimer();
  void PlaceBackdrop();
  void OnPageChange();
  void OnLabelClick(QObject* label);
  QLineEdit* ComputerNameEdit() const { return eComputerName; }

  QPointer<TfWelcomeFrame> FBackdrop;
  bool FShowBorders = true;
  WindowHandle FBusWindow = 0;
  std::unique_ptr<WindowTimer> tmrAlpha;
  std::unique_ptr<WindowTimer> tmrAutoTest;
  int FAlpha = 1;
  std::vector<int> FAlphaValues;
  std::string FErrorText;
  int FWrapWidth = 0;
  bool FAttached = false;         // the page control's change handler
  bool FNoAccountAllowed = true;  // SetNoAccountVisible's last word
  TLoginFormPage FComputerNameRowPage = TLoginFormPage::lfpLogin;
  QPoint FDragOffset;
  bool FDragging = false;
  std::unique_ptr<TFormBuilder> FBuilder;

  // Window-wide.
  TImage* iLogin = nullptr;
  TImage* iText = nullptr;
  QImage FQuoteLeft, FQuoteRight;
  QLabel* lPage = nullptr;
  QLabel* lProcessingStatus = nullptr;
  TImageList* FLoadFrames = nullptr;
  TsAnimatedImage* gaLoad = nullptr;
  TsPNGButton* pngbBack = nullptr;
  TsPNGButton* pngbNext = nullptr;
  TsPNGButton* pngbExit = nullptr;
  TsPageControlEx* pcLogin = nullptr;
  std::array<QWidget*, kLoginPageCount> FPages{};

  // Start.
  TChoice FLoginChoice;
  QLabel* lSYouCanLogin = nullptr;
  TImage* iSStar = nullptr;
  // Sign-in.
  QLabel *lLogInToCorvane = nullptr, *lLogin = nullptr, *lPassword = nullptr;
  QLineEdit *eLogin = nullptr, *ePassword = nullptr;
  QLabel *lForgotPassword = nullptr, *wlResendConfirmation = nullptr, *lLYouCanLogin = nullptr;
  QLabel *lNoAcc1 = nullptr, *wlNoAccLink = nullptr, *lNoAcc2 = nullptr;
  QWidget* pSplit = nullptr;
  QLabel *lSplit = nullptr, *lLearnMore = nullptr;
  TImage* iSplit = nullptr;
  QLabel *lComputerName = nullptr, *lComputerNameValue = nullptr, *lChange = nullptr;
  QLineEdit* eComputerName = nullptr;
  // Sign-up.
  QLabel *lSignUpToCorvane = nullptr, *lFirstName = nullptr, *lLastName = nullptr;
  QLabel *lSignUpEmail = nullptr, *lSignUpPassword = nullptr;
  QLineEdit *eFirstName = nullptr, *eLastName = nullptr, *eSignUpEmail = nullptr;
  QLineEdit* eSignUpPassword = nullptr;
  QLabel *lBySigningUp = nullptr, *lTermsOfUse = nullptr;
  // The header of the start and folder pages, which have no title of their
  // own: the window's caption, as a title bar would show it.
  QLabel *lStartHeader = nullptr, *lFolderHeader = nullptr;
  // Set-up.
  QLabel *lPreviousInstall = nullptr, *lPIText1 = nullptr;
  TChoice FRestoreChoice;
  QLabel* lInstallType = nullptr;
  TChoice FStandardChoice;
  TChoice FFolderChoice;
  QLineEdit* eFolderLocation = nullptr;
  TsPNGButton* pngbChange = nullptr;
  QLabel* lSelectFoldersHeader = nullptr;
  TChoice FAllFoldersChoice;
  TsPNGButton* pngbSelect = nullptr;
  // Missing folder.
  QLabel* lFolderMissing = nullptr;
  std::array<QLabel*, 7> lMText{};
  QLineEdit* eMissingFolderLocation = nullptr;
  TsPNGButton* pngbMissingChange = nullptr;
  // Introduction.
  std::array<TIntroduction, 4> FIntroductions{};
  TImage *iWPage1Header = nullptr, *iWPage4Header = nullptr, *iStar = nullptr;
  QLabel* lWPage1Text2 = nullptr;
  TCheckOption FOpenFolder, FSearchMedia;
  TsPNGButton* pngbFinish = nullptr;
  // Password reminder.
  QLabel *lForgotPassHeader = nullptr, *lEMailPass = nullptr, *lFollowInstruction = nullptr;
  QLabel* lReturnToLogin = nullptr;
  QLineEdit* eEMailPass = nullptr;
  TsPNGButton* bEMailPass = nullptr;
};

// Makes "TfLogin" a window class the controllers can create.
void RegisterLoginFormClass();

}  // namespace vexil
