// The thread statistics window opened from the composed program's main
// window, over counted workers, on the offscreen platform.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QTreeWidget>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Globals.h"
#include "foundation/MyProcThreads.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/ComposedProgramTest.h"
#include "windows/threadstat/ThreadStat.h"

namespace vexil::test {
namespace {

// Worker threads counted under their kinds until released.
class CountedWorkers {
 public:
  // Joins the threads a test left running, because destroying a joinable std::thread ends the
  // program. After an explicit Release the vector is empty, so this second call joins nothing.
  ~CountedWorkers() { Release(); }
  // Returns only after each new thread has raised its flag, which it does once its counter exists,
  // so the caller may read the counts at once. Further calls add threads to those already waiting.
  void Start(std::atomic<int> TThreadCount::*kind, int count) {
    for (int i = 0; i < count; ++i) {
      // Thread and loop share ownership of the flag through the captured copy, so neither can
      // outlive it while still touching it.
      auto counted = std::make_shared<std::atomic<bool>>(false);
      threads_.emplace_back([this, kind, counted] {
        TThreadCounter counter(kind);
        *counted = true;
        // The counter above lives on this thread's stack, so the kind stays counted for as long as
        // the wait lasts. The predicate also covers a thread that gets here after the release: it
        // passes straight through.
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return release_; });
      });
      while (!*counted) std::this_thread::yield();
    }
  }
  // Once this returns the counters are gone too, since each thread destroys its own before it
  // ends. The flag is not lowered again, so threads started afterwards would not stay counted.
  void Release() {
    {
      // The lock must end before the joins: a woken thread has to take the mutex again to leave
      // its wait, and joining while holding it would deadlock.
      const std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

class ThreadStatWindowTest : public ComposedProgramTest {
 protected:
  // The statistics windows open now.
  static std::vector<TfThreadStat*> OpenWindows() {
    std::vector<TfThreadStat*> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // A closed window that still waits for its deferred deletion remains a top-level widget, but
      // a hidden one, so visibility is checked as well as the type.
      if (auto* window = dynamic_cast<TfThreadStat*>(widget); window && window->isVisible())
        open.push_back(window);
    }
    return open;
  }
  // Runs the main window's statistics action and answers the window it opened.
  static TfThreadStat* OpenFromMainWindow() {
    QAction* action = MainWindow()->findChild<QAction*>("actThreadStat");
    EXPECT_TRUE(action);
    if (!action) return nullptr;
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
    action->trigger();
    return TfThreadStat::Current();
  }
  // The rows as (kind, count) texts.
  static std::vector<std::pair<QString, QString>> Rows(const TfThreadStat& window) {
    std::vector<std::pair<QString, QString>> rows;
    for (int i = 0; i < window.List()->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = window.List()->topLevelItem(i);
      rows.emplace_back(row->text(0), row->text(1));
    }
    return rows;
  }
  // Deferred deletions are sent explicitly, because processEvents alone does not deliver them
  // outside a running event loop.
  static void Flush() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // As a member of the derived class it is destroyed before the base fixture, so the threads are
  // joined while that fixture still exists.
  CountedWorkers workers;
};

// The kinds in the order the counters declare them.
int DeclaredAt(const QString& kind) {
  // Answers the position of the kind in the snapshot, or -1 when no entry has that name.
  const auto kinds = gThreadCount.Snapshot();
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (QString::fromStdString(kinds[i].first) == kind) return static_cast<int>(i);
  }
  return -1;
}

TEST_F(ThreadStatWindowTest, ListsTheRunningKindsLastDeclaredFirstWithTheirTotal) {
  // Declared in this order: UploadFile before RetryTask before CheckProxy.
  workers.Start(&TThreadCount::UploadFile, 2);
  workers.Start(&TThreadCount::RetryTask, 1);
  workers.Start(&TThreadCount::CheckProxy, 3);
  TfThreadStat* window = OpenFromMainWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), "Thread Statistic");
  EXPECT_EQ(window->centralWidget()->size(), QSize(416, 494));
  EXPECT_EQ(window->List()->headerItem()->text(0), "Thread");
  EXPECT_EQ(window->List()->headerItem()->text(1), "Count");
  EXPECT_EQ(window->List()->columnWidth(0), 250);
  EXPECT_EQ(window->List()->columnWidth(1), 100);
  EXPECT_EQ(window->List()->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(SaveScreen(*window, "TfThreadStat", "running"));

  // The program's own workers are listed too; the test's among them.
  using Row = std::pair<QString, QString>;
  // Sums and checks the order over all rows, but compares only the three kinds started here. With
  // 2, 1 and 3 workers the total is 6 plus whatever the program itself runs. The strict comparison
  // of positions also rejects a kind listed twice.
  const auto check = [&](const std::vector<Row>& counted) {
    const std::vector<Row> rows = Rows(*window);
    std::vector<Row> ours;
    int total = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      total += rows[i].second.toInt();
      EXPECT_GT(rows[i].second.toInt(), 0) << rows[i].first.toStdString();
      if (i > 0) {
        EXPECT_LT(DeclaredAt(rows[i].first), DeclaredAt(rows[i - 1].first));
      }
      if (rows[i].first == "CheckProxy" || rows[i].first == "RetryTask" ||
          rows[i].first == "UploadFile") {
        ours.push_back(rows[i]);
      }
    }
    EXPECT_EQ(ours, counted);
    EXPECT_EQ(window->TotalValue()->text(), QString::number(total));
  };
  check({{"CheckProxy", "3"}, {"RetryTask", "1"}, {"UploadFile", "2"}});

  // Refresh replaces every row with what runs now.
  workers.Release();
  window->findChild<QAction*>("miRefresh")->trigger();
  check({});
}

