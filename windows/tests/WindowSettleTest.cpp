// The wait before a grab on a real X server: a window whose list was
// filled or whose size was changed just before the grab is measured as the
// server then shows it. Runs on the X server only (FitOnXServerTest starts
// it there); offscreen there is nothing to wait for.
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/WindowSettle.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

// A window as the task and history windows are built: a list that fills
// it and a button in its lower right corner, both placed by its resize.
class TProbeWindow : public QWidget {
 public:
  TProbeWindow() {
    setObjectName("TfProbe");
    list = new QTreeWidget(this);
    list->setObjectName("lvRows");
    list->setColumnCount(2);
    list->setHeaderLabels({"Name", "Size"});
    button = new QPushButton("Close", this);
    button->setObjectName("bClose");
  }

  QTreeWidget* list;
  QPushButton* button;

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    list->setGeometry(0, 0, width(), height() - 40);
    button->setGeometry(width() - 90, height() - 32, 80, 24);
  }
};

struct TChange {
  const char* name;
  std::function<void(TProbeWindow&)> change;  // made after the window is shown
};

class WindowSettleTest : public QtTest, public ::testing::WithParamInterface<TChange> {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "the wait is for a real X server";
  }
};

TEST_P(WindowSettleTest, TheWindowIsMeasuredAsTheServerShowsIt) {
  auto window = std::make_unique<TProbeWindow>();
  window->resize(300, 200);
  window->show();
  QApplication::processEvents();
  GetParam().change(*window);

  ASSERT_TRUE(SettledOnXServer(*window));
  EXPECT_TRUE(window->windowHandle()->isExposed());
  EXPECT_EQ(window->size(), QSize(460, 400));
  EXPECT_TRUE(window->rect().contains(window->button->geometry()))
      << "bClose at " << window->button->x() << "," << window->button->y() << " in a "
      << window->width() << "x" << window->height() << " window";
  // A hundred rows do not fit: the list shows its scroll bar, and its
  // columns have the room beside it only.
  EXPECT_TRUE(window->list->verticalScrollBar()->isVisible());
  EXPECT_EQ(window->list->header()->width(), window->list->viewport()->width());
  EXPECT_LT(window->list->viewport()->width(), window->list->width() - 2);
}

void FillRows(TProbeWindow& Window) {
  for (int i = 0; i < 100; ++i)
    new QTreeWidgetItem(Window.list, {QString("row %1").arg(i), QString::number(i * 10)});
}

// Two sizes asked for before the server answered the first: its answer
// comes back after the second was set.
void ResizeTwice(TProbeWindow& Window) {
  Window.resize(460, 344);
  Window.resize(460, 400);
}

void ResizeThenFill(TProbeWindow& Window) {
  ResizeTwice(Window);
  FillRows(Window);
}

void FillThenResize(TProbeWindow& Window) {
  FillRows(Window);
  ResizeTwice(Window);
}

INSTANTIATE_TEST_SUITE_P(Changes, WindowSettleTest,
                         ::testing::Values(TChange{"ResizedThenFilled", &ResizeThenFill},
                                           TChange{"FilledThenResized", &FillThenResize}),
                         [](const ::testing::TestParamInfo<TChange>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace vexil::test
