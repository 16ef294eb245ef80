#pragma once

#include <string>

#include "app/forms/SyncFormController.h"

namespace vexil {

class ICorvaneTrayIcon;

// The controller of the tray window (window class "TfTrayWin"): one for the
// run (TrayWinController()). The tray icon registers itself here while it
// exists; the window is made on demand when its class is registered. Main
// thread, except the handle (any thread).
class TTrayWinController : public TSyncFormController {
 public:
  std::string GetFormClass() override { return "TfTrayWin"; }

  void SetTray(ICorvaneTrayIcon* Value) { _Tray = Value; }
  ICorvaneTrayIcon* Tray() const { return _Tray; }

  // Makes the window when none is attached; nothing while no window class
  // "TfTrayWin" is registered.
  void InitTrayWinForm();
  // The greeting of the window; the window that shows it is not built yet.
  void SetNiceDay() {}

 private:
  ICorvaneTrayIcon* _Tray = nullptr;
};

// The one tray-window controller, made on first use.
TTrayWinController& TrayWinController();
// The controller when it exists; never makes one.
TTrayWinController* TrayWinControllerIfMade();
void FreeTrayWinController() noexcept;

}  // namespace vexil
