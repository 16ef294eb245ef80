/*
 * Keeps one picture and repaints on each change; a null picture paints nothing.
 */
#include "app/controls/Image.h"

#include <QPainter>

namespace vexil {

void TImage::SetPicture(const QImage& Value) {
  FPicture = Value;
  update();
}

void TImage::paintEvent(QPaintEvent* /*event*/) {
  if (FPicture.isNull()) return;
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), FPicture);
}

}  // namespace vexil
