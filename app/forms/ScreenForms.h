#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/controller/ScreenForms.h"

class QWindow;

namespace vexil {

// The screen's list of the program's windows: the top-level windows (menus
// and tool tips left out) in the order of their last activation, the most
// recent first, and the report of each change of the active window (none:
// no window of the program is active; a pop-up menu changes nothing). A
// window that is no program window of ours reports handle 0. Main thread.
class TScreenForms : public QObject {
 public:
  explicit TScreenForms(std::function<void(std::optional<WindowHandle>)> onActiveFormChange);

  std::vector<TScreenForm> Forms() const;

 private:
  void OnFocusWindowChanged(QWindow* window);

  std::function<void(std::optional<WindowHandle>)> onActiveFormChange_;
  std::vector<QPointer<QWidget>> activated_;  // the most recent first
};

}  // namespace vexil
