#pragma once

#include <QTabWidget>

namespace vexil {

// A page control whose tabs can be hidden all at once, so that a window
// switches its pages through its own buttons. Hiding or showing the tabs
// keeps the active page. Main thread.
class TsPageControlEx : public QTabWidget {
 public:
  explicit TsPageControlEx(QWidget* parent = nullptr) : QTabWidget(parent) {}

  bool ShowTabs() const { return FShowTabs; }
  // Applied on every assignment, also of the current value (pages added
  // since get it too).
  void SetShowTabs(bool Value);

 private:
  bool FShowTabs = true;
};

}  // namespace vexil
