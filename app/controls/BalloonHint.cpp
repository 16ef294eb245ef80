/*
 * Shows a short text with an icon in a small frameless window next to a target rectangle. The
 * constructor makes the two labels; ShowHint fills them, sizes the window around the text, and
 * places it before showing it. The background and border are painted by the widget itself.
 */
#include "app/controls/BalloonHint.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>

namespace vexil {
namespace {

constexpr int kMargin = 8;
constexpr int kIconSize = 16;

}  // namespace

TBalloonHint::TBalloonHint(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName("bhErrorHint");
  setAttribute(Qt::WA_ShowWithoutActivating);
  FPicture = new QLabel(this);
  FPicture->setGeometry(kMargin, kMargin, kIconSize, kIconSize);
  FText = new QLabel(this);
  // Plain text keeps markup characters in a message visible as they are.
  FText->setTextFormat(Qt::PlainText);
  FText->setWordWrap(true);
}

QString TBalloonHint::Description() const {
  return FText->text();
}

void TBalloonHint::ShowHint(const QString& Description, const QRect& At, int ImageIndex) {
  FTarget = At;
  const QStyle::StandardPixmap sign =
      ImageIndex == kErrorImage ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
  FPicture->setPixmap(style()->standardIcon(sign).pixmap(kIconSize, kIconSize));
  FText->setText(Description);
  // Margin, icon and margin again: 8 + 16 + 8 puts the text at 32.
  const int textLeft = kMargin * 2 + kIconSize;
  // The height of 65536 is practically unlimited, so the text wraps by width alone.
  const QRect text = FText->fontMetrics().boundingRect(QRect(0, 0, kMaxTextWidth, 1 << 16),
                                                       Qt::TextWordWrap, Description);
  FText->setGeometry(textLeft, kMargin, text.width() + 2, std::max(text.height(), kIconSize));
  resize(textLeft + FText->width() + kMargin, FText->height() + kMargin * 2);
  QPoint place(At.center().x() - width() / 2, At.bottom() + 1);
  if (const QScreen* screen = QGuiApplication::screenAt(At.center())) {
    const QRect room = screen->availableGeometry();
    // Without room below, the hint goes above the target.
    if (place.y() + height() > room.bottom()) place.setY(At.top() - height());
    // On a screen spanning 0 to 1919, a hint 200 wide at 1800 moves to 1719. The inner max keeps
    // the upper bound from falling below the lower one when the hint is wider than the screen.
    place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - width())));
  }
  move(place);
  show();
  raise();
}

void TBalloonHint::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setPen(QColor(0x76, 0x76, 0x76));
  painter.setBrush(QColor(0xFF, 0xFF, 0xE1));
  // The outline is drawn one pixel beyond the rectangle's size, so it is shrunk by one to keep the
  // right and bottom edges visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace vexil
