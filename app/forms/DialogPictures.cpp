/*
 * Paints the message dialog's icons and button glyphs with QPainter, without picture files.
 * TypeIcon picks a round sign or the warning triangle by message type, and ButtonGlyph draws a
 * tick or a cross. Each call starts from a fresh transparent pixmap and returns it, so nothing is
 * shared or cached between calls.
 */
#include "app/forms/DialogPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace vexil::DialogPictures {
namespace {

// The fill is needed because a new QPixmap has undefined contents, which would show around the
// shapes.
QPixmap Blank(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A round sign in `colour` with a white letter.
QPixmap RoundSign(const QColor& colour, const QString& letter) {
  QPixmap pixmap = Blank(kIconSize);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour.darker(130), 2));
  painter.setBrush(colour);
  // The circle is 42 pixels across; its 2-pixel rim reaches 1 pixel further out, which leaves 2
  // pixels free at each edge.
  painter.drawEllipse(QRectF(3, 3, kIconSize - 6, kIconSize - 6));
  QFont font = painter.font();
  font.setPixelSize(28);
  font.setBold(true);
  painter.setFont(font);
  // Changed only after the circle is drawn, as the pen colours both the rim and the letter.
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, letter);
  return pixmap;
}

QPixmap WarningSign() {
  QPixmap pixmap = Blank(kIconSize);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath triangle;
  triangle.moveTo(kIconSize / 2.0, 4);
  triangle.lineTo(kIconSize - 3, kIconSize - 5);
  triangle.lineTo(3, kIconSize - 5);
  triangle.closeSubpath();
  painter.setPen(QPen(QColor(170, 120, 0), 2));
  painter.setBrush(QColor(250, 190, 30));
  painter.drawPath(triangle);
  QFont font = painter.font();
  font.setPixelSize(26);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(40, 40, 40));
  // The text box runs from 10 to 46, so the mark is centred at 28 instead of 24, lower down where
  // the triangle is wider.
  painter.drawText(QRect(0, 10, kIconSize, kIconSize - 12), Qt::AlignCenter, "!");
  return pixmap;
}

}  // namespace

QPixmap TypeIcon(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return WarningSign();
    case mtError:
      return RoundSign(QColor(210, 40, 40), QString(QChar(0x00D7)));
    case mtInformation:
      return RoundSign(QColor(40, 110, 200), "i");
    case mtConfirmation:
      return RoundSign(QColor(40, 110, 200), "?");
    case mtCustom:
      break;
  }
  // Reached for mtCustom and for a value outside the enumeration.
  return {};
}

QPixmap ButtonGlyph(int index) {
  QPixmap pixmap = Blank(kGlyphSize);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  if (index == 0) {
    painter.setPen(QPen(QColor(40, 150, 60), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
  } else {
    // Any index other than 0 gets the cross. Its strokes run from 4 to 12, and the round caps add
    // 1.25 at each end, which stays inside the 16 pixels.
    painter.setPen(QPen(QColor(200, 50, 50), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
  }
  return pixmap;
}

}  // namespace vexil::DialogPictures
