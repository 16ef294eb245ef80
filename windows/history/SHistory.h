#pragma once

#include <memory>

#include "app/controller/SecondaryWindows.h"
#include "app/forms/SyncForm.h"
#include "app/history/ISHistoryForm.h"
#include "foundation/MyList.h"
#include "model/SyncHistoryRow.h"
#include "windows/ListWindows.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;

namespace vexil {

// The sync history window: the history table of sync.db 50 records a page,
// ordered by the database by the clicked column (each click flips the
// direction), the details of the selected record below, and commands to
// open the item, its folder or its link and to clear the history. The page
// is read in a worker under the busy overlay; while it reads, the window
// refuses to close. Closing frees it; the next history command makes a new
// one (with the default order), through the accessor RegisterSHistoryForm
// binds. Main thread.
class TfSHistory : public TSyncForm, public ISHistoryForm {
 public:
  // The pictures: 0 and 1 the signs of the ordering column, the others
  // the records' actions.
  static constexpr int kPictures = 12;

  explicit TfSHistory(ISyncFormController* AController = nullptr);
  ~TfSHistory() override;

  void SetControls() override;
  void SetTranslation() override;
  void Processing(bool InProcess) override;
  bool FormVisible() override { return isVisible(); }
  void FormToFront() override;

  // The commands.
  void UpdateList();
  void GoLeft();
  void GoRight();
  void ColumnClick(int AColumn);
  void ClearHistory();
  void CopyUrl();
  void BrowseFolder();
  void OpenFile();

  // The parts, for tests that drive them.
  TListView* List() const { return lvSHistory_; }
  TListView* Details() const { return lvSHistoryTask_; }
  QToolBar* ToolBar() const { return toolBar_; }
  QMenu* Menu() const { return pmSHistory_; }
  QLabel* PageLabel() const { return lCount_; }
  TBusyOverlay* Overlay() const { return pProcessing_; }
  // The record of the selected row; nil for none.
  TSyncHistoryTask* Selected() const;
  // Sets the popup menu's commands for the selected row, as opening it does.
  void PreparePopup();

 protected:
  void OnCreate() override;
  void OnShow() override;
  TCloseAction OnClose() override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QAction* AddButton(const char* name, void (TfSHistory::*command)());
  QAction* AddItem(const char* name, void (TfSHistory::*command)());
  void OnFillSHistoryListTerminate(std::unique_ptr<TMyOwnedList<TSyncHistoryTask>> ATasks,
                                   int ACount);
  void ShowDetails();
  void SetPageButtons(bool ALeft, bool ARight);

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<TMyOwnedList<TSyncHistoryTask>> Tasks;
  int historyStart = 0;
  int historyStop = 50;
  int SHSortBy = 2;
  bool SHAsc = false;
  std::vector<QIcon> ilSHistory_;
  QToolBar* toolBar_ = nullptr;
  QAction* tbClose_ = nullptr;
  QAction* tbRefresh_ = nullptr;
  QAction* tbClear_ = nullptr;
  QAction* tbLeft_ = nullptr;
  QAction* tbRight_ = nullptr;
  QLabel* lCount_ = nullptr;
  QSplitter* splitter_ = nullptr;
  TListView* lvSHistory_ = nullptr;
  TListView* lvSHistoryTask_ = nullptr;
  TBusyOverlay* pProcessing_ = nullptr;
  TListWindowSizer* sizer_ = nullptr;
  QMenu* pmSHistory_ = nullptr;
  QAction* miSHClearAll_ = nullptr;
  QAction* miSHCopyURLToClipboard_ = nullptr;
  QAction* miSHBrowseDestinationFolder_ = nullptr;
  QAction* miSHOpenDownloadedFile_ = nullptr;
};

// Binds the history window's accessor under "TfSHistory": one window at a
// time, made when the command finds none.
void RegisterSHistoryForm();

}  // namespace vexil
