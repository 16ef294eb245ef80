#include "app/mainwindow/Main.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include "app/controller/DesktopCreation.h"
#include "app/controller/GUI.h"
#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/controller/SecondaryWindows.h"
#include "app/controls/CollapseMan.h"
#include "app/controls/CollapseWidget.h"
#include "app/controls/Image.h"
#include "app/controls/ImageList.h"
#include "app/controls/OneShotTimer.h"
#include "app/controls/WinSevenConnect.h"
#include "app/forms/FormBorder.h"
#include "app/forms/ImageResourceNames.h"
#include "app/forms/ImageResources.h"
#include "app/forms/ScreenForms.h"
#include "app/mainwindow/TrayMenu.h"
#include "app/tray/CorvaneTrayIcon.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Constants.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "platform/LogindWatch.h"
#include "platform/SystemMessages.h"
#include "platform/WindowEndpoint.h"
#include "platform/WindowTimer.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

// The tray icon's pictures and the taskbar overlay each stands for; the
// idle picture shows none.
int OverlayOfTrayIcon(std::uint8_t icon, int current) {
  switch (icon) {
    case 101:
      return -1;
    case 102:
      return 0;
    case 103:
      return 1;
    case 104:
      return 2;
    case 105:
      return 3;
    default:
      return current;
  }
}

// The step of the window's creation, announced as the controller announces
// its start-up steps.
void AnnounceStep(const std::string& step) {
  if (MainControllerExists() && MainController().OnStep) MainController().OnStep("TfMain." + step);
}

// Whether the login wizard is open: its window keeps the program's taskbar
// button while the main window hides.
bool LoginWizardOpen() {
  const QString caption =
      QString::fromStdString(std::string(kProductName) + " " + TranslatedText("Common", "setup"));
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == "TfLogin" && window->windowTitle() == caption &&
        window->isVisible()) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::function<std::unique_ptr<IStepTimer>()> TfMain::StepTimerSource = [] {
  return MakeMainThreadStepTimer();
};
std::function<std::unique_ptr<ITaskbarList>()> TfMain::TaskbarSource;

TfMain::TfMain(ISyncFormController* Controller)
    : TSyncForm(Controller), pmTray_(new TTrayMenu(this)) {
  setObjectName("TfMain");
  setWindowTitle(kProductName);
  SetFormBorder(this, {TFormBorderStyle::bsSingle, biSystemMenu});
  MakeControls();
  MakeCollapseManagers();
  setFixedSize(kWidth, kHeight);
  TWinSevenConnectSetup taskbar;
  taskbar.makeTaskbar = TaskbarSource;
  winSevenConnect_ = std::make_shared<TWinSevenConnect>(this, std::move(taskbar));
  ConnectTrayMenu();
  ConnectEvents();
}

TfMain::~TfMain() {
  FDestroying = true;
  StopWatchingScreenForms();
  logind_.reset();
  timers_.clear();
  if (busWindow_ != 0) Bus().DestroyWindow(busWindow_);
}

void TfMain::MakeTimers() {
  using std::chrono::milliseconds;
  timers_.clear();
  timers_.push_back(
      std::make_unique<WindowTimer>(busWindow_, kFolderStatus, milliseconds(500), true));
  timers_.push_back(std::make_unique<WindowTimer>(busWindow_, kActiveStatus, milliseconds(1000)));
  timers_.push_back(std::make_unique<WindowTimer>(busWindow_, kAvgSpeed, milliseconds(10000)));
  timers_.push_back(std::make_unique<WindowTimer>(busWindow_, kSiteHistory, milliseconds(1000)));
}

WindowTimer* TfMain::Timer(TTimerId id) const {
  const std::size_t index = static_cast<std::size_t>(id) - 1;
  return index < timers_.size() ? timers_[index].get() : nullptr;
}

void TfMain::OnTimer(WParam id) {
  if (WindowTimer* timer = Timer(static_cast<TTimerId>(id))) timer->Handled();
  if (!MainControllerExists()) return;
  TMainController& controller = MainController();
  switch (id) {
    case kFolderStatus:
      controller.OnUpdateSFolderStatusTimer();
      break;
    case kActiveStatus:
      controller.OnActiveStatusTimer();
      break;
    case kAvgSpeed:
      controller.OnAvgSpeedCalcTimer();
      break;
    case kSiteHistory:
      controller.OnCheckSiteHistoryTimer();
      break;
    default:
      break;
  }
}

// The picture library beside the program may give the busy animation, the
// About picture and the taskbar thumbnail; without it the design's stay.
void TfMain::LoadLibraryPictures(const TImageLibrary& library) {
  if (!library.Loaded()) return;
  LoadComponentImages(library, kMainFormName, AIL_Anim, true);
  LoadComponentImages(library, kMainFormName, iAbout, false);
  if (library.Has(kThumbImageResource)) {
    winSevenConnect_->SetThumbImagePng(LoadPngResource(library, kThumbImageResource));
  }
}

