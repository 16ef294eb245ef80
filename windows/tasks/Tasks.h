#pragma once

#include <QStyledItemDelegate>

#include <cstdint>
#include <memory>

#include "app/controller/SecondaryWindows.h"
#include "app/forms/SyncForm.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "platform/WindowTimer.h"
#include "windows/ListWindows.h"

class QAction;
class QMenu;

namespace vexil {

// A task window: the items whose last attempt failed (shtaNone), the active,
// waiting and failed transfers (shtaDownloaded, shared by uploads), or the
// items in another operation of the engine (no rows are built for those).
// The list is rebuilt wholesale in a worker whenever a rebuild was asked
// and the window's 500 ms timer ticks, at most once a tick and never twice
// at once. Each row holds its own copy of its task. Closing only hides the
// window; the task-window controller keeps it. Main thread.
class TfTasks : public TSyncForm, public ITaskForm {
 public:
  static constexpr int kUpdateTimer = 1;
  static constexpr int kRetryTimer = 2;

  explicit TfTasks(ISyncFormController* AController = nullptr);
  ~TfTasks() override;

  // ITaskForm.
  void StartFillList() override;
  void NeedUpdateList() override { FNeedUpdateList = true; }
  void SetAction(TSyncHistoryTaskAction AAction) override;
  void Show() override;
  // ISyncForm.
  void SetControls() override;
  void SetTranslation() override;
  void Processing(bool InProcess) override;

  TSyncHistoryTaskAction Action() const { return FAction; }
  bool NeedsUpdate() const { return FNeedUpdateList; }
  bool TimerEnabled() const { return tmrUpdateList_ && tmrUpdateList_->Enabled(); }
  bool MoreTasksExists() const { return FMoreTasksExists; }
  // How many rebuilds the window has made.
  int FillCount() const { return fills_; }
  // The popup's commands on the remembered row.
  void OpenFolder();
  void Restart();
  void RetryAll();
  // Sets the popup's items for the selection, as opening it does.
  void PreparePopup();

  // The parts, for tests that drive them.
  TListView* List() const { return lvTasks_; }
  QMenu* Menu() const { return pmTasks_; }
  TBusyOverlay* Overlay() const { return pProcessing_; }
  // How many retry threads run at the moment, and the most that ran at once.
  static int RetryThreads();
  static int MostRetryThreads();

 protected:
  void OnCreate() override;
  void OnShow() override;
  TCloseAction OnClose() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TRow;
  class TLinkDelegate;

  LResult WndProc(Message& AMessage);
  void OnTimer();
  bool Quiet() const;
  void FillList(TActiveList* ABorrowed, std::unique_ptr<TDownloadTaskList> AOwned);
  void InsertTaskItem(TSharedObject& ATask);
  bool UpdateTaskItem(TRow& ARow);
  void SortRows();
  void RestoreSelection();
  void OnSelectionChanged();
  TRow* RowByIdentity(bool AIsFile, std::int64_t AId) const;
  TRow* RememberedRow() const;
  void DeleteItemByTaskID(bool AIsFile, std::int64_t AId);
  void DeleteRow(TRow* ARow);
  void AddTransfer(std::int64_t AId, TSyncHistoryTaskAction AAction);
  void OnListMouseMove(QPoint APoint);
  void OnListMouseDown(QPoint APoint, Qt::MouseButton AButton);
  bool OverLink(QPoint APoint) const;
  bool IsTransfers() const;

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<TFormMessages> messages_;
  std::unique_ptr<WindowTimer> tmrUpdateList_;
  std::unique_ptr<WindowTimer> tmrRetry_;
  TSyncHistoryTaskAction FAction = TSyncHistoryTaskAction::shtaNone;
  bool FNeedUpdateList = false;
  bool KeepSelection = false;
  bool FMoreTasksExists = true;
  int fills_ = 0;
  std::int64_t SelectedItemDataID = 0;
  bool SelectedItemDataIsFile = true;
  int SelectedItemIdx = -1;
  std::unique_ptr<TDownloadTaskList> Tasks;  // the transfers window's own list
  TListView* lvTasks_ = nullptr;
  TLinkDelegate* linkDelegate_ = nullptr;
  TBusyOverlay* pProcessing_ = nullptr;
  TListWindowSizer* sizer_ = nullptr;
  QMenu* pmTasks_ = nullptr;
  QAction* miRestart_ = nullptr;
  QAction* miRetryAll_ = nullptr;
  QAction* miN1_ = nullptr;
  QAction* miOpenFolder_ = nullptr;
};

// Binds the window under "TfTasks" and the controller under
// "TTasksController" in the interface controller's factories.
void RegisterTaskForms();

}  // namespace vexil
