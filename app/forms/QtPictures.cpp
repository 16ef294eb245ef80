/*
 * Paints small images in memory, on a cleared canvas or through the application's style.
 */
#include "app/forms/QtPictures.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionButton>

namespace vexil {

QImage TransparentPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it is cleared before anything paints on it.
  image.fill(Qt::transparent);
  return image;
}

QImage BoxPicture(bool checked, int side, int inset) {
  QImage image = TransparentPicture(side, side);
  QPainter painter(&image);
  QStyleOptionButton option;
  // Side 16 with inset 2 leaves a 12 x 12 box at (2, 2).
  option.rect = QRect(inset, inset, side - 2 * inset, side - 2 * inset);
  option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
  QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
  return image;
}

QImage StylePicture(QStyle::StandardPixmap which) {
  return QApplication::style()->standardIcon(which).pixmap(16, 16).toImage();
}

}  // namespace vexil
