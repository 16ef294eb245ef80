#pragma once

#include <memory>

#include "app/controller/SecondaryWindows.h"
#include "app/forms/SyncForm.h"
#include "app/recycle/IRecycleForm.h"
#include "app/recycle/RecycleController.h"
#include "windows/ListWindows.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;

namespace vexil {

// The online recycle bin window: a toolbar, the page of the bin's items
// with a delete and a restore icon in each row, the busy overlay, and the
// same commands in its context menu. It stays on top, opens centred on the
// screen, frees itself when closed and refuses to close while busy. Its
// handle (ISecondaryWindow) lives as long as the window, so a holder of a
// weak reference sees the window go. Main thread.
class TfRecycle : private TOwnedController<TRecycleController>,
                  public TSyncForm,
                  public IRecycleForm,
                  public ISecondaryWindow {
 public:
  // The list's columns: name, size, type, time, views, delete, restore.
  static constexpr int kDeleteColumn = 5;
  static constexpr int kRestoreColumn = 6;
  // The width of the icon zones at the left of those columns.
  static constexpr int kIconZone = 16;

  explicit TfRecycle(std::shared_ptr<TRecycleController> AController);
  ~TfRecycle() override;

  std::shared_ptr<ISecondaryWindow> Handle() const { return self_; }
  TRecycleController& Controller() const { return *controller_; }

  // ISyncForm and ISecondaryWindow.
  void SetControls() override;
  void SetTranslation() override;
  void Processing(bool InProcess) override;
  void Show() override;
  void BringToFront(bool ASetFocus) override;

  // IRecycleForm.
  void DoRefresh() override;
  int GetItemsCount() override;
  int GetSelectedCount() override;
  bool IsProcessingVisible() override;
  void SetLeftEnable(bool AValue) override;
  void SetRightEnable(bool AValue) override;
  TMyItem* GetMyItemFromList(int AIndex, bool AOnlySelected) override;
  void SetErrorVisible(bool AValue) override;
  void DoUpdateList() override;
  void SetButtonEnabled(int ACurrent, int ACount) override;

  // The parts, for tests that drive them.
  TListView* List() const { return lvRecycle_; }
  QToolBar* ToolBar() const { return tbRecycle_; }
  QMenu* Menu() const { return pmRecycle_; }
  QLabel* PageLabel() const { return lCount_; }
  QLabel* ErrorLabel() const { return lError_; }
  TBusyOverlay* Overlay() const { return pProcessing_; }

 protected:
  void OnCreate() override;
  void OnShow() override;
  void OnDestroy() override;
  TCloseAction OnClose() override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QAction* AddCommand(const char* name, void (TRecycleController::*command)());
  void OnSelectionChanged();
  void OnListMouseMove(QPoint APoint);
  void OnListMouseDown(QPoint APoint, Qt::MouseButton AButton);
  // The icon column whose zone holds the point on a row; -1 for none.
  int IconZoneAt(QPoint APoint) const;
  void SetSelectionCommands(bool AEnabled);

  std::shared_ptr<ISecondaryWindow> self_;
  QToolBar* tbRecycle_ = nullptr;
  QAction* tbClose_ = nullptr;
  QAction* tbRefresh_ = nullptr;
  QAction* tbDeleteAll_ = nullptr;
  QAction* tbDelete_ = nullptr;
  QAction* tbRestore_ = nullptr;
  QAction* tbLeft_ = nullptr;
  QAction* tbRight_ = nullptr;
  QLabel* lCount_ = nullptr;
  QLabel* lError_ = nullptr;
  TListView* lvRecycle_ = nullptr;
  TBusyOverlay* pProcessing_ = nullptr;
  TListWindowSizer* sizer_ = nullptr;
  QMenu* pmRecycle_ = nullptr;
  QAction* miDeleteAll_ = nullptr;
  QAction* miDelete_ = nullptr;
  QAction* miRestore_ = nullptr;
  QAction* miRight_ = nullptr;
  QAction* miLeft_ = nullptr;
  QAction* miRefresh_ = nullptr;
  QAction* miClose_ = nullptr;
};

// Binds the controller under "TRecycleController" and the window under
// "TfRecycle" in the interface controller's factories.
void RegisterRecycleForm();

}  // namespace vexil
