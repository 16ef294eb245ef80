#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/SecondaryWindows.h"
#include "model/SyncedItemRow.h"
#include "serverapi/ApiDataClasses.h"
#include "windows/ListWindows.h"

class QPushButton;
class QTabWidget;

namespace vexil {

// The older file properties window, which the program opens only on its
// file versions page with the page tabs hidden: the stored versions of one
// synced file, deleted for good or restored into the sync folder by their
// icons. The first showing on that page loads the list in a worker; each
// delete or restore runs in a worker and loads it again, under the busy
// overlay. The window owns the synced item it is given and frees itself
// when closed; a worker that ends after that finds its own copies and
// changes nothing. Main thread.
class TfFileProperties : public QWidget, public IOldFilePropertiesForm {
 public:
  static constexpr int kDeleteColumn = 3;
  static constexpr int kRestoreColumn = 4;

  TfFileProperties();
  ~TfFileProperties() override;

  void SetMyItem(TOwnedRef<TSyncTask> AItem) override;
  void SetActivePage(TFilePropertiesPage APage, bool ATabsVisible) override;
  void Show() override;
  void BringToFront(bool ASetFocus) override;

  // The parts, for tests that drive them.
  TListView* List() const { return lvFVersion_; }
  QPushButton* Ok() const { return bOK_; }
  QTabWidget* Pages() const { return pcFileProperties_; }
  TBusyOverlay* Overlay() const { return pProcessing_; }
  const TSyncTask* MyItem() const { return MyItem_.get(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The work on the chosen versions, in a worker; what it could not do is
  // named in `failures`.
  using TVersionWork = std::function<void(const std::vector<fileVersionEntity>& chosen,
                                          std::vector<std::string>& failures)>;

  void SetTranslation();
  void PageChanged();
  void Processing(bool AOn);
  void LoadList();
  void FillList();
  void OnListMouseMove(QPoint APoint);
  void OnListMouseDown(QPoint APoint, Qt::MouseButton AButton);
  int IconAt(QPoint APoint) const;
  std::vector<fileVersionEntity> ChosenVersions() const;
  void RunOnVersions(std::atomic<int>& ACounter, const char* AContext, TVersionWork AWork);

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<TFormMessages> messages_;
  TOwnedRef<TSyncTask> MyItem_;
  std::unique_ptr<std::vector<fileVersionEntity>> _fversionList;
  bool _firstProperties = true;
  bool busy_ = false;
  QTabWidget* pcFileProperties_ = nullptr;
  QWidget* tsFileVersion_ = nullptr;
  TListView* lvFVersion_ = nullptr;
  QPushButton* bOK_ = nullptr;
  TBusyOverlay* pProcessing_ = nullptr;
};

// Binds the window under "TfFileProperties": a new one on every call.
void RegisterFilePropertiesForm();

}  // namespace vexil
