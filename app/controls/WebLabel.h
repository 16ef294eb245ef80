#pragma once

#include <QLabel>

#include <functional>

namespace vexil {

// A text that opens something when clicked (the preferences window's links):
// drawn in the link colour, underlined while the pointer is over it, with
// the hand cursor. A left press and release on it is a click (OnClick); the
// pointer entering and leaving it fires OnMouseEnter and OnMouseLeave. A
// disabled label fires nothing. Main thread.
class TsWebLabel : public QLabel {
 public:
  using TNotifyEvent = std::function<void()>;

  explicit TsWebLabel(QWidget* parent = nullptr);

  // The click as a press and release would give it.
  void Click();

  TNotifyEvent OnClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void SetUnderline(bool Value);

  bool FPressed = false;
};

}  // namespace vexil
