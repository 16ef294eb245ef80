#pragma once

#include <string>

namespace vexil {

// The desktop's clipboard of text. The window layer binds it in the
// controller's window factories under kClipboardForm. Main thread.
class IClipboard {
 public:
  virtual ~IClipboard() = default;
  virtual void SetText(const std::string& AText) = 0;
  virtual std::string Text() = 0;
};
inline constexpr const char* kClipboardForm = "IClipboard";

namespace TMyProc {

// Puts the text on the clipboard; without a bound clipboard nothing happens
// and the log says so. Failures are logged as "TMyProc.CopyToClipboard".
void CopyToClipboard(const std::string& AText);

}  // namespace TMyProc
}  // namespace vexil
