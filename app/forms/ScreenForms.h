#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/controller/ScreenForm.h"
#include "foundation/MyProcWindows.h"

class QWindow;

namespace vexil {

// A window as the window-order rule moves it.
class TQtZOrderWindow : public IZOrderWindow {
 public:
  TQtZOrderWindow(QWidget* form, TKind kind) : form_(form), kind_(kind) {}
  TKind Kind() const override { return kind_; }
  void Raise() override;
  bool CanFocus() const override;
  void Focus() override;

 private:
  QWidget* form_;
  TKind kind_;
};

// The screen's list of the program's windows: the top-level windows (menus
// and tool tips left out) in the order of their last activation, the most
// recent first, and the report of each change of the active window (none:
// no window of the program is active; a pop-up menu changes nothing). A
// window that is no program window of ours reports handle 0. Main thread.
class TScreenForms : public QObject {
 public:
  explicit TScreenForms(std::function<void(std::optional<WindowHandle>)> onActiveFormChange);

  std::vector<TScreenForm> Forms() const;
  // Puts the visible message dialogs and message windows on top of the
  // program's other visible windows (TMyProc::RearrangeZOrder).
  void RearrangeZOrder() const;

 private:
  // The program's windows, the most recently activated first.
  std::vector<QWidget*> Order() const;
  void OnFocusWindowChanged(QWindow* window);

  std::function<void(std::optional<WindowHandle>)> onActiveFormChange_;
  std::vector<QPointer<QWidget>> activated_;  // the most recent first
};

}  // namespace vexil
