/*
 * Shows the login and setup wizard as a frameless, translucent window whose pages lie on a tab
 * control without tabs. Clicks, edits and bus messages go to the TLoginController, which answers
 * through the setters here to fill, show, enable and place controls. The constructor makes the
 * controls, then the bus window, then the timers that need its handle; OnCreate loads the optional
 * pictures and OnShow starts the fade-in. FAttached tells whether a page change is reported, and
 * code that switches pages itself clears it for that time. The window can exist without a
 * controller, so the pointer is tested before use.
 */
#include "windows/login/Login.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <chrono>

#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/controls/AnimatedImage.h"
#include "app/controls/AutoComplete.h"
#include "app/controls/Image.h"
#include "app/controls/PNGButton.h"
#include "app/controls/PageControlEx.h"
#include "app/forms/FormBorder.h"
#include "app/forms/ImageResourceNames.h"
#include "app/forms/ImageResources.h"
#include "app/forms/QtFonts.h"
#include "app/forms/QtText.h"
#include "app/login/LoginController.h"
#include "foundation/AppRegistry.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LanguageOptions.h"
#include "foundation/Log.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "platform/WindowTimer.h"
#include "serverapi/Account.h"
#include "windows/QtWindowHelpers.h"
#include "windows/login/LoginPictures.h"
#include "windows/login/WelcomeFrame.h"

namespace vexil {
namespace {

namespace pictures = LoginPictures;
using P = TLoginFormPage;

// WndProc tells the two timers apart by these ids, which arrive in wParam.
enum TTimerId : WParam { kAlphaTimer = 1, kAutoTestTimer = 2 };

// The usual top of the line that shows both errors and progress; PlaceErrorLine shifts it from
// here.
constexpr int kErrorTop = pictures::kHeight - 88;

// Malformed bytes turn into the replacement character when read, so they do not come back the
// same. A lone byte FF, for instance, returns as the three bytes EF BF BD and the comparison
// fails. An empty text passes.
bool ValidUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString() == text;
}

// Does nothing while there is no main controller or it has no taskbar object.
void SetTaskbarState(TTaskState state) {
  if (!MainControllerExists()) return;
  if (const auto taskbar = MainController().GetWinSevenConnect()) taskbar->SetProgressState(state);
}

void Underline(QLabel* link, bool on) {
  QFont font = link->font();
  font.setUnderline(on);
  link->setFont(font);
}

}  // namespace

TfLogin::TfLogin(ISyncFormController* Controller) : TSyncForm(Controller) {
  setObjectName("TfLogin");
  SetFormBorder(this, {TFormBorderStyle::bsNone, 0});
  setAttribute(Qt::WA_TranslucentBackground);
  MakeControls();
  // Timer ticks and posted messages arrive through this window. The callback holds this, so the
  // destructor has to destroy the bus window.
  FBusWindow =
      Bus().CreateWindow(MainLoop(), [this](Message& message) { return WndProc(message); });
  SetHandle(FBusWindow);
  tmrAlpha = std::make_unique<WindowTimer>(FBusWindow, kAlphaTimer, std::chrono::milliseconds(1));
  tmrAutoTest =
      std::make_unique<WindowTimer>(FBusWindow, kAutoTestTimer, std::chrono::milliseconds(500));
  for (QLineEdit* edit : {eLogin, ePassword}) {
    connect(edit, &QLineEdit::textChanged, this, [this] {
      if (TLoginController* controller = LoginController()) controller->OnLoginChange();
    });
  }
  for (QLineEdit* edit : {eFirstName, eLastName, eSignUpEmail, eSignUpPassword}) {
    connect(edit, &QLineEdit::textChanged, this, [this] {
      if (TLoginController* controller = LoginController()) controller->OnSignUpEmailChange();
    });
  }
  connect(eComputerName, &QLineEdit::textChanged, this, [this] {
    TLoginController* controller = LoginController();
    if (controller == nullptr) return;
    // The one computer name edit serves two pages, and FComputerNameRowPage tells which of them
    // holds it now and so which handler must hear of the change.
    FComputerNameRowPage == P::lfpSignUp ? controller->OnSignUpEmailChange()
                                         : controller->OnLoginChange();
  });
  connect(eEMailPass, &QLineEdit::textChanged, this,
          [this](const QString& text) { bEMailPass->setEnabled(!text.isEmpty()); });
  connect(pcLogin, &QTabWidget::currentChanged, this, [this] {
    // A switch made while FAttached is false is not reported from here; SetActivePage then calls
    // OnPageChange itself.
    if (FAttached) OnPageChange();
  });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Only the wizard's own activation: a window it opens (a question, the
    // folder choice) stays above it.
    connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
      if (focused != nullptr && focused == windowHandle()) ArrangeWelcomeFrame();
    });
  }
  // Joins a button's left release to a controller method. The controller and, with onlyEnabled,
  // the button's state are looked up at the release and not when the button is wired.
  const auto wire = [this](TsPNGButton* button, void (TLoginController::*handler)(),
                           bool onlyEnabled) {
    button->OnMouseUp = [this, button, handler, onlyEnabled](Qt::MouseButton key, const QPoint&) {
      if (key != Qt::LeftButton || (onlyEnabled && !button->isEnabled())) return;
      if (TLoginController* controller = LoginController()) (controller->*handler)();
    };
  };
  wire(pngbNext, &TLoginController::OnNextMouseUp, true);
  wire(pngbBack, &TLoginController::OnBackMouseUp, false);
  wire(pngbFinish, &TLoginController::OnFinishMouseUp, true);
  wire(pngbChange, &TLoginController::OnChangeMouseUp, true);
  wire(pngbMissingChange, &TLoginController::OnMissingChangeMouseUp, true);
  wire(pngbSelect, &TLoginController::OnSelectMouseUp, true);
  wire(bEMailPass, &TLoginController::OnRemindPasswordEmailMouseUp, false);
  pngbExit->OnMouseUp = [this](Qt::MouseButton key, const QPoint&) {
    if (key == Qt::LeftButton) close();
  };
  pcLogin->setGeometry(0, 0, pictures::kWidth + 2, pictures::kHeight + 2);
  setFixedSize(pcLogin->size());
  FWrapWidth = pcLogin->width() - 50;
  ApplyFonts();
  PlaceControls();
  MoveSharedControls();
}

