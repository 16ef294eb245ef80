#pragma once

#include <string>

#include "app/forms/SyncFormController.h"
#include "app/forms/WindowKey.h"
#include "foundation/LocalProcPlacement.h"
#include "foundation/MyObjects.h"

namespace vexil {

// The window class of the tray window.
inline constexpr const char* kTrayWinForm = "TfTrayWin";

// The tray window as its controller reaches it: the small borderless
// pop-up beside the notification area with the status line, the recently
// synchronized files (or a greeting) and the button strip. Main thread.
class ITrayWinForm : public virtual ISyncForm {
 public:
  // Places the window next to the tray icon whose click rectangle is
  // ATrayRect, the tray-menu button under the pointer where it fits.
  virtual void AlignToTray(const TRect& ATrayRect) = 0;
  // The status line: its text, its picture and whether a click runs a
  // command.
  virtual void SetStatus(const TTrayWinStatus& Value) = 0;
  // The greeting's two labels.
  virtual void SetNiceDayText(const std::string& Text) = 0;
  virtual void SetNiceDayName(const std::string& Name) = 0;
  // Centres the greeting and the name together.
  virtual void AlignNiceDay() = 0;
  // Pops the main window's tray menu up at the screen point.
  virtual void ShowOthersPopupMenu(int X, int Y) = 0;
  // Shows the controller's recent files in the rows (greeting mode
  // without any).
  virtual void GetLastUpdatedFiles() = 0;
  // The 2-second refresh timer; only a change of state is applied.
  virtual void SetUpdateTimerEnabled(bool Value) = 0;
};

// The tray window's key; its controller, one for the run, makes the window.
class TTrayWinController;
inline constexpr TWindowKey<ITrayWinForm, TTrayWinController> kTrayWinWindow{kTrayWinForm,
                                                                             "TTrayWinController"};

}  // namespace vexil
