#pragma once

#include <QMainWindow>

#include "app/controller/SecondaryWindows.h"

class QAction;
class QLabel;
class QTreeWidget;

namespace vexil {

// The thread statistics: how many worker threads of each kind run, with
// their total, as counted when the window shows and on each Refresh. A
// plain window without a controller; every command makes a new one, which
// frees itself when closed. Main thread; the counts are read as the
// workers leave them at that moment.
class TfThreadStat : public QMainWindow, public ISecondaryWindow {
 public:
  static constexpr int kClientWidth = 416;
  static constexpr int kClientHeight = 494;

  TfThreadStat();
  ~TfThreadStat() override;

  void Show() override;
  void BringToFront(bool ASetFocus) override;

  // The list anew: the kinds with a worker running, the last declared
  // first, and their sum.
  void RefreshStat();
  // The labels 10 px from the bottom left, the list filling the rest 5 px
  // in.
  void ArrangeControls();

  QTreeWidget* List() const { return lvThreadStat_; }
  QLabel* TotalValue() const { return lTotalValue_; }

  // The window opened last while it is open; none once it closed.
  static TfThreadStat* Current();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* client_;
  QTreeWidget* lvThreadStat_;
  QLabel* lTotal_;
  QLabel* lTotalValue_;
  QAction* miClose_;
  QAction* miRefresh_;
};

// Binds the window under its name in the program's window factories.
void RegisterThreadStatForm();

}  // namespace vexil
