/*
 * Ties the overlay-icon object to the life of its holder, while ShellOverlay looks the holder up
 * afresh on each call and answers nil at the first missing link.
 */
#include "foundation/ShellIcon.h"

#include <filesystem>
#include <system_error>

#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/MyProcPaths.h"

namespace vexil {
TShellIcon::TShellIcon() {
  CatchAndLog("TShellIcon.Create", false, [&] {
    // The old file holds the last run's state, which nothing has checked yet.
    const std::string file = TMyProc::ToPath(Desktop().Path.userDir, "overlay.db");
    // With an error code, a missing or locked file does not throw, so the factory is still asked.
    std::error_code failed;
    std::filesystem::remove(file, failed);
    if (const auto controller = gInterfaceController.Get()) {
      ShareMem = controller->CreateOverlayIconInstance(file);
    }
    return true;
  });
}

TShellIcon::~TShellIcon() {
  CatchAndLog("TShellIcon.Destroy", false, [&] {
    // Switched off explicitly, since callers of ShellOverlay may still hold references that
    // outlast this one.
    if (ShareMem) ShareMem->SetActive(false);
    ShareMem.reset();
    return true;
  });
}

std::shared_ptr<IOverlayIcon> ShellOverlay() {
  const TDesktop* desktop = gDesktop.Get();
  const auto holder = desktop ? desktop->ShellIcon.Get() : nullptr;
  return holder ? holder->ShareMem : nullptr;
}

}  // namespace vexil
