#include "app/mainwindow/Main.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/controller/SecondaryWindows.h"
#include "app/controls/WinSevenConnect.h"
#include "app/forms/ScreenForms.h"
#include "app/mainwindow/TrayMenu.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/Sync.h"
#include "foundation/WindowMessages.h"
#include "platform/LogindWatch.h"
#include "platform/SystemMessages.h"
#include "platform/WindowEndpoint.h"
#include "platform/WindowTimer.h"

namespace vexil {
namespace {

std::string Flag(bool value) {
  return value ? "True" : "False";
}

}  // namespace

TfMain::TfMain(ISyncFormController* Controller)
    : TSyncForm(Controller), pmTray_(new TTrayMenu(this)) {
  setObjectName("TfMain");
  setWindowTitle("Vexil");
  ConnectTrayMenu();
  winSevenConnect_ = std::make_shared<TWinSevenConnect>(this);
}

TfMain::~TfMain() {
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

void TfMain::OnCreate() {
  try {
    busWindow_ =
        Bus().CreateWindow(MainLoop(), [this](Message& message) { return WndProc(message); });
    SetHandle(busWindow_);
    // The controller's start-up already switches the timers.
    MakeTimers();
    CreateDesktop();
    BindWinSevenConnect();
    WatchScreenForms();
    if (!MainController().OnFormCreate(this)) return;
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
  // No tick reaches a controller that is being taken down.
  timers_.clear();
  logind_.reset();
  endpoint_.reset();
  StopWatchingScreenForms();
  if (MainControllerExists()) MainController().OnFormDestroy();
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
    Bus().PostMessage(busWindow_, WM_ACTIVATEAPP, active ? 1 : 0, 0);
  });
}

void TfMain::OnShow() {
  MainController().OnFormShow();
}

void TfMain::SetTranslation() {
  setWindowTitle("Vexil");
  const TSync* sync = gSync.Get();
  pmTray_->SetTranslation(sync ? sync->activeRootName : std::string());
  Record("SetTranslation()");
}

TTextMeasure TfMain::GetCanvas() {
  return [metrics = QFontMetrics(font())](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromStdString(text));
  };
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

void TfMain::SetExpandFreeSpaceVisible(bool Value) {
  Record("SetExpandFreeSpaceVisible(" + Flag(Value) + ")");
}

void TfMain::ShowAccountStatus(bool AJoined) {
  Record("ShowAccountStatus(" + Flag(AJoined) + ")");
}

void TfMain::FillSpaceBar(bool AToShow) {
  Record("FillSpaceBar(" + Flag(AToShow) + ")");
}

void TfMain::SetUploadStatusCaption(const std::string& text, const std::string& text2) {
  upload_.text = text + text2;
}

void TfMain::SetDownloadStatusCaption(const std::string& text, const std::string& text2) {
  download_.text = text + text2;
}

void TfMain::SetOtherStatusCaption(const std::string& text, const std::string& text2) {
  other_.text = text + text2;
}

void TfMain::SetErrorStatusCaption(const std::string& text, const std::string& text2) {
  error_.text = text + text2;
}

std::string TfMain::ValignStatuses() {
  std::string text;
  for (const TLine* line : {&upload_, &download_, &other_, &error_}) {
    if (line->visible) text += "\r\n" + line->text;
  }
  return text;
}

void RegisterMainFormClass() {
  TSyncFormClasses::Register("TfMain", [](ISyncFormController* creator) -> ISyncForm* {
    return creator ? TSyncForm::Make<TfMain>(creator) : TSyncForm::Make<TfMain>();
  });
}

}  // namespace vexil
