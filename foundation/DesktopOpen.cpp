#include "foundation/DesktopOpen.h"

#include "foundation/InterfaceController.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/TextTable.h"
#include "platform/Opener.h"

namespace vexil {
namespace {

// The opener belongs to the desktop, not to the program, and so does this
// note: it is no text of the program's table and has no translations.
constexpr const char* kOpenerMissing =
    "The desktop's opener xdg-open is not installed. Install the package xdg-utils.";

}  // namespace

bool OpenOnDesktop(const std::string& Target, const char* CaptionKey, const char* TextKey) {
  try {
    if (OpenWithDesktop(Target)) return true;
    if (Target.empty()) return false;
    std::string text = TranslatedText("Errors", TextKey) + ":\n" + Target;
    // A machine without the opener opens nothing, which the log alone would
    // not tell the user.
    if (FindProgram("xdg-open").empty()) text += std::string("\n\n") + kOpenerMissing;
    TMyProc::MessageBox(text, TranslatedText("Captions", CaptionKey), mtError, {mbOK});
  } catch (...) {
    LogCaught("OpenOnDesktop");
  }
  return false;
}

}  // namespace vexil
