/*
 * Shows a small borderless notice with an animation while an update is being installed. The
 * constructor lays out the content, fixes the size and only then chooses a place: near the tray,
 * or else the bottom right corner. ShowProcessingForm is the way in for callers that need no more
 * than a yes or no.
 */
#include "setup/windows/FormProcessing.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "app/forms/DataModule.h"
#include "app/forms/FormBorder.h"
#include "setup/PTranslation.h"
#include "setup/SafeFormat.h"

namespace vexil::setup {

// Positions run clockwise from 1 at the top left to 8 at the middle of the left side; others give
// no point. For an area of 1920 by 1040 at the origin and a notice of 200 by 54, position 5 gives
// (1720, 986).
std::optional<QPoint> NoticePosition(int position, const QRect& area, const QSize& size) {
  const int left = area.left();
  const int top = area.top();
  // Left plus width, because QRect::right() is one less.
  const int right = area.left() + area.width();
  const int bottom = area.top() + area.height();
  const int w = size.width();
  const int h = size.height();
  const int midX = (right - left - w) / 2;
  const int midY = (bottom - top - h) / 2;
  switch (position) {
    case 1:
      return QPoint(left, top);
    case 2:
      return QPoint(midX, top);
    case 3:
      return QPoint(right - w, top);
    case 4:
      return QPoint(right - w, midY);
    case 5:
      return QPoint(right - w, bottom - h);
    case 6:
      return QPoint(midX, bottom - h);
    case 7:
      return QPoint(left, bottom - h);
    case 8:
      return QPoint(left, midY);
    default:
      return std::nullopt;
  }
}

TFormProcessing::TFormProcessing() : QWidget(nullptr) {
  setObjectName("TFormProcessing");
  SetFormBorder(this, {TFormBorderStyle::bsNone, 0}, Qt::Window | Qt::WindowStaysOnTopHint);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  // The program's busy frames, 50 by 50, at (2, 2).
  anmLoad = new TsAnimatedImage(this);
  anmLoad->setGeometry(2, 2, 50, 50);
  anmLoad->SetDrawAsBitmap(true);
  anmLoad->SetImages(DataModule().ilLoad);
  lProcessing = new QLabel(
      QString::fromStdString(SafeFormat(Texts().DialogMessages.UpdateInstalling, {"Vexil"})), this);
  lProcessing->setWordWrap(true);
  // The 58 is 2 + 50 + 4 to the left of the text and 2 to its right.
  lProcessing->setFixedWidth(200 - 58);
  // The width must be fixed first, so that the wrapped text gives the height used for centring: a
  // label 30 high lands at y = 12.
  lProcessing->adjustSize();
  const int animation = 50;
  lProcessing->move(2 + animation + 4, 2 + (animation - lProcessing->height()) / 2);
  setFixedSize(200, animation + 4);
  // Comes after setFixedSize, as PlaceAt works with size().
  if (!PlaceNearTray()) PlaceAt(5);
}

void TFormProcessing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  anmLoad->Animate();
}

void TFormProcessing::PlaceAt(int position) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // An unknown position leaves the window where it is.
  if (const auto at = NoticePosition(position, screen->availableGeometry(), size())) move(*at);
}

bool ShowProcessingForm() {
  try {
    auto* form = new TFormProcessing();
    // Nobody keeps the pointer, so the form deletes itself when closed.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vexil::setup
