// The main window as the user sees it: the real window made by its real
// controller under the offscreen platform, read control by control, and
// kept as grabs of each page.
#include <gmock/gmock.h>

#include "app/tests/MainFormTestSupport.h"
#include "tests/support/ScreenGrab.h"

namespace vexil::test {
namespace {

TEST_F(MainFormTest, EachPageIsGrabbedWithALinkedAccount) {
  Link();
  window->ChangeInTrayState(false);
  QApplication::processEvents();
  const char* pages[] = {"account", "general", "bandwidth", "proxy", "about", "mobile"};
  for (int page = 0; page < TfMain::kPageCount; ++page) {
    window->SetActivePage(page);
    QApplication::processEvents();
    EXPECT_TRUE(SaveScreen(*window, "TfMain", pages[page]));
  }
}

}  // namespace
}  // namespace vexil::test
