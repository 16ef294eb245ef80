/*
 * Hands a text to the clipboard that the interface controller supplies, logging an exception
 * instead of passing it to the caller.
 */
#include "foundation/MyProcClipboard.h"

#include "foundation/InterfaceController.h"

namespace vexil::TMyProc {

void CopyToClipboard(const std::string& AText) {
  try {
    if (const auto clipboard = InterfaceController()->GetFormInstance<IClipboard>(kClipboardForm)) {
      clipboard->SetText(AText);
    }
  } catch (...) {
    LogCaught("TMyProc.CopyToClipboard");
  }
}

}  // namespace vexil::TMyProc