TEST(ThreadStatWindowAloneTest, WithoutWorkersTheListIsEmptyAndTheTotalZero) {
  EnsureQtApplication();
  // This test has no fixture, so threads of earlier tests may still be ending; an empty list can
  // only be expected after they have gone.
  ASSERT_TRUE(Eventually([] { return TMyProc::GetThreadStat(0).empty(); }))
      << "workers of earlier tests ended";
  auto* window = new TfThreadStat();
  window->Show();
  EXPECT_EQ(window->List()->topLevelItemCount(), 0);
  EXPECT_EQ(window->TotalValue()->text(), "0");
  EXPECT_TRUE(SaveScreen(*window, "TfThreadStat", "empty"));
  window->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ThreadStatWindowTest, TheLabelsSitAtTheBottomLeftAndTheListGrowsWithTheWindow) {
  TfThreadStat* window = OpenFromMainWindow();
  ASSERT_TRUE(window);
  const QWidget* client = window->centralWidget();
  const auto* total = window->findChild<QLabel*>("lTotal");
  ASSERT_TRUE(total);
  EXPECT_TRUE(total->font().bold());
  for (const QSize size : {QSize(416, 494), QSize(600, 700)}) {
    // The menu bar takes its height from the window, so it is added to give the central widget the
    // wanted size.
    window->resize(size.width(), size.height() + window->menuBar()->height());
    Flush();
    EXPECT_EQ(total->geometry().topLeft(), QPoint(10, client->height() - total->height() - 10));
    EXPECT_EQ(window->TotalValue()->pos(), QPoint(total->geometry().right() + 1 + 5, total->y()));
    // QRect::right() is the last pixel inside, hence the + 1 above. The list starts at 5 and is 10
    // shorter than the label's top, so it ends 5 pixels above the label.
    EXPECT_EQ(window->List()->geometry(), QRect(5, 5, client->width() - 10, total->y() - 10))
        << size.width() << "x" << size.height();
  }
}

TEST_F(ThreadStatWindowTest, EachCommandOpensANewWindowThatGoesWhenClosed) {
  QPointer<TfThreadStat> first = OpenFromMainWindow();
  QPointer<TfThreadStat> second = OpenFromMainWindow();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(OpenWindows().size(), 2u);
  EXPECT_EQ(TfThreadStat::Current(), second) << "the last one opened";

  second->findChild<QAction*>("miClose")->trigger();
  Flush();
  EXPECT_FALSE(second) << "freed when closed";
  // The first window is still open here, yet Current does not fall back to it.
  EXPECT_EQ(TfThreadStat::Current(), nullptr);
  EXPECT_TRUE(first && first->isVisible()) << "modeless, on its own";
  first->close();
  Flush();
  EXPECT_FALSE(first);
  EXPECT_TRUE(OpenWindows().empty());
}

}  // namespace
}  // namespace vexil::test
