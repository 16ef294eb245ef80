#include "app/controls/PageControlEx.h"

#include <QTabBar>

namespace vexil {

void TsPageControlEx::SetShowTabs(bool Value) {
  FShowTabs = Value;
  const int active = currentIndex();
  for (int i = 0; i < count(); ++i) setTabVisible(i, Value);
  tabBar()->setVisible(Value);
  setCurrentIndex(active);
  // Hiding its tab also hides the page; the active page stays in view.
  if (QWidget* page = currentWidget()) page->setVisible(true);
}

}  // namespace vexil
