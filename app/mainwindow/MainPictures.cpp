/*
 * Paints the preferences window's pictures in code. Small helpers draw a rounded face, a triangle,
 * a chevron and a phone onto transparent images, and the public functions combine them with fixed
 * colours. Button looks come as four images in the order up, hot, down, disabled, which the
 * callers index, so that order must be kept. The sizes come from the header's constants, apart
 * from the group button and the About picture.
 */
#include "app/mainwindow/MainPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/forms/DataModule.h"
#include "app/forms/QtPictures.h"

namespace vexil::MainPictures {
namespace {

// A rounded face from `top` to `bottom` colour; no outline when it is
// transparent.
QImage Face(int width, int height, const QColor& top, const QColor& bottom, const QColor& outline,
            qreal radius = 4) {
  QImage image = TransparentPicture(width, height);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, height);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  painter.setBrush(fill);
  // A transparent outline switches the pen off altogether. With transparent fill colours as well,
  // the result is an empty picture that still has the full size.
  painter.setPen(outline.alpha() == 0 ? QPen(Qt::NoPen) : QPen(outline, 1));
  // The half-pixel inset puts the middle of the 1-pixel outline on pixel centres, which keeps it
  // sharp and inside the image: a width of 134 runs from 0.5 to 133.5.
  painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), radius, radius);
  return image;
}

// A small triangle pointing down (or right) in the colour.
QImage Triangle(bool down, const QColor& colour, int size) {
  QImage image = TransparentPicture(size, size);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  const qreal s = size;
  // The points scale with the size: at 11, the downward triangle has corners (1, 3.3), (10, 3.3)
  // and (5.5, 8.8).
  const QPolygonF shape =
      down ? QPolygonF({QPointF(1, s * 0.3), QPointF(s - 1, s * 0.3), QPointF(s / 2, s * 0.8)})
           : QPolygonF({QPointF(s * 0.3, 1), QPointF(s * 0.8, s / 2), QPointF(s * 0.3, s - 1)});
  painter.drawPolygon(shape);
  return image;
}

QImage Chevron(const QImage& face, bool down, const QColor& colour) {
  // Painting works on a copy, so the face passed in stays unchanged.
  QImage image = face;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const qreal cx = image.width() / 2.0, cy = image.height() / 2.0;
  // The sign of `dy` turns the arrow over. On a 20-pixel face, down runs (6, 8), (10, 12), (14, 8)
  // and up runs (6, 12), (10, 8), (14, 12).
  const qreal dy = down ? 2 : -2;
  painter.drawPolyline(
      QPolygonF({QPointF(cx - 4, cy - dy), QPointF(cx, cy + dy), QPointF(cx + 4, cy - dy)}));
  return image;
}

QImage Phone(const QString& platform, const QColor& body, const QColor& screen,
             const QColor& text) {
  QImage image = TransparentPicture(kMobileButtonWidth, kMobileButtonHeight);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The phone body is 56 wide and centred: in a picture of 150 by 110 it starts at x 47 and is 101
  // high.
  const QRectF outline((kMobileButtonWidth - 56) / 2.0, 4.5, 56, kMobileButtonHeight - 9);
  painter.setPen(QPen(body.darker(130), 1));
  painter.setBrush(body);
  painter.drawRoundedRect(outline, 9, 9);
  painter.setBrush(screen);
  painter.setPen(Qt::NoPen);
  painter.drawRect(outline.adjusted(5, 12, -5, -16));
  painter.setPen(text);
  QFont font = painter.font();
  font.setPixelSize(10);
  font.setBold(true);
  painter.setFont(font);
  // Uses the same rectangle as the screen, 46 by 73, so a long platform name wraps inside it.
  // Change both calls together.
  painter.drawText(outline.adjusted(5, 12, -5, -16), Qt::AlignCenter | Qt::TextWordWrap, platform);
  return image;
}

}  // namespace

// Up and disabled are fully transparent, so a page button shows a face only while it is hot or
// down.
TButtonLooks PageButton() {
  const int w = kPageButtonWidth, h = kPageButtonHeight;
  return {Face(w, h, QColor(0, 0, 0, 0), QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)),
          Face(w, h, QColor(236, 243, 252), QColor(221, 233, 248), QColor(180, 200, 230)),
          Face(w, h, QColor(255, 255, 255), QColor(242, 246, 252), QColor(120, 150, 200)),
          Face(w, h, QColor(0, 0, 0, 0), QColor(0, 0, 0, 0), QColor(0, 0, 0, 0))};
}

// The down face has its darker colour at the top, the reverse of the up face, which makes it look
// pressed.
TButtonLooks ExpandButton() {
  const int w = kPageButtonWidth, h = kExpandButtonHeight;
  return {Face(w, h, QColor(140, 205, 90), QColor(95, 170, 55), QColor(70, 135, 40)),
          Face(w, h, QColor(160, 220, 110), QColor(110, 185, 70), QColor(70, 135, 40)),
          Face(w, h, QColor(90, 160, 50), QColor(125, 195, 80), QColor(60, 120, 35)),
          Face(w, h, QColor(220, 220, 220), QColor(200, 200, 200), QColor(170, 170, 170))};
}

// `folded` is passed on as the chevron's direction. The disabled look differs from the up look
// only in its grey arrow.
TButtonLooks GroupButton(bool folded) {
  const int s = 20;
  const QColor ink(70, 90, 120);
  return {
      Chevron(Face(s, s, QColor(0, 0, 0, 0), QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)), folded, ink),
      Chevron(Face(s, s, QColor(236, 243, 252), QColor(221, 233, 248), QColor(180, 200, 230)),
              folded, ink),
      Chevron(Face(s, s, QColor(210, 225, 245), QColor(236, 243, 252), QColor(120, 150, 200)),
              folded, ink),
      Chevron(Face(s, s, QColor(0, 0, 0, 0), QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)), folded,
              QColor(180, 180, 180))};
}

// Has the same size and colour as GroupHidden, so the two can take each other's place at one point
// beside the title.
QImage GroupShown() {
  return Triangle(true, QColor(70, 90, 120), kArrowSize);
}

QImage GroupHidden() {
  return Triangle(false, QColor(70, 90, 120), kArrowSize);
}

// The four looks share one drawing and differ only in colour, so the phone does not move when the
// state changes.
TButtonLooks MobileButton(const QString& platform) {
  return {Phone(platform, QColor(60, 60, 66), QColor(235, 240, 248), QColor(40, 60, 90)),
          Phone(platform, QColor(40, 90, 160), QColor(245, 249, 255), QColor(30, 70, 140)),
          Phone(platform, QColor(30, 70, 130), QColor(220, 232, 248), QColor(30, 70, 140)),
          Phone(platform, QColor(170, 170, 170), QColor(235, 235, 235), QColor(150, 150, 150))};
}

QImage AboutPicture() {
  // 64 by 64 is a request: Qt may return a smaller picture when the icon holds no such size.
  return ProgramIcon().pixmap(64, 64).toImage();
}

}  // namespace vexil::MainPictures
