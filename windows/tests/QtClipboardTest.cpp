// The clipboard as the program's helpers use it, over the toolkit's
// clipboard on the offscreen platform.
#include "windows/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "foundation/InterfaceController.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil {
namespace {

class QtClipboardTest : public test::QtTest {
 protected:
  QtClipboardTest() { CreateInterfaceController(); }
  ~QtClipboardTest() override { FreeInterfaceController(); }
};

TEST_F(QtClipboardTest, TheTextReachesTheDesktopClipboardWholeAndOnlyOnceBound) {
  QGuiApplication::clipboard()->setText("before");
  TMyProc::CopyToClipboard("not bound yet");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");

  RegisterClipboard();
  const std::string links =
      "http://h/download/1/a%20b.txt\r\nhttp://h/folder/2/\xc3\xa9t\xc3\xa9\r\n";
  TMyProc::CopyToClipboard(links);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), links);
  EXPECT_EQ(TQtClipboard().Text(), links);
}

}  // namespace
}  // namespace vexil
