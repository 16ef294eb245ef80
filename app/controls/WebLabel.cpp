/*
 * Makes a plain-text label act as a link: press and release are paired through FPressed and end in
 * Click, while enter and leave switch the underline and fire their events.
 */
#include "app/controls/WebLabel.h"

#include <QMouseEvent>

namespace vexil {

TsWebLabel::TsWebLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, QColor(0x00, 0x66, 0xCC));
  setPalette(palette);
}

void TsWebLabel::Click() {
  if (isEnabled() && OnClick) OnClick();
}

void TsWebLabel::mousePressEvent(QMouseEvent* event) {
  FPressed = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void TsWebLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Cleared before Click, so the handler starts with no press pending.
  FPressed = false;
  QLabel::mouseReleaseEvent(event);
  if (click) Click();
}

void TsWebLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  if (!isEnabled()) return;
  SetUnderline(true);
  if (OnMouseEnter) OnMouseEnter();
}

void TsWebLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  // The underline goes even when the label was disabled under the pointer; only the event needs an
  // enabled label.
  SetUnderline(false);
  if (isEnabled() && OnMouseLeave) OnMouseLeave();
}

void TsWebLabel::SetUnderline(bool Value) {
  QFont font = this->font();
  if (font.underline() == Value) return;
  font.setUnderline(Value);
  setFont(font);
}

}  // namespace vexil
