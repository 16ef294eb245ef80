// The main controller's taskbar rule and what the change of the active
// window or of the application's activation does to the tray window.
#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/tray/TrayWinController.h"
#include "foundation/InterfaceController.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

// Answers 0 while there is no tray controller. The caller tests for a nonzero form handle first,
// so a form without a handle is not mistaken for the tray window.
WindowHandle TrayWindowHandle() {
  TTrayWinController* controller = TrayWinControllerIfMade();
  return controller ? controller->FormHandle() : 0;
}

}  // namespace

void TMainController::ManageFormOnTaskBar() {
  try {
    const auto window = InterfaceController()->MainWindow.Get();
    if (!window) return;
    const WindowHandle tray = TrayWindowHandle();
    const WindowHandle hint = NotificationWindow ? NotificationWindow() : 0;
    bool entry = false;
    // The first form that is neither the tray window nor the notification decides alone. With the
    // order tray, hidden form, visible form, the hidden one settles it and the taskbar entry goes.
    // An empty list hides the entry as well.
    for (const TScreenForm& form : ScreenForms ? ScreenForms() : std::vector<TScreenForm>()) {
      if (form.Handle != 0 && (form.Handle == tray || form.Handle == hint)) continue;
      entry = form.Visible;
      break;
    }
    entry ? window->ShowApplicationWindow() : window->HideApplicationWindow();
  } catch (...) {
    LogAt("TMainController.ManageFormOnTaskBar");
  }
}

std::shared_ptr<ITaskbarConnect> TMainController::GetWinSevenConnect() {
  return InterfaceController()->GetFormInstance<ITaskbarConnect>(kTaskbarConnect);
}

// Without a window handle the tray window is left as it is and only the taskbar rule is applied
// again. A handle other than the tray window's own closes the tray window first.
void TMainController::OnActiveFormChange(std::optional<WindowHandle> AActiveForm) {
  try {
    const auto tray = GetTrayIcon();
    if (AActiveForm && tray && *AActiveForm != tray->TrayWindowHandle()) tray->CloseTrayWindow();
    ManageFormOnTaskBar();
  } catch (...) {
    LogAt("TMainController.OnActiveFormChange");
  }
}

}  // namespace vexil
