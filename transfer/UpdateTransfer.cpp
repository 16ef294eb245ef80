/*
 * Handles the two ends of an installer transfer. The update check answers with a text: an empty
 * one lets the installer through, any other is logged, leads to the removal of the files and
 * becomes the reason shown to the user.
 */
#include "transfer/UpdateTransfer.h"

#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/Log.h"
#include "foundation/MyObjects.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"

namespace vexil {

void UpdateTransferFailed(WindowHandle sourceHandle, const std::string& reason) {
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(sourceHandle, WM_PROCESSING_STATUS,
                            static_cast<WParam>(TProcessingFormStatus::pfsNone), 0);
  }
  TMyProc::ShowBalloonHint(TranslatedText("Errors", "unableToDownloadUpdates") + ": " + reason,
                           THintTypeEx::htError, true);
  ChangeUpdate([](TUpdate& update) { update.Status = TUpdateStatus::usAvailable; });
}

bool CheckTransferredUpdate(const std::string& installer, WindowHandle sourceHandle) {
  const std::string refused = TLocalProc::CheckUpdateFile(installer);
  if (refused.empty()) return true;
  Log().AddText("The update's installer was refused: " + installer + ": " + refused,
                "TDownloadTask.SetLoaded");
  // The files go before the status returns to usAvailable, so a transfer begun on that status does
  // not lose its own files to this removal.
  TLocalProc::RemoveUpdateFiles(installer);
  UpdateTransferFailed(sourceHandle, refused);
  return false;
}

}  // namespace vexil
