/*
 * Hands a target to the desktop's opener and, if that fails, builds a translated error text and
 * shows it. One catch covers all of this, message box included, so a failure while reporting is
 * logged and answered with false.
 */
#include "foundation/DesktopOpen.h"

#include "foundation/InterfaceController.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/TextTable.h"
#include "platform/Opener.h"

namespace vexil {

bool DesktopOpenerInstalled() {
  return !FindProgram("xdg-open").empty();
}

const char* DesktopOpenerMissingNote() {
  return "The desktop's opener xdg-open is not installed. Install the package xdg-utils "
         "(sudo apt install xdg-utils).";
}

bool OpenOnDesktop(const std::string& Target, const char* CaptionKey, const char* TextKey) {
  try {
    if (OpenWithDesktop(Target)) return true;
    // An empty target gives false without a message box.
    if (Target.empty()) return false;
    std::string text = TranslatedText("Errors", TextKey) + ":\n" + Target;
    // A machine without the opener opens nothing, which the log alone would
    // not tell the user.
    if (!DesktopOpenerInstalled()) text += std::string("\n\n") + DesktopOpenerMissingNote();
    TMyProc::MessageBox(text, TranslatedText("Captions", CaptionKey), mtError, {mbOK});
  } catch (...) {
    LogCaught("OpenOnDesktop");
  }
  return false;
}

}  // namespace vexil