// The timers go first because they work on the bus window's handle. The backdrop pointer is null
// after a normal close, and deleting null does nothing.
TfLogin::~TfLogin() {
  tmrAlpha.reset();
  tmrAutoTest.reset();
  delete FBackdrop.data();
  if (FBusWindow != 0) Bus().DestroyWindow(FBusWindow);
}

// Gives null when the window was made without a controller or with one of another type.
TLoginController* TfLogin::LoginController() const {
  return dynamic_cast<TLoginController*>(Controller());
}

// ---- Life ----

void TfLogin::OnCreate() {
  try {
    if (TLoginController* controller = LoginController()) controller->OnFormCreate(this);
    LoadLibraryPictures(TImageLibrary(ImageLibraryPath()));
    // The library can change FShowBorders, so the backdrop is decided on only after the pictures
    // are loaded.
    if (FShowBorders) FBackdrop = new TfWelcomeFrame;
    FAlpha = 1;
    SetOpacity(this, FAlpha);
    FWrapWidth = pcLogin->width() - 50;
    // Turning the tabs off must not be reported to the controller as a page change.
    FAttached = false;
    pcLogin->SetShowTabs(false);
    FAttached = true;
    if (MainControllerExists()) {
      if (const auto taskbar = MainController().GetWinSevenConnect()) {
        taskbar->SetShowThumbImage(true);
      }
    }
  } catch (...) {
    LogCaught("TfLogin.FormCreate");
  }
}

// The background and whether the backdrop shows may come from the picture
// library; without one the built-in pictures stay.
void TfLogin::LoadLibraryPictures(const TImageLibrary& library) {
  if (!library.Loaded()) return;
  LoadComponentImages(library, kLoginFormName, iLogin, false);
  // A picture from the library may differ in size from the built-in one, so the label takes its
  // size.
  iLogin->resize(iLogin->Picture().size());
  std::string borders;
  if (LoadTextResource(library, kLoginFormName, "SHOW_BORDERS", borders)) {
    // Only the exact text "0" turns the backdrop off; any other text turns it on, and a missing
    // resource leaves the value as it was.
    FShowBorders = borders != "0";
  }
}

void TfLogin::OnDestroy() {
  try {
    // No tick may come once the controller has been told of the end. The destructor resets the
    // timers again, which is harmless on empty pointers.
    tmrAlpha.reset();
    tmrAutoTest.reset();
    if (TLoginController* controller = LoginController()) controller->OnFormDestroy();
  } catch (...) {
    // Nothing of the window's end is shown.
  }
}

// Each show starts the fade again from 1, with a fresh list of the opacities passed through. The
// controller is told first, while the window still has its earlier opacity.
void TfLogin::OnShow() {
  if (TLoginController* controller = LoginController()) controller->OnFormShow();
  FAlphaValues.clear();
  FAlpha = 1;
  FAlphaValues.push_back(FAlpha);
  SetOpacity(this, FAlpha);
  if (tmrAlpha) tmrAlpha->SetEnabled(true);
  // gDesktop is tested before Desktop() is used, and the timer runs only in test mode.
  if (tmrAutoTest) tmrAutoTest->SetEnabled(gDesktop.Get() && Desktop().Params.testMode);
  if (FBackdrop) {
    PlaceBackdrop();
    FBackdrop->show();
  }
}

TCloseAction TfLogin::OnClose() {
  TLoginController* controller = LoginController();
  // When the controller refuses, nothing has been stopped yet, so the wizard simply goes on.
  // Without a controller the window always closes.
  if (controller != nullptr && !controller->OnCloseQuery()) return caNone;
  if (tmrAutoTest) tmrAutoTest->SetEnabled(false);
  if (FBackdrop) FBackdrop->close();
  // Cleared so that later moves and the destructor find no backdrop.
  FBackdrop = nullptr;
  return caFree;
}

TfWelcomeFrame* TfLogin::Backdrop() const {
  return FBackdrop.data();
}

