// The progress window over its real controller on the offscreen screen:
// its layout with and without the bar, the steps workers post to it from
// their own threads, the race of a work that ends before its window opened,
// and the press that moves it.
#include "windows/update/ProcessingWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/controller/GUI.h"
#include "app/controls/AnimatedImage.h"
#include "app/update/ProcessingController.h"
#include "explorer/MenuThread.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcTexts.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "platform/MessageBus.h"
#include "tests/support/Eventually.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

using S = TProcessingFormStatus;

class ProcessingWindowTest : public QtTest {
 protected:
  ProcessingWindowTest() {
    gDesktop.Set(std::make_unique<TDesktop>());
    CreateInterfaceController();
    RegisterProcessingForm();
    // The main window's part: the open request of a worker.
    mainWindow = Bus().CreateWindow(MainLoop(), [](Message& m) -> LResult {
      if (m.msg == WM_OPEN_PROCESSING_FORM)
        OpenProcessingForm(static_cast<S>(m.wParam), m.lParam != 0);
      return 0;
    });
    MainLoop().ProcessPending();  // this thread drives the main loop
  }
  ~ProcessingWindowTest() override {
    if (TfProcessing* window = Shown()) window->close();
    Settle();
    FreeProcessingController();
    Bus().DestroyWindow(mainWindow);
    FreeGUI();
    FreeInterfaceController();
    gDesktop.Free();
  }

  // Runs what is waiting on the main loop and the toolkit's deferred deletes.
  static void Settle() {
    MainLoop().ProcessPending();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The progress window on screen, nil when none.
  static TfProcessing* Shown() {
    Settle();
    TfProcessing* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* window = dynamic_cast<TfProcessing*>(widget); window && window->isVisible()) {
        EXPECT_EQ(found, nullptr) << "two progress windows on screen";
        found = window;
      }
    }
    return found;
  }
  static int Existing() {
    Settle();
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
      count += dynamic_cast<TfProcessing*>(widget) != nullptr;
    return count;
  }
  bool PostToWindow(std::uint32_t msg, WParam w, LParam l) {
    const bool posted = Bus().PostMessage(Desktop().processingHandle.load(), msg, w, l);
    Settle();
    return posted;
  }
  static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  TTranslation texts;
  WindowHandle mainWindow = 0;
};

TEST_F(ProcessingWindowTest, WithTheBarTheLineSitsAboveItAndTheWindowHugsTheCorner) {
  ASSERT_NE(OpenProcessingForm(S::pfsDownloadUpdate, true), nullptr);
  TfProcessing* window = Shown();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Desktop().processingHandle.load(), window->GetHandle());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::white));

  EXPECT_TRUE(PostToWindow(WM_UPDATE_PROGRESS, 40, 0));
  EXPECT_EQ(window->Bar()->value(), 40);
  EXPECT_TRUE(PostToWindow(WM_UPDATE_PROGRESS, 250, 0));
  EXPECT_EQ(window->Bar()->value(), 100) << "clamped";
  EXPECT_TRUE(PostToWindow(WM_UPDATE_PROGRESS, 40, 0));

  QLabel* label = window->Label();
  EXPECT_EQ(label->text().toStdString(), TMyProc::GetStatusText(S::pfsDownloadUpdate));
  EXPECT_EQ(window->Animation()->geometry(), QRect(2, 2, 50, 50));
  EXPECT_TRUE(window->Animation()->Animated());
  EXPECT_EQ(window->Animation()->Interval(), 75u);
  EXPECT_EQ(label->pos(), QPoint(57, 10));
  QProgressBar* bar = window->Bar();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->pos(), QPoint(57, 10 + label->height() + 5));
  EXPECT_EQ(window->size(), QSize(2 * 57 + label->width() + 5, 54));
  EXPECT_EQ(bar->geometry().right() + 1, window->width() - 10);
  EXPECT_EQ(window->frameGeometry().bottomRight(), WorkArea().bottomRight());
  EXPECT_TRUE(SaveScreen(*window, "TfProcessing", GrabState("bar-download")));

  // A press on any part asks the window manager to move the window.
  QTest::mousePress(label, Qt::LeftButton);
  QTest::mousePress(bar, Qt::LeftButton);
  EXPECT_EQ(window->MovesStarted(), 2);
}