void TfMain::OnCreate() {
  try {
    busWindow_ =
        Bus().CreateWindow(MainLoop(), [this](Message& message) { return WndProc(message); });
    SetHandle(busWindow_);
    // The controller's start-up already switches the timers.
    MakeTimers();
    AnnounceStep("ImageLibrary");
    LoadLibraryPictures(TImageLibrary(ImageLibraryPath()));
    AnnounceStep("IsHideInTray");
    FIsHideInTray = true;
    AnnounceStep("CollapseManagers");
    for (QLabel* value : {lNameValue, lLastLoginValue, lExpirationDateValue, lAccountTypeValue}) {
      value->clear();
    }
    AttachCollapseManagers();
    AnnounceStep("Desktop");
    CreateDesktop();
    ConfigureTaskbar();
    BindWinSevenConnect();
    WatchScreenForms();
    AnnounceStep("OnFormCreate");
    if (!MainController().OnFormCreate(this)) return;
    AnnounceStep("Hooks");
    hooksInstalled_ = true;
    endpoint_ = WindowEndpoint::Listen("TfMain", busWindow_, windowTitle().toStdString());
    if (!endpoint_ && gLog.Get())
      Log().AddText("The main window's endpoint is not open", "TfMain.FormCreate");
    logind_ = LogindWatch::Start(busWindow_);
    WatchActivation();
  } catch (...) {
    if (gLog.Get()) LogCaught("TfMain.FormCreate");
  }
}

void TfMain::OnDestroy() {
  FDestroying = true;
  AnnounceStep("OnFormDestroy");
  // No tick reaches a controller that is being taken down.
  timers_.clear();
  logind_.reset();
  endpoint_.reset();
  StopWatchingScreenForms();
  try {
    if (MainControllerExists()) MainController().OnFormDestroy();
  } catch (...) {
  }
  AnnounceStep("FreeCollapseManagers");
  tmrCollapse.reset();
  tcmAccount.reset();
  _cmGeneral.reset();
  _cmLanguage.reset();
  _cmSync.reset();
  _cmAccount.reset();
  cmAdvanced.reset();
}

// The controller hears of each change of the active window and reads the
// windows in the order of their activation.
void TfMain::WatchScreenForms() {
  screenForms_ = std::make_unique<TScreenForms>([](std::optional<WindowHandle> active) {
    if (MainControllerExists()) MainController().OnActiveFormChange(active);
  });
  MainController().ScreenForms = [forms = screenForms_.get()] { return forms->Forms(); };
}

// The controllers borrow the one taskbar component; it does not outlive the
// window for them.
void TfMain::BindWinSevenConnect() {
  if (const auto controller = gInterfaceController.Get()) {
    controller->Forms.Bind<ITaskbarConnect>(
        kTaskbarConnect, [component = std::weak_ptr<TWinSevenConnect>(winSevenConnect_)] {
          return std::shared_ptr<ITaskbarConnect>(component.lock());
        });
  }
}

// The taskbar button as the design has it: the product's name as its hint,
// the thumbnail picture, a full progress bar, no clip, the overlay pictures.
void TfMain::ConfigureTaskbar() {
  winSevenConnect_->SetHint(kProductName);
  winSevenConnect_->SetShowHint(true);
  winSevenConnect_->SetShowThumbImage(true);
  winSevenConnect_->SetProgressValue(100);
  TClipRect clip;
  clip.SetRight(511);
  clip.SetButtom(427);
  winSevenConnect_->SetClipRect(clip);
  winSevenConnect_->SetUseClipRect(false);
  winSevenConnect_->SetImageList(taskbarImages_.get());
}

// However the window goes, the controller keeps no way to its window list.
void TfMain::StopWatchingScreenForms() {
  if (screenForms_ && MainControllerExists()) MainController().ScreenForms = nullptr;
  screenForms_.reset();
}

LResult TfMain::WndProc(Message& message) {
  if (message.msg == WM_TIMER) {
    OnTimer(message.wParam);
    return 0;
  }
  if (message.msg == WM_ACTIVATEAPP) HideErrorHint();
  return MainController().WindowProc(message);
}

// Only a change between active and not active counts; the states of not
// being active (inactive, hidden, suspended) are one for the program.
void TfMain::WatchActivation() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return;
  connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    const bool active = state == Qt::ApplicationActive;
    if (std::exchange(active_, active) == active) return;
    if (active) {
      OnApplicationActivate();
    } else {
      OnApplicationDeactivate();
    }
    Bus().PostMessage(busWindow_, WM_ACTIVATEAPP, active ? 1 : 0, 0);
  });
}

// The activation that the tray menu's own pop-up causes is not the user's.
void TfMain::OnApplicationActivate() {
  try {
    if (MainControllerExists()) MainController().trayClick = false;
  } catch (...) {
    LogCaught("TfMain.ApplicationOnActivate");
  }
}

// The tray window closes when the program loses the activation.
void TfMain::OnApplicationDeactivate() {
  try {
    const auto tray = TGUI::GetTrayIcon();
    const WindowHandle trayWindow = tray ? tray->TrayWindowHandle() : 0;
    if (trayWindow != 0) Bus().PostMessage(trayWindow, WM_APP_DEACTIVATED, 0, 0);
  } catch (...) {
    LogCaught("TfMain.OnAppDeactivate");
  }
}

