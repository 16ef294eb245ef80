/*
 * Draws a progress bar with up to two texts over it. The setters store a value and ask for a
 * repaint; paintEvent lets the base class draw the bar and then has WriteText centre each text in
 * its part. Animation and texts exclude each other.
 */
#include "app/controls/GaugeEx.h"

#include <QPainter>

namespace vexil {

TsGaugeEx::TsGaugeEx(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
}

void TsGaugeEx::SetAnimated(bool Value) {
  if (Value == FAnimated) return;
  FAnimated = Value;
  // Turning the animation off later does not bring the texts back; SetShowTextAdv has to be called
  // again.
  if (FAnimated) FShowTextAdv = false;
  update();
}

void TsGaugeEx::SetShowTextAdv(bool Value) {
  const bool value = Value && !FAnimated;
  if (value == FShowTextAdv && !FAnimated) return;
  FShowTextAdv = value;
  update();
}

void TsGaugeEx::SetShowTextAdvShadow(bool Value) {
  if (Value == FShowTextAdvShadow) return;
  FShowTextAdvShadow = Value;
  update();
}

void TsGaugeEx::SetTextAdvLeft(const QString& Value) {
  if (Value == FTextAdvLeft) return;
  FTextAdvLeft = Value;
  update();
}

void TsGaugeEx::SetTextAdvRight(const QString& Value) {
  if (Value == FTextAdvRight) return;
  FTextAdvRight = Value;
  update();
}

QColor TsGaugeEx::OutlineColor(const QColor& FontColor) {
  const QColor rgb = FontColor.toRgb();
  // Inverts each channel: (200, 30, 0) becomes (55, 225, 255).
  return QColor(255 - rgb.red(), 255 - rgb.green(), 255 - rgb.blue());
}

void TsGaugeEx::paintEvent(QPaintEvent* event) {
  QProgressBar::paintEvent(event);
  if (!FShowTextAdv || FAnimated || width() < 1 || height() < 1) return;
  if (FTextAdvLeft.isEmpty() && FTextAdvRight.isEmpty()) return;
  QPainter painter(this);
  painter.setFont(font());
  const QRect client = rect();
  if (!FTextAdvLeft.isEmpty() && !FTextAdvRight.isEmpty()) {
    // A width of 101 gives split = 50: the left text gets pixels 0 to 49, the right one 50 to 100.
    const int split = (client.left() + client.left() + client.width()) / 2;
    WriteText(painter,
              QRect(QPoint(client.left(), client.top()), QPoint(split - 1, client.bottom())),
              FTextAdvLeft);
    WriteText(painter, QRect(QPoint(split, client.top()), client.bottomRight()), FTextAdvRight);
  } else {
    // At least one of the two is empty here, so the sum is simply the other.
    WriteText(painter, client, FTextAdvLeft + FTextAdvRight);
  }
}

void TsGaugeEx::WriteText(QPainter& Painter, const QRect& R, const QString& Text) const {
  const QFontMetrics metrics = Painter.fontMetrics();
  const int textWidth = metrics.horizontalAdvance(Text);
  const int textHeight = metrics.height();
  // A text of 40 in a width of 101 starts 31 pixels in. One wider than R starts left of it and is
  // cut on both sides by the clip.
  const int x = R.left() + (R.width() - textWidth + 1) / 2;
  const int y = (R.height() - textHeight + 1) / 2;
  const QColor fontColor = palette().color(QPalette::WindowText);
  // TextDontClip switches off drawText's own clipping, so this is what keeps a long text out of
  // the other half.
  Painter.setClipRect(R);
  auto write = [&](int dx, int dy, const QColor& colour) {
    Painter.setPen(colour);
    Painter.drawText(QRect(x + dx, y + dy, textWidth, textHeight),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, Text);
  };
  if (FShowTextAdvShadow) {
    const QColor outline = OutlineColor(fontColor);
    // Four copies shifted diagonally form the outline; the text itself must be drawn after them to
    // lie on top.
    for (const QPoint offset : {QPoint(1, 1), QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1)}) {
      write(offset.x(), offset.y(), outline);
    }
  }
  write(0, 0, fontColor);
  Painter.setClipping(false);
}

}  // namespace vexil