TEST_F(ProcessingWindowTest, WithoutTheBarALongLineWidensTheWindowAndIsCentredOnTheAnimation) {
  ASSERT_NE(OpenProcessingForm(S::pfsGetFileDownloadLink, false), nullptr);
  TfProcessing* window = Shown();
  ASSERT_NE(window, nullptr);
  const int shortWidth = window->width();
  EXPECT_FALSE(window->Bar()->isVisible());

  EXPECT_TRUE(PostToWindow(WM_PROCESSING_STATUS, WParam(S::pfsUpdateFolderSyncRules), 1));
  QLabel* label = window->Label();
  EXPECT_EQ(label->text().toStdString(), TMyProc::GetStatusText(S::pfsUpdateFolderSyncRules));
  EXPECT_GT(window->width(), shortWidth);
  EXPECT_GT(window->width(), 200);
  EXPECT_EQ(window->width(), 2 * 57 + label->width() + 5);
  EXPECT_EQ(window->height(), 54);
  EXPECT_EQ(label->y(), 2 + 25 - TProcessingLayout::HalfToEven(label->height()));
  EXPECT_EQ(window->frameGeometry().bottomRight(), WorkArea().bottomRight());
  EXPECT_TRUE(SaveScreen(*window, "TfProcessing", GrabState("long-status")));

  // Done with a status stops the animation on its first frame and stays.
  EXPECT_TRUE(PostToWindow(WM_PROCESSING_STATUS, WParam(S::pfsGetFileLink), 0));
  ASSERT_EQ(Shown(), window);
  EXPECT_FALSE(window->Animation()->Animated());
  EXPECT_EQ(window->Animation()->CurrFrame(), 0);
  EXPECT_EQ(label->text().toStdString(), TMyProc::GetStatusText(S::pfsGetFileLink));

  // Done with no status closes and frees it; its handle is taken back.
  const QPointer<TfProcessing> alive(window);
  EXPECT_TRUE(PostToWindow(WM_PROCESSING_STATUS, 0, 0));
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(Desktop().processingHandle.load(), 0u);
}

TEST_F(ProcessingWindowTest, AWorkerThatEndsBeforeItsWindowOpensLeavesNoneAndTheNextShowsOne) {
  // The worker asks for the window and ends before the main loop turns.
  std::thread quick([this] {
    Bus().PostMessage(mainWindow, WM_OPEN_PROCESSING_FORM, WParam(S::pfsLoad), 0);
    EndProcessing();
  });
  quick.join();
  Settle();
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(Existing(), 0);
  EXPECT_EQ(Desktop().ProcessingAbortFlag.load(), 0);

  // The next worker's window opens, shows its steps and closes at its end.
  std::atomic<bool> go{false};
  std::thread slow([&] {
    Bus().PostMessage(mainWindow, WM_OPEN_PROCESSING_FORM, WParam(S::pfsLoad), 0);
    while (!go) std::this_thread::yield();
    Bus().PostMessage(Desktop().processingHandle.load(), WM_PROCESSING_STATUS,
                      WParam(S::pfsGetFolderLink), 1);
    EndProcessing();
  });
  EXPECT_TRUE(Eventually([] { return Shown() != nullptr; }));
  const QPointer<TfProcessing> window(Shown());
  go = true;
  EXPECT_TRUE(Eventually([&] {
    Settle();
    return window.isNull() || window->isHidden();
  }));
  slow.join();
  Settle();
  EXPECT_EQ(Existing(), 0);
  EXPECT_EQ(Desktop().processingHandle.load(), 0u);
}

class ProcessingLargerFontTest : public TLargerFontTest<ProcessingWindowTest> {};

// Both grabbed states, on a desktop whose font is one point larger, show
// the status line whole inside the window, above the bar or beside the
// animation.
TEST_F(ProcessingLargerFontTest, EachStateShowsEveryTextWhole) {
  ASSERT_NE(OpenProcessingForm(S::pfsDownloadUpdate, true), nullptr);
  TfProcessing* window = Shown();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(InLargerFont(*window->Label()));
  EXPECT_TRUE(PostToWindow(WM_UPDATE_PROGRESS, 40, 0));
  EXPECT_TRUE(SaveScreen(*window, "TfProcessing", LargerState("bar-download")));
  window->close();
  Settle();

  ASSERT_NE(OpenProcessingForm(S::pfsGetFileDownloadLink, false), nullptr);
  window = Shown();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(PostToWindow(WM_PROCESSING_STATUS, WParam(S::pfsUpdateFolderSyncRules), 1));
  EXPECT_TRUE(SaveScreen(*window, "TfProcessing", LargerState("long-status")));
}

}  // namespace
}  // namespace vexil::test
