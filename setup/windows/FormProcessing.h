#pragma once

#include <QLabel>
#include <QRect>
#include <QWidget>

#include <optional>
#include "app/controls/AnimatedImage.h"

// The small always-on-top notice that a silent update shows instead of the
// wizard, placed at the bottom right of the work area.
namespace vexil::setup {

// Where a notice of `size` goes in the work area `area` for positions 1 to
// 8 (corners and edge middles, clockwise from the top left); nothing for
// any other position.
std::optional<QPoint> NoticePosition(int position, const QRect& area, const QSize& size);

class TFormProcessing : public QWidget {
 public:
  TFormProcessing();
  void PlaceAt(int position);
  // No panel of notification icons can be located on this desktop: false.
  bool PlaceNearTray() { return false; }

  QLabel* lProcessing;
  TsAnimatedImage* anmLoad;

 protected:
  void showEvent(QShowEvent* event) override;
};

// Makes and shows the notice; false when it cannot be.
bool ShowProcessingForm();

}  // namespace vexil::setup
