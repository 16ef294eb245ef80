#pragma once

#include <QPointer>
#include <QWidget>

#include "app/controls/CollapseMan.h"

namespace vexil {

// A widget as the collapse manager's control: its height (the width stays)
// and visibility. A widget that is gone answers height 0, invisible, and
// takes no changes. Main thread.
class TWidgetCollapseControl final : public ICollapseControl {
 public:
  explicit TWidgetCollapseControl(QWidget* Widget) : FWidget(Widget) {}

  int Height() const override { return FWidget ? FWidget->height() : 0; }
  void SetHeight(int Value) override;
  bool Visible() const override { return FWidget && FWidget->isVisible(); }
  void SetVisible(bool Value) override;

 private:
  QPointer<QWidget> FWidget;
};

}  // namespace vexil