// The larger backdrop stands around the wizard, centred on it: on the
// screen's work area, where the wizard opens, and over it when it is dragged.
void TfLogin::PlaceBackdrop() {
  if (FBackdrop) {
    // Half the difference in size goes to each side. A backdrop 1000 wide around a wizard 600 wide
    // at x 300 starts at 300 + (600 - 1000) / 2 = 100, leaving 200 on the left and on the right.
    FBackdrop->move(x() + (width() - FBackdrop->width()) / 2,
                    y() + (height() - FBackdrop->height()) / 2);
  }
}

void TfLogin::ArrangeWelcomeFrame() {
  if (!FBackdrop || !FBackdrop->isVisible() || !isVisible()) return;
  if (QGuiApplication::platformName() == "offscreen") return;  // no stacking there
  // Directly behind the wizard: the backdrop comes up first, the wizard
  // over it.
  FBackdrop->raise();
  raise();
}

void TfLogin::moveEvent(QMoveEvent* event) {
  TSyncForm::moveEvent(event);
  PlaceBackdrop();
}

void TfLogin::changeEvent(QEvent* event) {
  TSyncForm::changeEvent(event);
  // Only gaining activation puts the backdrop back around the wizard; losing it moves nothing.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) PlaceBackdrop();
}

// ---- Messages and timers ----

