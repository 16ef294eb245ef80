/*
 * Paints the pictures of a login window with QPainter: its background, a soft glow, radio and
 * check marks, quotation marks, page scenes and headers. The public functions draw for themselves
 * or pass colours and flags to the painters in the unnamed namespace, while the button pictures
 * are taken from PNGMessagePictures. Apart from constant colours nothing is kept between calls, so
 * a drawn picture is made afresh each time and handed back by value.
 */
#include "windows/login/LoginPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "app/forms/PNGMessagePictures.h"
#include "app/forms/QtPictures.h"

namespace vexil::LoginPictures {
namespace {

// Shared by the dot, the tick and the second look of both sets. Background and HeaderPicture spell
// out the same 52, 120, 200 themselves, so a new shade has to be changed there too.
const QColor kBlue(52, 120, 200);

QImage RadioLook(const QColor& ring, const QColor& face, bool dot) {
  QImage image = TransparentPicture(kRadioSize, kRadioSize);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ring, 1.5));
  painter.setBrush(face);
  // The 1.5 wide pen straddles the outline and reaches 0.75 beyond it, so the 1.5 inset keeps the
  // ring from being cut off at the picture's edge.
  painter.drawEllipse(QRectF(1.5, 1.5, kRadioSize - 3, kRadioSize - 3));
  if (dot) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBlue);
    // Equal insets of 5 keep the dot concentric with the ring; kRadioSize has to stay above 10 for
    // a dot to remain.
    painter.drawEllipse(QRectF(5, 5, kRadioSize - 10, kRadioSize - 10));
  }
  return image;
}

QImage CheckLook(const QColor& outline, bool tick) {
  QImage image = TransparentPicture(kRadioSize, kRadioSize);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(outline, 1.5));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(1.5, 1.5, kRadioSize - 3, kRadioSize - 3), 3, 3);
  if (tick) {
    painter.setPen(QPen(kBlue, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A polyline is not filled, so the white brush still set leaves the tick an open stroke. Its
    // points are fixed while the box follows kRadioSize, so another size needs new points.
    painter.drawPolyline(QPolygonF({QPointF(4.5, 9), QPointF(8, 12.5), QPointF(14, 5)}));
  }
  return image;
}

// An opening mark is a pair of "6"s (each ball low, its tail rising from
// it), a closing one a pair of "9"s (each ball high, its tail hanging).
QImage Quote(bool opening) {
  const bool closing = !opening;
  QImage image = TransparentPicture(kQuoteWidth, kQuoteHeight);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(120, 165, 220));
  for (int mark = 0; mark < 2; ++mark) {
    const qreal x = 2 + mark * 10;
    painter.drawEllipse(QRectF(x, closing ? 2 : 8, 8, 8));
    QPainterPath tail;
    tail.moveTo(x + (closing ? 8 : 0), closing ? 6 : 12);
    // The tail leaves the ball's side, curves to its tip, then runs back to the ball's top or
    // bottom; filling closes the shape. For the first closing mark, x is 2: from (10, 6) to the
    // tip (4, 16), then to (6, 10), the bottom of the ball.
    tail.quadTo(x + (closing ? 8 : 0), closing ? 14 : 4, x + (closing ? 2 : 6), closing ? 16 : 1);
    tail.lineTo(x + 4, closing ? 10 : 8);
    painter.drawPath(tail);
  }
  return image;
}

QImage Scene(int width, int height, const QColor& sky, const QColor& ground, int variant) {
  QImage image = TransparentPicture(width, height);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, height);
  fill.setColorAt(0, sky);
  fill.setColorAt(1, ground);
  painter.setBrush(fill);
  painter.setPen(QPen(sky.darker(130), 1));
  // The half-pixel inset lets the 1 wide pen cover whole pixels, which keeps the straight edges
  // sharp.
  painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 8, 8);
  // A folder, a device or two people, drawn plainly.
  painter.setBrush(QColor(255, 255, 255, 220));
  painter.setPen(Qt::NoPen);
  const qreal cx = width / 2.0;
  const qreal cy = height / 2.0;
  switch (variant) {
    case 1:
      painter.drawRoundedRect(QRectF(cx - 50, cy - 25, 100, 60), 6, 6);
      painter.drawRoundedRect(QRectF(cx - 50, cy - 35, 40, 16), 4, 4);
      break;
    case 2:
      painter.drawRoundedRect(QRectF(cx - 70, cy - 30, 70, 50), 4, 4);
      painter.drawRoundedRect(QRectF(cx + 20, cy - 35, 32, 60), 6, 6);
      break;
    case 3:
      for (const qreal dx : {-30.0, 30.0}) {
        painter.drawEllipse(QPointF(cx + dx, cy - 18), 14, 14);
        painter.drawRoundedRect(QRectF(cx + dx - 20, cy, 40, 36), 12, 12);
      }
      break;
    // Any variant other than 1 to 3 gets a tick, drawn as a thick stroke and so needing a pen
    // again.
    default:
      painter.setPen(QPen(QColor(255, 255, 255, 230), 8, Qt::SolidLine, Qt::RoundCap));
      painter.drawPolyline(
          QPolygonF({QPointF(cx - 30, cy), QPointF(cx - 8, cy + 22), QPointF(cx + 34, cy - 24)}));
      break;
  }
  return image;
}

}  // namespace

