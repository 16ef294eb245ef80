#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/InterfaceController.h"
#include "foundation/LocalProcPlacement.h"
#include "foundation/Notifications.h"
#include "platform/MessageBus.h"

namespace vexil {

// The program's icon in the desktop's tray. The windowed program makes one
// and binds it in the controller's window factories under the name
// "ICorvaneTrayIcon"; the first GetFormInstance makes it and the factories
// keep it for the run. Main thread, except StartAnimate (any thread).
// Operations never raise: a failure is logged and the answer is neutral
// (false, "", 0).
class ICorvaneTrayIcon {
 public:
  virtual ~ICorvaneTrayIcon() = default;
  // Sends the current icon and tooltip to the tray again (at start and when
  // a tray host appears).
  virtual void AddTrayIcon() = 0;
  // Shows icon IconId (101...106); 101 and 102 look as 106 while the account
  // is not verified. Nothing while the program stops.
  virtual void ChangeTrayIcon(std::uint8_t IconId) = 0;
  virtual bool GetAnimated() = 0;
  // The whole tooltip as last set, the program's name and version included.
  virtual std::string GetHint() = 0;
  // The number of the icon shown.
  virtual std::uint8_t GetTrayIconId() = 0;
  virtual void Hide() = 0;
  virtual void SetHint(const std::string& Value) = 0;
  // 2 x 2 pixels around the last press on the icon (screen coordinates).
  virtual TRect ClickRect() = 0;
  virtual void ShowTrayBalloon(THintTypeEx Icon, const std::string& Text,
                               const std::string& Title) = 0;
  virtual void HideBalloonHint() = 0;
  // Starts or stops the busy animation; any thread (the work runs on the
  // main thread).
  virtual void StartAnimate(bool Animate) = 0;
  // The tray window exists and is visible.
  virtual bool GetMenuVisible() = 0;
  // Prepares and shows the tray window; the arguments are not used.
  virtual void ShowTrayWindow(const std::string& AStatusText, bool AIsError) = 0;
  // Hides a visible tray window (true); otherwise true only within 100 ms
  // after the last hide, so the press that hid it does not open it again.
  virtual bool CloseTrayWindow() = 0;
  // The tray window's handle, 0 without one.
  virtual WindowHandle TrayWindowHandle() = 0;
  virtual void DisposeTrayWin() = 0;
  // Tells the tray window, when it is open, to reload its list of recently
  // synced files.
  virtual void UpdateTrayWinLastFiles() = 0;
};

inline constexpr const char* kTrayIconForm = "ICorvaneTrayIcon";

// The one tray icon, made by the binding on first use; nil (logged) without
// a binding or once the controller is gone.
inline std::shared_ptr<ICorvaneTrayIcon> GetCorvaneTrayIcon() {
  const auto controller = gInterfaceController.Get();
  return controller ? controller->GetFormInstance<ICorvaneTrayIcon>(kTrayIconForm) : nullptr;
}
// The tray icon when it was made; never makes one.
inline std::shared_ptr<ICorvaneTrayIcon> GetTrayIcon() {
  const auto controller = gInterfaceController.Get();
  return controller ? controller->Forms.Made<ICorvaneTrayIcon>(kTrayIconForm) : nullptr;
}

}  // namespace vexil