LResult TfLogin::WndProc(Message& message) {
  TLoginController* controller = LoginController();
  // Timers come before the controller test because the fade needs no controller. The messages
  // below are dropped without one.
  if (message.msg == WM_TIMER) {
    if (message.wParam == kAlphaTimer) {
      if (tmrAlpha) tmrAlpha->Handled();
      // A tick that was on its way when the fade ended changes nothing.
      if (tmrAlpha && tmrAlpha->Enabled()) OnAlphaTimer();
    } else if (message.wParam == kAutoTestTimer) {
      if (tmrAutoTest) tmrAutoTest->Handled();
      if (controller != nullptr) controller->OnAutoTest();
    }
    return 0;
  }
  if (controller == nullptr) return 0;
  switch (message.msg) {
    case WM_PROCESSING_STATUS:
      // lParam is the busy flag and the low byte of wParam the status, so a wParam of 0x103 gives
      // status 3.
      controller->Processing(message.lParam != 0,
                             static_cast<TProcessingFormStatus>(message.wParam & 0xFF));
      break;
    case WM_SHOW_SFOLDER_STATUS:
      controller->OnShowSyncFolderStatusMessage();
      break;
    case WM_FILL_SPACE_BAR:
      controller->OnFillSpaceBarMessage();
      break;
    case WM_OPEN_LOGIN_FORM: {
      // The pointer form of any_cast gives null for a payload of another type instead of throwing.
      // The page is then opened with an empty location.
      const auto* path = std::any_cast<std::string>(&message.payload);
      const std::string location = path != nullptr ? *path : std::string();
      if (!ValidUtf8(location)) {
        Log().AddText("A folder path that is no UTF-8 text is ignored", "TfLogin.WMOpenLoginForm");
        // The whole message is dropped, so the page does not change either.
        break;
      }
      controller->OnOpenLoginFormMessage(static_cast<TLoginFormPage>(message.wParam & 0xFF),
                                         location);
      break;
    }
    case WM_CHANGE_LANGUAGE: {
      controller->OnChangeLanguageMessage();
      const int page = GetActivePageIndex();
      if (page >= static_cast<int>(P::lfpWizardPage1) &&
          page <= static_cast<int>(P::lfpWizardPage4)) {
        // The quote is drawn for one language, so a wizard page that is showing needs it drawn
        // again. Quotes count from 1: lfpWizardPage1 gives 0 + 1 = 1.
        DrawQuoteText(page - static_cast<int>(P::lfpWizardPage1) + 1);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

// One step of the fade. From 1 it goes up by 13 a tick: 14, 27 and so on to 235 and 248, and the
// 20th tick sets 255 and stops the timer. The limit of 242 keeps the sum in range, as 241 + 13 is
// 254.
void TfLogin::OnAlphaTimer() {
  try {
    if (FAlpha < 242) {
      FAlpha += 13;
    } else {
      FAlpha = 255;
      tmrAlpha->SetEnabled(false);
    }
    FAlphaValues.push_back(FAlpha);
    SetOpacity(this, FAlpha);
  } catch (...) {
    // Stopped here too, or the same failure would be logged at every tick.
    if (tmrAlpha) tmrAlpha->SetEnabled(false);
    LogCaught("TfLogin.tmrAlphaTimer");
  }
}

void TfLogin::DisableTestTimer() {
  if (tmrAutoTest) tmrAutoTest->SetEnabled(false);
}

// ---- Pages ----

void TfLogin::OnPageChange() {
  // The shared controls are moved before the controller hears of the new page, so what it then
  // sets is not undone by the move.
  MoveSharedControls();
  if (TLoginController* controller = LoginController()) controller->OnLoginPageChange();
}

void TfLogin::SetActivePage(TLoginFormPage APage) {
  // The signal is muted because Qt sends it only when the index really changes. The direct call
  // below thus runs the page's entry exactly once, whether or not the page was already current.
  // The former value is put back rather than true, so a caller that had muted the signal keeps it
  // muted.
  const bool attached = std::exchange(FAttached, false);
  pcLogin->setCurrentIndex(static_cast<int>(APage));
  FAttached = attached;
  // The entry also runs when the page stays.
  OnPageChange();
}

// Unlike SetActivePage, this moves the shared controls but does not tell the controller.
void TfLogin::SetActivePageIndex(int Value) {
  const bool attached = std::exchange(FAttached, false);
  pcLogin->setCurrentIndex(Value);
  MoveSharedControls();
  FAttached = attached;
}

int TfLogin::GetActivePageIndex() {
  return pcLogin->currentIndex();
}

// Gives null for an index outside the pages, such as the -1 of a tab control with no current page.
QWidget* TfLogin::Page(int Index) const {
  return Index >= 0 && Index < kLoginPageCount ? FPages[static_cast<std::size_t>(Index)] : nullptr;
}

// Sets the wizard out for the current page. With AReArrange false it also resets the computer name
// row, the media tick and the Back button and centres the window; with true it leaves those alone,
// so a window the user has dragged stays where it is.
void TfLogin::ArrangeControls(bool AReArrange) {
  try {
    ApplyFonts();
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             wlResendConfirmation, lSYouCanLogin, iSStar, lWPage1Text2, iStar,
             FIntroductions[0].text, FIntroductions[1].text, FIntroductions[2].text,
             FIntroductions[3].text, lReturnToLogin, lFollowInstruction}) {
      hidden->hide();
    }
    if (!UserOptions().NewSearchedMediaOnStartup) SetSearchMediaVisible(false);
    const int page = GetActivePageIndex();
    if (!AReArrange) {
      for (QWidget* row : std::initializer_list<QWidget*>{lComputerName, lComputerNameValue,
                                                          lChange, eComputerName}) {
        row->hide();
      }
      const auto registry = Desktop().Registry;
      // The tests run from left to right, each guarding the next: the account is asked only when
      // the registry exists and has media search on, and gAccount is set.
      const bool media =
          registry && registry->GetMediaSearch() && gAccount.Get() && Account().SyncUser.load();
      SetSearchMediaChecked(media);
      const TLoginController* controller = LoginController();
      // Relies on the order of the page enum. Up to lfpAccountType, Back is there only for a
      // logged-in user who need not log in again; from there to lfpFolder it is always shown; on
      // later pages it is left as it is.
      if (page <= static_cast<int>(P::lfpAccountType)) {
        pngbBack->setVisible(Desktop().loggedIn() && controller && !controller->NeedRelogin);
      } else if (page <= static_cast<int>(P::lfpFolder)) {
        pngbBack->setVisible(true);
      }
    }
    pcLogin->setGeometry(0, 0, pictures::kWidth + 2, pictures::kHeight + 2);
    setFixedSize(pcLogin->size());
    FWrapWidth = pcLogin->width() - 50;
    PlaceControls();
    MoveSharedControls();
    if (!AReArrange) {
      if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
      }
    }
  } catch (...) {
    LogCaught("TfLogin.ArrangeControls");
  }
}

// ---- Texts of the edits ----

std::string TfLogin::GetLoginText() {
  return S(eLogin->text());
}
// A new text raises textChanged just as typing does, so the controller's OnLoginChange runs inside
// this call. The setters of the other watched edits behave alike.
void TfLogin::SetLoginText(const std::string& Value) {
  eLogin->setText(Q(Value));
}
WindowHandle TfLogin::GetLoginHandle() {
  return TAutoComplete::EditHandle(eLogin);
}
std::string TfLogin::GetPasswordText() {
  return S(ePassword->text());
}
void TfLogin::SetPasswordText(const std::string& Value) {
  ePassword->setText(Q(Value));
}
std::string TfLogin::GetComputerName() {
  return S(eComputerName->text());
}
void TfLogin::SetComputerName(const std::string& Value) {
  eComputerName->setText(Q(Value));
  // isVisibleTo asks whether the label itself is hidden, even while its page or the window is not
  // on screen. A shown row is laid out again because the place of the link depends on the length
  // of the name.
  if (lComputerNameValue->isVisibleTo(lComputerNameValue->parentWidget())) {
    ArrangeComputerNameRow(FComputerNameRowPage);
  }
}
std::string TfLogin::GetSignUpEmailText() {
  return S(eSignUpEmail->text());
}
void TfLogin::SetSignUpEmailText(const std::string& Value) {
  eSignUpEmail->setText(Q(Value));
}
std::string TfLogin::GetSignUpPasswordText() {
  return S(eSignUpPassword->text());
}
void TfLogin::SetSignUpPasswordText(const std::string& Value) {
  eSignUpPassword->setText(Q(Value));
}
std::string TfLogin::GetFirstNameText() {
  return S(eFirstName->text());
}
void TfLogin::SetFirstNameText(const std::string& Value) {
  eFirstName->setText(Q(Value));
}
std::string TfLogin::GetLastNameText() {
  return S(eLastName->text());
}
void TfLogin::SetLastNameText(const std::string& Value) {
  eLastName->setText(Q(Value));
}
std::string TfLogin::GetFolderLocationText() {
  return S(eFolderLocation->text());
}
std::string TfLogin::GetMissingFolderLocationText() {
  return S(eMissingFolderLocation->text());
}
void TfLogin::SetFolderLocationText(const std::string& Value) {
  eFolderLocation->setText(Q(Value));
}
void TfLogin::SetMissingFolderLocationText(const std::string& Value) {
  eMissingFolderLocation->setText(Q(Value));
}
std::string TfLogin::GetRemindPasswordEmailText() {
  return S(eEMailPass->text());
}
void TfLogin::SetRemindPasswordEmailText(const std::string& Value) {
  eEMailPass->setText(Q(Value));
  // Setting the same text again sends no signal, so the button is set here as well.
  bEMailPass->setEnabled(!Value.empty());
}

// ---- Buttons ----

void TfLogin::SetBackButtonVisible(bool Value) {
  pngbBack->setVisible(Value);
}
void TfLogin::SetBackButtonEnabled(bool Value) {
  pngbBack->setEnabled(Value);
}
void TfLogin::SetNextButtonEnabled(bool Value) {
  pngbNext->setEnabled(Value);
}
void TfLogin::SetNextButtonVisible(bool Value) {
  pngbNext->setVisible(Value);
  // Enter in an edit looks only at whether Next is enabled, so a hidden Next must be disabled too.
  // Showing it again does not enable it.
  if (!Value) pngbNext->setEnabled(false);
}
bool TfLogin::GetNextButtonEnabled() {
  return pngbNext->isEnabled();
}
void TfLogin::SetFinishButtonEnabled(bool Value) {
  pngbFinish->setEnabled(Value);
}
bool TfLogin::GetFinishButtonEnabled() {
  return pngbFinish->isEnabled();
}
void TfLogin::SetFinishButtonVisible(bool Value) {
  pngbFinish->setVisible(Value);
  // A hidden Finish is kept disabled, a rule SetLoginPageEnabled respects; showing it leaves
  // enabling to the caller.
  if (!Value) pngbFinish->setEnabled(false);
}
void TfLogin::SetRemindPasswordButtonEnabled(bool Value) {
  bEMailPass->setEnabled(Value);
}
void TfLogin::SetResendConfirmationVisible(bool Value) {
  wlResendConfirmation->setVisible(Value);
  // The error line stands higher by the height of this link while the link is shown, so it has to
  // be placed again.
  if (!FErrorText.empty()) PlaceErrorLine();
}
void TfLogin::SetSplitPanelVisible(bool Value) {
  pSplit->setVisible(Value);
}
void TfLogin::SetNoAccountVisible(bool Value) {
  // Remembered because SetErrorText and ArrangeComputerNameRow show these labels again later and
  // must know whether they may.
  FNoAccountAllowed = Value;
  for (QLabel* part : {lNoAcc1, wlNoAccLink, lNoAcc2}) part->setVisible(Value);
}
// The page shows either the address row or the two labels that follow the sending, never both.
void TfLogin::SetRemindPasswordVisible(bool Value) {
  for (QWidget* shown : std::initializer_list<QWidget*>{eEMailPass, lEMailPass, bEMailPass}) {
    shown->setVisible(Value);
  }
  lReturnToLogin->setVisible(!Value);
  lFollowInstruction->setVisible(!Value);
}

// ---- Choices ----

void TfLogin::SetToLogin(bool Value) {
  ArrangeRadioPair(FLoginChoice, Value);
}
void TfLogin::SetToRestore(bool Value) {
  ArrangeRadioPair(FRestoreChoice, Value);
}
void TfLogin::SetToStandard(bool Value) {
  ArrangeRadioPair(FStandardChoice, Value);
}
// Change is of use only for a folder of the user's own, so it is disabled while the default is
// chosen. The location is placed anew because the choice affects it.
void TfLogin::SetToDefaultFolder(bool Value) {
  ArrangeRadioPair(FFolderChoice, Value);
  PlaceFolderLocation();
  pngbChange->setEnabled(!Value);
}
void TfLogin::SetToAllFolders(bool Value) {
  ArrangeRadioPair(FAllFoldersChoice, Value);
  pngbSelect->setEnabled(!Value);
}

// There is no separate flag: the option is on when its checked picture is not hidden. isVisibleTo
// makes the answer right on a page that is not showing.
bool TfLogin::GetOpenFolderChecked() {
  return FOpenFolder.checked->isVisibleTo(FOpenFolder.checked->parentWidget());
}
bool TfLogin::GetSearchMediaChecked() {
  return FSearchMedia.checked->isVisibleTo(FSearchMedia.checked->parentWidget());
}
void TfLogin::SetSearchMediaChecked(bool Value) {
  FSearchMedia.checked->setVisible(Value);
  FSearchMedia.plain->setVisible(!Value);
}
// Hiding the option hides both pictures and with them the tick, so an option shown again comes
// back unticked. Showing one that is already visible keeps its tick.
void TfLogin::SetSearchMediaVisible(bool Value) {
  FSearchMedia.label->setVisible(Value);
  if (!Value) {
    FSearchMedia.plain->setVisible(false);
    FSearchMedia.checked->setVisible(false);
  } else if (!FSearchMedia.checked->isVisibleTo(FSearchMedia.checked->parentWidget())) {
    FSearchMedia.plain->setVisible(true);
  }
}

void TfLogin::ToggleOption(TCheckOption& option) {
  const bool on = option.checked->isVisibleTo(option.checked->parentWidget());
  option.checked->setVisible(!on);
  option.plain->setVisible(on);
}

// ---- Rows, counter, focus, busy look ----

void TfLogin::ArrangeComputerNameRow(TLoginFormPage APage) {
  // The row goes below the last link of its page and in line with that page's password edit. Pages
  // other than login and sign-up have no such row and are left untouched.
  QLabel* anchor = nullptr;
  QWidget* aligned = nullptr;
  if (APage == P::lfpLogin) {
    anchor = lForgotPassword;
    aligned = ePassword;
  } else if (APage == P::lfpSignUp) {
    anchor = lTermsOfUse;
    aligned = eSignUpPassword;
  } else {
    return;
  }
  FComputerNameRowPage = APage;
  QWidget* page = Page(static_cast<int>(APage));
  for (QWidget* row :
       std::initializer_list<QWidget*>{lComputerName, lComputerNameValue, lChange, eComputerName}) {
    // Changing the parent hides a widget in Qt, which is why the labels are shown again below. The
    // edit stays hidden until the change link is clicked.
    row->setParent(page);
  }
  const int top = anchor->y() + anchor->height() + 14;
  lComputerName->move(lPassword->x(), top + 4);
  eComputerName->move(aligned->x(), top);
  lComputerNameValue->move(aligned->x(), top + 4);
  // The name ends before the link, shortened with "..." when it must.
  const int right = aligned->x() + aligned->width() - lChange->width() - 4;
  // With an edit at x 100 that is 200 wide and a link 40 wide, the name must end by 100 + 200 - 40
  // - 4 = 256.
  lComputerNameValue->setText(eComputerName->text());
  SetLongCaption(S(eComputerName->text()), lComputerNameValue, right);
  // Placed after the name has been shortened, because the link follows its final width.
  lChange->move(lComputerNameValue->x() + lComputerNameValue->width() + 4, top + 4);
  eComputerName->hide();
  for (QLabel* label : {lComputerName, lComputerNameValue, lChange}) label->show();
  pSplit->hide();
  if (APage == P::lfpLogin && FNoAccountAllowed) {
    const int lineTop = top + 50;
    // The 8 stands for the two gaps of 4 between the three parts. Parts of 100, 60 and 40 make
    // 208, and the rest of the page's width is split evenly.
    const int width = lNoAcc1->width() + wlNoAccLink->width() + lNoAcc2->width() + 8;
    int left = (pictures::kWidth - width) / 2;
    for (QLabel* part : {lNoAcc1, wlNoAccLink, lNoAcc2}) {
      part->move(left, lineTop);
      left += part->width() + 4;
      // An error of several lines needs this space, so the line stays hidden until the error is
      // cleared.
      part->setVisible(FErrorText.empty() || FErrorText.find_first_of("\r\n") == std::string::npos);
    }
  }
}

void TfLogin::SetPreviousInstallText(const std::string& Value) {
  lPIText1->setText(Q(Value));
  // The height is worked out from the label's width, so that a wrapped text is shown in full.
  lPIText1->setFixedHeight(lPIText1->heightForWidth(lPIText1->width()));
}

void TfLogin::SetPageCounterText(const std::string& Value) {
  lPage->setText(Q(Value));
  // The busy picture takes the counter's place, shown only while it plays.
  gaLoad->setVisible(Value.empty() && gaLoad->Animated());
  PlaceSharedControls();
}

void TfLogin::ShowWizardPage(int APage) {
  // A number outside 1 to 4 means no wizard page, so only the quote is taken away.
  if (APage < 1 || APage > 4) {
    iText->hide();
    return;
  }
  DrawQuoteText(APage);
  // The first and last pages show their header picture in English, the
  // translated header otherwise.
  const TUserOptions* options = gUserOptions.Get();
  const bool english = options == nullptr || !options->Language || options->Language->IsEnglish();
  if (APage == 1 || APage == 4) {
    TImage* header = APage == 1 ? iWPage1Header : iWPage4Header;
    // One of the two headers is shown and the other hidden. Pages 1 and 4 use entries 0 and 3 of
    // FIntroductions; pages 2 and 3 have no header picture to swap.
    header->setVisible(english);
    FIntroductions[static_cast<std::size_t>(APage - 1)].header->setVisible(!english);
  }
}

void TfLogin::LoginSetFocus() {
  eLogin->setFocus();
  eLogin->selectAll();
}
void TfLogin::FirstNameSetFocus() {
  eFirstName->setFocus();
  eFirstName->selectAll();
}
void TfLogin::RemindPasswordEmailSetFocus() {
  eEMailPass->setFocus();
  eEMailPass->selectAll();
}

// A still busy picture would tell that work runs when none does: it is
// shown only while it plays.
void TfLogin::StartAnimate() {
  gaLoad->Animate();
  gaLoad->setVisible(lPage->text().isEmpty());
}
void TfLogin::StopAnimate() {
  gaLoad->Stop(false);
  // Rewound to the first frame and painted while stopped, so the next start does not flash the
  // frame it ended on.
  gaLoad->SetCurrFrame(0);
  gaLoad->PaintFrame();
  gaLoad->hide();
}

void TfLogin::SetProcessingStatusVisible(bool Value) {
  lProcessingStatus->setVisible(Value);
}

void TfLogin::SetProcessingStatusText(const std::string& Value) {
  const auto fonts = WindowFonts();
  if (fonts) {
    SetTextColour(lProcessingStatus, ToQColor(fonts->processFont().Color));
  }
  // The error line uses the same label, so its wrapping, alignment and tooltip are set back first.
  // The text is then centred by its new width; showing it is left to SetProcessingStatusVisible.
  lProcessingStatus->setWordWrap(false);
  lProcessingStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lProcessingStatus->setText(Q(Value));
  lProcessingStatus->setToolTip(QString());
  lProcessingStatus->adjustSize();
  lProcessingStatus->move((pictures::kWidth - lProcessingStatus->width()) / 2, kErrorTop);
}

void TfLogin::SetLoginPageEnabled(bool Value) {
  try {
    for (QWidget* page : FPages) {
      for (QWidget* control : page->findChildren<QWidget*>()) {
        // Exit must still work while the page is busy, and the pictures are what the window is
        // dragged by, so neither is switched.
        if (control == pngbExit || control == lProcessingStatus || control == iLogin ||
            control == iText || control == gaLoad || dynamic_cast<TImage*>(control) != nullptr) {
          continue;
        }
        // A hidden Next or Finish stays disabled.
        if (Value && (control == pngbNext || control == pngbFinish) &&
            !control->isVisibleTo(control->parentWidget())) {
          continue;
        }
        control->setEnabled(Value);
      }
    }
  } catch (...) {
    LogCaught("TfLogin.SetLoginPageEnabled");
  }
}

void TfLogin::SetEnabled(bool Value) {
  setEnabled(Value);
}

bool TfLogin::GetVisible() {
  return isVisible();
}

// ---- Error line ----

void TfLogin::SetErrorText(const std::string& Value) {
  if (Value.empty()) {
    FErrorText.clear();
    lProcessingStatus->hide();
    lProcessingStatus->setToolTip(QString());
    SetTaskbarState(TTaskState::Noprogres);
    // PlaceErrorLine may have hidden this line for a long error; it returns only where it is
    // allowed.
    if (FNoAccountAllowed) {
      for (QLabel* part : {lNoAcc1, wlNoAccLink, lNoAcc2}) part->show();
    }
    return;
  }
  std::string text = Value;
  for (std::size_t at = text.find("$NEW_LINE$"); at != std::string::npos;
       at = text.find("$NEW_LINE$", at + 2)) {
    // The mark is 10 characters long and its replacement 2, so the search goes on 2 further.
    // "A$NEW_LINE$B" is found at 1, becomes A, two control characters and B, and the next search
    // starts at 3.
    text.replace(at, 10, "\n\r");
  }
  FErrorText = text;
  SetTaskbarState(TTaskState::Error);
  PlaceErrorLine();
}

// Places FErrorText in one of two ways: several lines wrapped in a block that starts 24 higher, or
// a single line shortened to fit. Both end centred, above the resend link when that is shown.
void TfLogin::PlaceErrorLine() {
  const bool lines = FErrorText.find_first_of("\r\n") != std::string::npos;
  const int pageWidth = pictures::kWidth - 40;
  SetTextColour(lProcessingStatus, Qt::red);
  int top = kErrorTop;
  lProcessingStatus->setToolTip(QString());
  if (lines) {
    QString shown = Q(FErrorText);
    // Each break is a line feed with a carriage return; dropping the latter leaves one break.
    shown.remove('\r');
    lProcessingStatus->setWordWrap(true);
    lProcessingStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lProcessingStatus->setText(shown);
    lProcessingStatus->setFixedWidth(pageWidth);
    // The picture's height cancels out: 88 + 24 - 50 leaves 62 for the text. A taller text is cut
    // there and can be read in full in the tooltip.
    const int room = pictures::kHeight - 50 - (kErrorTop - 24);
    const int height = lProcessingStatus->heightForWidth(pageWidth);
    lProcessingStatus->setFixedHeight(std::min(height, room));
    if (height > room) lProcessingStatus->setToolTip(shown);
    top = kErrorTop - 24;
    for (QLabel* part : {lNoAcc1, wlNoAccLink, lNoAcc2}) part->hide();
    pSplit->hide();
  } else {
    lProcessingStatus->setWordWrap(false);
    lProcessingStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Lifts the fixed width and height that an earlier error of several lines has left on the
    // label.
    lProcessingStatus->setMinimumSize(0, 0);
    lProcessingStatus->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The limit given to SetLongCaption is a right edge, so the label starts at 0 to make it equal
    // to a width. It is centred further down.
    lProcessingStatus->move(0, top);
    SetLongCaption(FErrorText, lProcessingStatus, pageWidth - 10);
    if (GetActivePageIndex() == static_cast<int>(P::lfpSignUp)) top += 8;
  }
  if (wlResendConfirmation->isVisibleTo(wlResendConfirmation->parentWidget())) {
    top -= wlResendConfirmation->height();
  }
  if (!lines) lProcessingStatus->adjustSize();
  lProcessingStatus->move((pictures::kWidth - lProcessingStatus->width()) / 2, top);
  lProcessingStatus->show();
  // The label may overlap other controls of the page, so it is brought to the top.
  lProcessingStatus->raise();
}

// ---- The user's input ----

void TfLogin::OnLabelClick(QObject* label) {
  TLoginController* controller = LoginController();
  if (controller == nullptr) return;
  for (TChoice* choice :
       {&FLoginChoice, &FRestoreChoice, &FStandardChoice, &FFolderChoice, &FAllFoldersChoice}) {
    // A click on the option already chosen does nothing. Otherwise the controller's setter is
    // called, not the window's own.
    if (label == choice->whenTrue && !choice->value) (controller->*choice->set)(true);
    if (label == choice->whenFalse && choice->value) (controller->*choice->set)(false);
  }
  // Only the pictures change here; the controller is not told and can read the state through
  // GetOpenFolderChecked and GetSearchMediaChecked.
  if (label == FOpenFolder.label) ToggleOption(FOpenFolder);
  if (label == FSearchMedia.label) ToggleOption(FSearchMedia);
  if (label == lChange) {
    // Swaps the name and its link for the edit, which ArrangeComputerNameRow has placed in the
    // same spot.
    lComputerNameValue->hide();
    lChange->hide();
    eComputerName->show();
    eComputerName->setFocus();
    eComputerName->selectAll();
  }
  if (label == lForgotPassword) controller->OnForgotPasswordMouseUp();
  if (label == lTermsOfUse) controller->OnTermsOfUseMouseUp();
  if (label == wlNoAccLink) SetActivePage(P::lfpSignUp);
  if (label == lLearnMore) controller->OnNoAccountMouseUp();
  if (label == wlResendConfirmation) controller->OnResendConfirmationClick();
  if (label == lReturnToLogin) controller->OnBackMouseUp();
}

bool TfLogin::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  auto* widget = qobject_cast<QWidget*>(watched);
  const bool dragSurface = watched == iLogin || watched == iText || watched == gaLoad ||
                           std::find(FPages.begin(), FPages.end(), widget) != FPages.end();
  // A label that reacts to clicks keeps its press, so that its release
  // comes back to it rather than to the page that drags the window.
  auto* label = qobject_cast<QLabel*>(watched);
  // The hand cursor is what marks a label as clickable. A new link needs that cursor besides its
  // branch in OnLabelClick, or its clicks never get there.
  const bool clickable = label != nullptr && label->cursor().shape() == Qt::PointingHandCursor;
  if (type == QEvent::MouseButtonPress && clickable) return true;
  if (type == QEvent::MouseButtonPress && dragSurface) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      FDragging = true;
      // The offset keeps the grabbed point under the mouse. A press at 500, 300 on a window at
      // 400, 200 gives 100, 100; moving the mouse to 520, 310 puts the window at 420, 210.
      FDragOffset = mouse->globalPosition().toPoint() - pos();
      return true;
    }
  }
  if (type == QEvent::MouseMove && FDragging) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    move(mouse->globalPosition().toPoint() - FDragOffset);
    return true;
  }
  if (type == QEvent::MouseButtonRelease) {
    // Ending a drag comes first and returns, so letting go of the window is not taken for a click.
    if (FDragging) {
      FDragging = false;
      return dragSurface;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && clickable && widget->isEnabled()) {
      OnLabelClick(watched);
    }
  }
  if (type == QEvent::Enter || type == QEvent::Leave) {
    const bool entering = type == QEvent::Enter;
    if (watched == lChange || watched == lForgotPassword || watched == lReturnToLogin) {
      Underline(static_cast<QLabel*>(watched), entering);
    }
    for (TCheckOption* option : {&FOpenFolder, &FSearchMedia}) {
      if (watched != option->label) continue;
      // The pointer is over the text, but the picture beside it must light up, and which of the
      // two that is depends on the tick.
      TsPNGButton* shown = option->checked->isVisibleTo(option->checked->parentWidget())
                               ? option->checked
                               : option->plain;
      entering ? shown->SendMouseEnter() : shown->SendMouseLeave();
    }
  }
  if (type == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched) != nullptr) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched != eFolderLocation &&
        watched != eMissingFolderLocation && watched != eEMailPass) {
      if (pngbNext->isEnabled()) {
        if (TLoginController* controller = LoginController()) controller->OnNextMouseUp();
      }
      // Enter is used up even when Next is disabled, so it does nothing else in these edits. In
      // the three edits left out above, it goes on to the usual handling.
      return true;
    }
  }
  return TSyncForm::eventFilter(watched, event);
}

void RegisterLoginFormClass() {
  BindCreatedWindow(kLoginWindow, [](TLoginController* creator) -> ISyncForm* {
    // Without a creator the form is made with its default argument, and its handlers then find no
    // login controller.
    return creator ? TSyncForm::Make<TfLogin>(creator) : TSyncForm::Make<TfLogin>();
  });
}

}  // namespace vexil