QImage Background() {
  QImage image = TransparentPicture(kWidth, kHeight);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1), 10, 10);
  painter.fillPath(frame, QColor(250, 251, 253));
  QLinearGradient band(0, 0, 0, kHeaderHeight);
  band.setColorAt(0, QColor(52, 120, 200));
  band.setColorAt(1, QColor(92, 152, 222));
  QPainterPath header;
  // Made 10 taller than the band so that the lower rounded corners fall below the clip: the header
  // keeps round top corners and a straight bottom edge.
  header.addRoundedRect(QRectF(1, 1, kWidth - 2, kHeaderHeight + 10), 10, 10);
  QPainterPath clip;
  clip.addRect(QRectF(0, 0, kWidth, kHeaderHeight));
  painter.fillPath(header.intersected(clip), band);
  painter.setPen(QPen(QColor(150, 160, 175), 1));
  // Stroked after the header so the border lies on top. No brush is set on this painter; with one,
  // this call would paint over the header.
  painter.drawPath(frame);
  painter.setPen(QPen(QColor(225, 229, 236), 1));
  painter.drawLine(QPointF(20, kHeight - 62.5), QPointF(kWidth - 20, kHeight - 62.5));
  return image;
}

QImage Backdrop() {
  QImage image = TransparentPicture(kBackdropWidth, kBackdropHeight);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The radius is 0.625 of the width, so the middle of a side edge lies at 0.8 of the gradient,
  // where alpha is still about 60 rather than 0.
  QRadialGradient glow(kBackdropWidth / 2.0, kBackdropHeight / 2.0, kBackdropWidth / 1.6);
  glow.setColorAt(0, QColor(20, 50, 90, 170));
  glow.setColorAt(0.7, QColor(20, 50, 90, 90));
  glow.setColorAt(1, QColor(20, 50, 90, 0));
  painter.setBrush(glow);
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(0, 0, kBackdropWidth, kBackdropHeight), 40, 40);
  return image;
}

QImage Radio(bool Checked) {
  return RadioLook(QColor(120, 135, 160), Qt::white, Checked);
}

TLooks RadioLooks(bool Checked) {
  // The four looks differ in colours alone, so their order is what tells them apart. The first
  // matches what Radio returns.
  return {RadioLook(QColor(120, 135, 160), Qt::white, Checked),
          RadioLook(kBlue, QColor(240, 246, 255), Checked),
          RadioLook(QColor(50, 100, 170), QColor(225, 235, 248), Checked),
          RadioLook(QColor(190, 190, 190), QColor(238, 238, 238), Checked)};
}

TLooks CheckLooks(bool Checked) {
  return {CheckLook(QColor(120, 135, 160), Checked), CheckLook(kBlue, Checked),
          CheckLook(QColor(50, 100, 170), Checked), CheckLook(QColor(190, 190, 190), Checked)};
}

QImage QuoteLeft() {
  return Quote(true);
}

QImage QuoteRight() {
  return Quote(false);
}

TLooks Button() {
  return PNGMessagePictures::Button();
}

TLooks WideButton() {
  TLooks looks = PNGMessagePictures::Button();
  for (QImage& look : looks) {
    // Only the width is forced to 100; the height stays, so rounded corners or lettering would
    // stretch sideways.
    look = look.scaled(100, look.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return looks;
}

TLooks CloseButton() {
  return PNGMessagePictures::CloseButton();
}

QImage IntroductionPicture(int Page) {
  static const QColor skies[] = {QColor(120, 175, 230), QColor(110, 190, 170),
                                 QColor(230, 170, 110), QColor(150, 140, 220)};
  // The mask wraps the index into the four colours: page 5 gives 0, and page 0 gives 3. Scene
  // receives the unwrapped Page, so page 5 pairs the first sky with the tick.
  const QColor sky = skies[(Page - 1) & 3];
  return Scene(360, 140, sky, sky.lighter(140), Page);
}

QImage HeaderPicture(int Page) {
  QImage image = TransparentPicture(440, 40);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 440, 0);
  fill.setColorAt(0, QColor(52, 120, 200, Page == 1 ? 255 : 200));
  fill.setColorAt(1, QColor(52, 120, 200, 0));
  painter.setBrush(fill);
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(0, 4, 440, 32), 8, 8);
  // The English header, as the picture library's header pictures carry it.
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(18);
  painter.setFont(font);
  // The pen was switched off for the band, and text is drawn with the pen, so it must be set again
  // here.
  painter.setPen(Qt::white);
  painter.drawText(
      QRectF(12, 4, 420, 32), Qt::AlignVCenter | Qt::AlignLeft,
      Page == 1 ? QStringLiteral("Welcome to Vexil!") : QStringLiteral("You are all set"));
  return image;
}

}  // namespace vexil::LoginPictures
