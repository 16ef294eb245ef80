/*
 * Steps a bounded number from two auto-repeating arrow buttons and shows it in an associated line
 * edit. Both arrows end in Step, which picks the starting number and hands the result to
 * SetPosition; SetAssociate and SetRange go through SetPosition too, so the edit's text follows at
 * once.
 */
#include "app/controls/UpDown.h"

#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace vexil {

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  FUp = new QToolButton(this);
  FDown = new QToolButton(this);
  FUp->setArrowType(Qt::UpArrow);
  FDown->setArrowType(Qt::DownArrow);
  for (QToolButton* arrow : {FUp, FDown}) {
    arrow->setAutoRepeat(true);
    arrow->setFocusPolicy(Qt::NoFocus);
  }
  connect(FUp, &QToolButton::clicked, this, [this] { StepUp(); });
  connect(FDown, &QToolButton::clicked, this, [this] { StepDown(); });
  resize(16, 21);
}

void TUpDown::SetAssociate(QLineEdit* Edit) {
  FAssociate = Edit;
  SetPosition(FPosition);
}

void TUpDown::SetRange(int AMin, int AMax) {
  FMin = AMin;
  // A maximum below the minimum is raised to it, as std::clamp needs ordered bounds.
  FMax = std::max(AMin, AMax);
  SetPosition(FPosition);
}

void TUpDown::SetPosition(int Value) {
  FPosition = std::clamp(Value, FMin, FMax);
  if (FAssociate) FAssociate->setText(QString::number(FPosition));
}

void TUpDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int half = height() / 2;
  FUp->setGeometry(0, 0, width(), half);
  FDown->setGeometry(0, half, width(), height() - half);
}

void TUpDown::Step(int By) {
  int from = FPosition;
  bool isNumber = false;
  if (FAssociate) {
    const int typed = FAssociate->text().trimmed().toInt(&isNumber);
    if (isNumber) from = typed;
  }
  // Added as long long because the sum could overflow int: 2147483647 typed, plus 1, gives 100
  // when FMax is 100.
  SetPosition(
      static_cast<int>(std::clamp<long long>(static_cast<long long>(from) + By, FMin, FMax)));
}

}  // namespace vexil
