#include "foundation/MyProcFiles.h"

#include <exception>
#include <string_view>

#include "foundation/MyProcDialogs.h"
#include "foundation/TextTable.h"
#include "platform/PlatformLog.h"

namespace vexil::TMyProc {

// The nine characters are ASCII, so they never occur inside the UTF-8 bytes
// of another character: names with characters above U+00FF pass.
bool IsNameAllowed(const std::string& name) {
  constexpr std::string_view kForbidden = "\\/:*?\"<>|";
  try {
    std::string error;
    if (name.empty() || name == " ") {
      error = TranslatedText("Errors", "folderNameEmpty");
    } else if (name.find_first_of(kForbidden) != std::string::npos) {
      error = TranslatedText("Errors", "nameChar") + ":\n";
      for (const char c : kForbidden) error += std::string(" ") + c;
    } else {
      return true;
    }
    MessageBox(error, TranslatedText("Captions", "nameErr"), mtError, {mbOK});
  } catch (const std::exception& e) {
    PlatformLog("TMyProc.IsNameAllowed", e.what());
  }
  return false;
}

}  // namespace vexil::TMyProc
