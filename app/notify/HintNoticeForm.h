#pragma once

#include <functional>
#include <string>

namespace vexil {

// The window class of the single pop-up notice.
inline constexpr const char* kHintForm = "TfHint";

// The single pop-up notice in the corner of the screen: a header, an
// optional second line, an optional link and a close button. The caller
// makes a new one for every notice (through the form factory "TfHint"); it
// keeps itself while on screen and frees itself when closed. Main thread;
// failures are logged by the window.
class IHintNoticeForm {
 public:
  virtual ~IHintNoticeForm() = default;
  // Fills and shows the notice. When a notice with the same non-empty id is
  // on screen, that one comes forward and this one closes unseen; any other
  // notice on screen closes first, so at most one remains. A URL makes the
  // link open it; URLClick, when given, replaces that with its own action.
  virtual void ShowAnimate(const std::string& Mess1, const std::string& Mess2,
                           const std::string& URL, const std::string& URLText,
                           std::function<void()> URLClick, const std::string& AMessID) = 0;
};

}  // namespace vexil
