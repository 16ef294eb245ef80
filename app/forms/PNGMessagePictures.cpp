/*
 * Paints the message window's pictures in code, so no image files are read here. Face lays down a
 * rounded, gradient-filled plate; CloseLook and BoxLook paint a cross or a tick over one, and the
 * public functions gather the results into arrays whose order the header fixes. Nothing is cached:
 * each call paints new images, so a caller that needs one repeatedly should keep it.
 */
#include "app/forms/PNGMessagePictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/forms/QtPictures.h"

namespace vexil::PNGMessagePictures {
namespace {

// A rounded face from `top` to `bottom` colour with an outline.
QImage Face(int width, int height, const QColor& top, const QColor& bottom, const QColor& outline) {
  QImage image = TransparentPicture(width, height);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, height);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  painter.setBrush(fill);
  painter.setPen(QPen(outline, 1));
  // The half-pixel inset puts the centre of the 1-pixel pen on pixel centres, which keeps the
  // straight edges sharp and inside the image: at width 77 the outline runs from x 0.5 to 76.5 and
  // fills columns 0 and 76.
  painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 4, 4);
  return image;
}

QImage CloseLook(const QColor& face, const QColor& cross) {
  QImage image = Face(kCloseSize, kCloseSize, face.lighter(115), face, face.darker(140));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(cross, 2, Qt::SolidLine, Qt::RoundCap));
  // The strokes cross at (11, 11), the middle of the 22-pixel face. These points are fixed, so a
  // change of kCloseSize needs new ones.
  painter.drawLine(QPointF(7, 7), QPointF(15, 15));
  painter.drawLine(QPointF(15, 7), QPointF(7, 15));
  return image;
}

// A null `tick` gives the unchecked look. With a white `face`, lighter() has nothing to brighten
// and the fill stays flat white.
QImage BoxLook(const QColor& face, const QColor& outline, const QColor* tick) {
  QImage image = Face(kBoxSize, kBoxSize, face.lighter(108), face, outline);
  if (tick != nullptr) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(*tick, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Fixed points for a 15-pixel box; they don't scale with kBoxSize.
    painter.drawPolyline(QPolygonF({QPointF(3.5, 7.5), QPointF(6.5, 10.5), QPointF(11.5, 4)}));
  }
  return image;
}

}  // namespace

QImage Background() {
  QImage image = TransparentPicture(kWidth, kHeight);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(250, 250, 250));
  painter.setPen(QPen(QColor(150, 160, 175), 1));
  painter.drawRoundedRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1), 6, 6);
  return image;
}

QImage Header() {
  QImage image = TransparentPicture(kWidth, kHeaderHeight);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // A band that fades out towards the message below it.
  QLinearGradient band(0, 0, 0, kHeaderHeight);
  band.setColorAt(0, QColor(52, 120, 200, 235));
  band.setColorAt(0.55, QColor(120, 175, 230, 150));
  // Fades to the colour of Background's fill at zero alpha, so the band ends without a visible
  // edge.
  band.setColorAt(1, QColor(250, 250, 250, 0));
  QPainterPath shape;
  // Starts one pixel in, leaving row 0 and columns 0 and 421 clear, where Background has its
  // outline.
  shape.addRoundedRect(QRectF(1, 1, kWidth - 2, kHeaderHeight - 1), 6, 6);
  painter.fillPath(shape, band);
  painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
  painter.drawLine(QPointF(8, 1.5), QPointF(kWidth - 8, 1.5));
  return image;
}

TButtonLooks Button() {
  // The order is positional. The down look turns the gradient round, darker at the top, so the
  // button seems pressed in.
  return {Face(kButtonWidth, kButtonHeight, QColor(245, 248, 252), QColor(214, 224, 238),
               QColor(130, 150, 180)),
          Face(kButtonWidth, kButtonHeight, QColor(250, 252, 255), QColor(190, 215, 245),
               QColor(60, 120, 200)),
          Face(kButtonWidth, kButtonHeight, QColor(190, 210, 235), QColor(225, 235, 248),
               QColor(50, 100, 170)),
          Face(kButtonWidth, kButtonHeight, QColor(236, 236, 236), QColor(222, 222, 222),
               QColor(190, 190, 190))};
}

TButtonLooks CloseButton() {
  return {CloseLook(QColor(215, 222, 232), QColor(90, 100, 115)),
          CloseLook(QColor(220, 80, 70), Qt::white), CloseLook(QColor(170, 50, 45), Qt::white),
          CloseLook(QColor(230, 230, 230), QColor(175, 175, 175))};
}

TBoxLooks CheckBox() {
  const QColor tick(40, 110, 200);
  const QColor greyTick(160, 160, 160);
  const QColor outline(120, 135, 160);
  const QColor hot(60, 120, 200);
  const QColor grey(190, 190, 190);
  // Each checked look sits three places after its unchecked twin, such as hot at 1 and 4.
  return {BoxLook(Qt::white, outline, nullptr),
          BoxLook(QColor(240, 246, 255), hot, nullptr),
          BoxLook(QColor(238, 238, 238), grey, nullptr),
          BoxLook(Qt::white, outline, &tick),
          BoxLook(QColor(240, 246, 255), hot, &tick),
          BoxLook(QColor(238, 238, 238), grey, &greyTick)};
}

}  // namespace vexil::PNGMessagePictures
