/*
 * Passes height and visibility on to a widget while the QPointer still holds one.
 */
#include "app/controls/CollapseWidget.h"

namespace vexil {

void TWidgetCollapseControl::SetHeight(int Value) {
  if (FWidget) FWidget->resize(FWidget->width(), Value);
}

void TWidgetCollapseControl::SetVisible(bool Value) {
  if (FWidget) FWidget->setVisible(Value);
}

}  // namespace vexil