void TfMain::OnShow() {
  if (FIsHideInTray) {
    // Shown by the system while it belongs in the tray: it closes again.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
  }
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  FInShow = true;
  try {
    if (MainControllerExists()) MainController().OnFormShow();
  } catch (...) {
    FInShow = false;
    throw;
  }
  FInShow = false;
}

void TfMain::Show() {
  if (FInShow) {
    // The controller brings the window being shown to the front.
    raise();
    activateWindow();
    return;
  }
  TSyncForm::Show();
}

TCloseAction TfMain::OnClose() {
  if (!MainControllerExists() || MainController().OnCloseQuery()) return caHide;
  ChangeInTrayState(true);
  return caNone;
}

void TfMain::ChangeInTrayState(bool InTray) {
  try {
    FIsHideInTray = InTray;
    if (InTray) {
      hide();
      if (!LoginWizardOpen()) winSevenConnect_->SetVisible(false);
      if (MainControllerExists()) MainController().ManageFormOnTaskBar();
      return;
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
  } catch (...) {
    LogCaught("TfMain.ChangeInTrayState");
  }
}

void TfMain::ShowPreferences() {
  if (gDesktop.Get() == nullptr) {
    // The program is going: nothing is shown any more.
    if (gLog.Get())
      Log().AddText("The program ends; the window is not shown", "TfMain.miTPreferencesClick");
    return;
  }
  ChangeInTrayState(false);
  winSevenConnect_->SetVisible(true);
  if (const auto tray = TGUI::GetTrayIcon()) {
    winSevenConnect_->SetOverIcon(
        OverlayOfTrayIcon(tray->GetTrayIconId(), winSevenConnect_->OverIconIndex()));
  }
  raise();
  activateWindow();
}

// Minimized with the option on, the window goes to the tray; restored, the
// program's other open windows come back with it.
void TfMain::changeEvent(QEvent* event) {
  TSyncForm::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    // A refused value's balloon would lie over the window the user went to.
    HideErrorHint();
    OnDeactivate();
  }
  if (event->type() != QEvent::WindowStateChange || !hooksInstalled_) return;
  const auto* change = static_cast<QWindowStateChangeEvent*>(event);
  try {
    if (isMinimized()) {
      if (!isVisible() || !UserOptions().General.MinimizeToTray) return;
      FIsHideInTray = true;
      hide();
      winSevenConnect_->SetVisible(true);
      MainController().ManageFormOnTaskBar();
    } else if (change->oldState() & Qt::WindowMinimized) {
      if (const auto restore = TrayIconServices().RestoreForms.Get()) restore();
    }
  } catch (...) {
  }
}

// Unless the program ends, the message windows stay above the others.
void TfMain::OnDeactivate() {
  try {
    const TDesktop* desktop = gDesktop.Get();
    if (desktop == nullptr || desktop->exitProgram || !screenForms_) return;
    screenForms_->RearrangeZOrder();
  } catch (...) {
    LogCaught("TfMain.FormDeactivate");
  }
}

TTextMeasure TfMain::GetCanvas() {
  return [metrics = QFontMetrics(font())](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromStdString(text));
  };
}

TWindowState TfMain::GetWindowState() {
  if (isMinimized()) return TWindowState::wsMinimized;
  if (isMaximized()) return TWindowState::wsMaximized;
  return TWindowState::wsNormal;
}

void TfMain::ApplyWindowState(TWindowState State) {
  switch (State) {
    case TWindowState::wsNormal:
      setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
      break;
    case TWindowState::wsMinimized:
      setWindowState(windowState() | Qt::WindowMinimized);
      break;
    case TWindowState::wsMaximized:
      setWindowState(windowState() | Qt::WindowMaximized);
      break;
  }
}

void TfMain::SendToBack() {
  lower();
}

void TfMain::SetFolderStatusTimerEnabled(bool Value) {
  if (WindowTimer* timer = Timer(kFolderStatus)) timer->SetEnabled(Value);
}

void TfMain::SetActiveStatusTimerEnabled(bool Value) {
  if (WindowTimer* timer = Timer(kActiveStatus)) timer->SetEnabled(Value);
}

void TfMain::SetAvgSpeedTimerEnabled(bool Value) {
  if (WindowTimer* timer = Timer(kAvgSpeed)) timer->SetEnabled(Value);
}

void TfMain::SetSiteHistoryTimerInterval(int Ms) {
  if (WindowTimer* timer = Timer(kSiteHistory)) timer->SetInterval(std::chrono::milliseconds(Ms));
}

void TfMain::SetSiteHistoryTimerEnabled(bool Value) {
  if (WindowTimer* timer = Timer(kSiteHistory)) timer->SetEnabled(Value);
}

void RegisterMainFormClass() {
  BindCreatedWindow(kMainWindow, [](TMainController* creator) -> ISyncForm* {
    return creator ? TSyncForm::Make<TfMain>(creator) : TSyncForm::Make<TfMain>();
  });
}

}  // namespace vexil
