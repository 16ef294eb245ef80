#pragma once

#include <memory>

#include "foundation/InterfaceController.h"

namespace vexil {

// The holder of the overlay-icon object for the run (`ShellIcon` of the
// application state): made once the user's data folder is known, over a
// fresh "overlay.db" in it, by the controller's overlay-icon factory that
// the shell integration binds. Its destruction switches the overlay off.
// Made and freed on the main thread; failures are logged.
class TShellIcon {
 public:
  TShellIcon();
  ~TShellIcon();
  TShellIcon(const TShellIcon&) = delete;
  TShellIcon& operator=(const TShellIcon&) = delete;

  // Empty when the controller could not make one (logged there).
  std::shared_ptr<IOverlayIcon> ShareMem;
};

// The run's overlay-icon object; nil before sign-in, after the application
// state is gone or when none could be made. Any thread.
std::shared_ptr<IOverlayIcon> ShellOverlay();

}  // namespace vexil
