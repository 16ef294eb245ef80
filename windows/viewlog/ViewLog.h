#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "app/controller/SecondaryWindows.h"
#include "app/viewlog/LogLines.h"
#include "windows/ListWindows.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;

namespace vexil {

// The log viewer: the program's log file as a list, newest entry first,
// with copying (the program's version in front), reading again and clearing
// (the file goes to the desktop's Trash). A plain window without a
// controller; every log command makes a new one, which frees itself when
// closed. Reading and clearing run in workers under the busy overlay, and
// the window refuses to close meanwhile. Main thread.
class TfViewLog : public QWidget, public ISecondaryWindow {
 public:
  static constexpr int kDateWidth = 140;

  TfViewLog();
  ~TfViewLog() override;

  void Show() override;
  void BringToFront(bool ASetFocus) override;

  // The actions, by their handlers' names.
  void Refresh();
  void ClearLog();
  void Copy();
  void CopyAll();

  // The parts, for tests that drive them.
  TListView* List() const { return lwLog_; }
  QToolBar* ToolBar() const { return toolBar_; }
  QMenu* Menu() const { return pmViewLog_; }
  TBusyOverlay* Overlay() const { return pProcessing_; }
  bool InProcess() const { return FInProcess; }
  // Sets the popup menu's commands, as opening it does.
  void PreparePopup();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The message column takes the list's width but the dates' and a slack.
  void FitMessageColumn();
  // The least width the window accepts: the dates' column and the slack.
  int LeastWidth() const;
  QAction* AddAction(const char* name, const char* caption, QKeySequence shortcut,
                     void (TfViewLog::*handler)());
  void SetTranslation();
  void Processing(bool AOn);
  void StartFill();
  void Fill(const std::vector<std::string>& ALines);
  std::vector<TLogRow> Rows(bool AOnlySelected) const;
  void CopyMessage();

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<TFormMessages> messages_;
  bool FInProcess = false;
  bool closeForm = false;
  QToolBar* toolBar_ = nullptr;
  QAction* acClose_ = nullptr;
  QAction* acRefresh_ = nullptr;
  QAction* acClear_ = nullptr;
  QAction* acCopy_ = nullptr;
  QAction* acCopyAll_ = nullptr;
  TListView* lwLog_ = nullptr;
  QLabel* StatusBarLog_ = nullptr;
  TBusyOverlay* pProcessing_ = nullptr;
  QMenu* pmViewLog_ = nullptr;
  int lastWidth_ = -1;
};

// Binds the log viewer under "TfViewLog": a new window on every call.
void RegisterViewLogForm();

}  // namespace vexil
