/*
 * Shows the recycled files and folders one page at a time and passes the user's commands to a
 * TRecycleController. Toolbar buttons, menu entries and the icons inside the rows lead to the same
 * controller methods; the controller in turn drives the window through the calls that refill the
 * list, set the page buttons and switch the busy state. The rows borrow the controller's items by
 * address, so the list has to be refilled before those items go away. RegisterRecycleForm ties the
 * window to its controller type and must run once the interface controller exists.
 */
#include "windows/recycle/Recycle.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QToolBar>

#include "app/controller/GUI.h"
#include "app/controller/PagedList.h"
#include "app/forms/FormBorder.h"
#include "foundation/FileTypes.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcTexts.h"
#include "windows/ListWindows.h"
#include "windows/QtFormHelpers.h"

namespace vexil {
namespace {

constexpr int kListHeight = 345;
constexpr int kPlusHeight = 196;
// The widths add up to 576, from which SetControls derives the opening width. The order is that of
// the header labels and of the cells filled in DoUpdateList, so a new column has to be added in
// all three places and in the column count of 7.
constexpr int kColumnWidths[] = {180, 60, 70, 110, 60, 48, 48};

// The item's address travels as an integer in the first cell's user data. A null row, or one
// without that data, gives nullptr; the row does not own the item.
TMyItem* ItemOf(const QTreeWidgetItem* row) {
  return row ? reinterpret_cast<TMyItem*>(row->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

}  // namespace

// The base TSyncForm is handed controller_.get(), so the controller has to be in place before that
// base is built. Bases are built in the order the class declares them, not in the order written
// here.
TfRecycle::TfRecycle(std::shared_ptr<TRecycleController> AController)
    : TOwnedController(std::move(AController)), TSyncForm(controller_.get()) {
  // The handle goes with the window; its holders own nothing.
  self_ = std::shared_ptr<ISecondaryWindow>(static_cast<ISecondaryWindow*>(this),
                                            [](ISecondaryWindow*) {});
  setObjectName("TfRecycle");
  SetFormBorder(this, {}, Qt::Window | Qt::WindowStaysOnTopHint);
  tbRecycle_ = new QToolBar(this);
  tbRecycle_->setObjectName("tbRecycle");
  tbRecycle_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The order of these calls is the order of the buttons. Their texts stay empty until
  // SetTranslation, except for the two arrows, which are set here and are the same in any
  // language.
  tbClose_ = AddCommand("tbClose", &TRecycleController::Close);
  tbRefresh_ = AddCommand("tbRefresh", &TRecycleController::Refresh);
  tbDeleteAll_ = AddCommand("tbDeleteAll", &TRecycleController::DeleteAll);
  tbDelete_ = AddCommand("tbDelete", &TRecycleController::Delete);
  tbRestore_ = AddCommand("tbRestore", &TRecycleController::Restore);
  tbRecycle_->addSeparator();
  tbLeft_ = AddCommand("tbLeft", &TRecycleController::GoLeft);
  tbLeft_->setText("<<");
  tbRight_ = AddCommand("tbRight", &TRecycleController::GoRight);
  tbRight_->setText(">>");
  tbRecycle_->addSeparator();
  lCount_ = new QLabel(tbRecycle_);
  lCount_->setObjectName("lCount");
  tbRecycle_->addWidget(lCount_);
  tbRecycle_->addSeparator();
  lError_ = new QLabel(tbRecycle_);
  lError_->setObjectName("lError");
  lError_->setStyleSheet("color: red");
  tbRecycle_->addWidget(lError_)->setObjectName("lErrorAction");

  lvRecycle_ = new TListView(this);
  lvRecycle_->setObjectName("lvRecycle");
  lvRecycle_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvRecycle_->setColumnCount(7);
  lvRecycle_->FirstColumnMinimum = kColumnWidths[0];
  for (int i = 0; i < 7; ++i) lvRecycle_->setColumnWidth(i, kColumnWidths[i]);
  lvRecycle_->header()->setSectionsClickable(true);
  connect(lvRecycle_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { controller_->UpdateSort(column); });
  connect(lvRecycle_, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  lvRecycle_->OnMouseMove = [this](QPoint p) { OnListMouseMove(p); };
  lvRecycle_->OnMouseDown = [this](QPoint p, Qt::MouseButton b) { OnListMouseDown(p, b); };

  pmRecycle_ = new QMenu(this);
  pmRecycle_->setObjectName("pmRecycle");
  // The method pointer is applied to controller_ when the entry is chosen. Passing this as the
  // context ends the connection with the window, so the captured pointer is not used after it.
  const auto item = [this](const char* name, void (TRecycleController::*command)()) {
    QAction* action = pmRecycle_->addAction(QString());
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, command] { ((*controller_).*command)(); });
    return action;
  };
  miDeleteAll_ = item("miDeleteAll", &TRecycleController::DeleteAll);
  pmRecycle_->addSeparator();
  miDelete_ = item("miDelete", &TRecycleController::Delete);
  miRestore_ = item("miRestore", &TRecycleController::Restore);
  pmRecycle_->addSeparator();
  miRight_ = item("miRight", &TRecycleController::GoRight);
  miLeft_ = item("miLeft", &TRecycleController::GoLeft);
  pmRecycle_->addSeparator();
  miRefresh_ = item("miRefresh", &TRecycleController::Refresh);
  miClose_ = item("miClose", &TRecycleController::Close);
  setContextMenuPolicy(Qt::CustomContextMenu);
  lvRecycle_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The point in the signal is relative to whichever widget sent it. Taking the cursor's screen
  // position instead lets one handler serve both the window and the list.
  const auto popup = [this](QPoint) { pmRecycle_->popup(QCursor::pos()); };
  connect(this, &QWidget::customContextMenuRequested, this, popup);
  connect(lvRecycle_, &QWidget::customContextMenuRequested, this, popup);

  pProcessing_ = new TBusyOverlay(this);
  sizer_ = new TListWindowSizer(this, lvRecycle_, kPlusHeight);
}

TfRecycle::~TfRecycle() {
  self_.reset();
}

QAction* TfRecycle::AddCommand(const char* name, void (TRecycleController::*command)()) {
  QAction* action = tbRecycle_->addAction(QString());
  action->setObjectName(name);
  if (QWidget* button = tbRecycle_->widgetForAction(action)) button->setObjectName(name);
  connect(action, &QAction::triggered, this, [this, command] { ((*controller_).*command)(); });
  return action;
}

// The controller is given the window first, so any size it sets then is the one used for centring.
// The area's own left and top are added because it need not start at 0: on an area 1920 wide
// starting at 0, a window 610 wide lands at x = 655. Without a screen the window stays where it
// is.
void TfRecycle::OnCreate() {
  controller_->OnFormCreate(this);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
}

void TfRecycle::SetControls() {
  const int top = tbRecycle_->sizeHint().height();
  int width = 0;
  for (const int column : kColumnWidths) width += column;
  // The columns' 576 plus 34 give a width of 610. The height leaves one pixel above and one below
  // the list, matching resizeEvent, where height() - top - 2 gives back 345.
  resize(width + 2 + 32, top + 1 + kListHeight + 1);
  lvRecycle_->setGeometry(1, top + 1, this->width() - 2, kListHeight);
  pProcessing_->Switch(false);
  lError_->hide();
  sizer_->Fit();
}

// Each command has a toolbar action and a separate menu action, so both need the text. The arrow
// buttons keep their signs and get the words as tooltips.
void TfRecycle::SetTranslation() {
  setWindowTitle(QT("RecycleForm", "Caption"));
  tbClose_->setText(QT("RecycleForm", "Close"));
  miClose_->setText(QT("RecycleForm", "Close"));
  tbRefresh_->setText(QT("RecycleForm", "Refresh"));
  miRefresh_->setText(QT("RecycleForm", "Refresh"));
  tbDelete_->setText(QT("RecycleForm", "Delete"));
  miDelete_->setText(QT("RecycleForm", "Delete"));
  tbDeleteAll_->setText(QT("RecycleForm", "deleteall"));
  miDeleteAll_->setText(QT("RecycleForm", "deleteall"));
  tbRestore_->setText(QT("RecycleForm", "Restore"));
  miRestore_->setText(QT("RecycleForm", "Restore"));
  tbLeft_->setToolTip(QT("RecycleForm", "predhint"));
  tbRight_->setToolTip(QT("RecycleForm", "nexthint"));
  miLeft_->setText(QT("RecycleForm", "predhint"));
  miRight_->setText(QT("RecycleForm", "nexthint"));
  lvRecycle_->setHeaderLabels({QT("RecycleForm", "Name"), QT("RecycleForm", "Size"),
                               QT("RecycleForm", "_type"), QT("RecycleForm", "Time"),
                               QT("RecycleForm", "views"), QT("RecycleForm", "Delete"),
                               QT("RecycleForm", "Restore")});
  lError_->setText(QT("RecycleForm", "Error"));
  sizer_->Fit();
}

void TfRecycle::resizeEvent(QResizeEvent* event) {
  TSyncForm::resizeEvent(event);
  const int top = tbRecycle_->sizeHint().height();
  tbRecycle_->setGeometry(0, 0, width(), top);
  lvRecycle_->setGeometry(1, top + 1, width() - 2, height() - top - 2);
}

void TfRecycle::OnShow() {
  controller_->OnFormShow();
}

// The controller hears of the end while the handle is still held. Resetting the handle deletes
// nothing, and the second reset in the destructor does nothing when this one has run.
void TfRecycle::OnDestroy() {
  controller_->OnFormDestroy();
  self_.reset();
}

// A refusal by the controller leaves the window open, and its OnClose is then not called.
TCloseAction TfRecycle::OnClose() {
  if (!controller_->OnCloseQuery()) return caNone;
  controller_->OnClose();
  return caFree;
}

void TfRecycle::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  TSyncForm::keyPressEvent(event);
}

void TfRecycle::Show() {
  TSyncForm::Show();
}

void TfRecycle::BringToFront(bool ASetFocus) {
  // The qualifier is needed: the member of the same name hides the free function.
  vexil::BringToFront(this, ASetFocus);
}

// Disabling the toolbar and the menu as a whole leaves each action's own state alone, so when work
// ends the commands return as SetButtonEnabled and SetSelectionCommands last set them.
void TfRecycle::Processing(bool InProcess) {
  pProcessing_->Switch(InProcess);
  tbRecycle_->setEnabled(!InProcess);
  pmRecycle_->setEnabled(!InProcess);
  sizer_->Freeze(InProcess);
}

void TfRecycle::DoRefresh() {
  repaint();
}

int TfRecycle::GetItemsCount() {
  return lvRecycle_->topLevelItemCount();
}

int TfRecycle::GetSelectedCount() {
  return static_cast<int>(lvRecycle_->selectedItems().size());
}

bool TfRecycle::IsProcessingVisible() {
  return pProcessing_->On();
}

void TfRecycle::SetLeftEnable(bool AValue) {
  tbLeft_->setEnabled(AValue);
  SetHighlighted(tbRecycle_, tbLeft_, AValue);
  miLeft_->setEnabled(AValue);
}

void TfRecycle::SetRightEnable(bool AValue) {
  tbRight_->setEnabled(AValue);
  SetHighlighted(tbRecycle_, tbRight_, AValue);
  miRight_->setEnabled(AValue);
}

// An index out of range gives nullptr, and so does an unselected row when AOnlySelected is set. A
// loop over the selected items must therefore run to GetItemsCount and skip nulls, not stop at the
// first one.
TMyItem* TfRecycle::GetMyItemFromList(int AIndex, bool AOnlySelected) {
  const QTreeWidgetItem* row = lvRecycle_->topLevelItem(AIndex);
  if (!row || (AOnlySelected && !row->isSelected())) return nullptr;
  return ItemOf(row);
}

void TfRecycle::SetErrorVisible(bool AValue) {
  lError_->setVisible(AValue);
  // A label in a toolbar shows through its action.
  for (QAction* action : tbRecycle_->actions()) {
    // The action made for the label was not kept in a field, so it is found again by the widget it
    // carries.
    if (tbRecycle_->widgetForAction(action) == lError_) action->setVisible(AValue);
  }
}

void TfRecycle::DoUpdateList() {
  // Painting is held back until the page is complete, so the emptied and half-filled list is not
  // drawn.
  lvRecycle_->setUpdatesEnabled(false);
  lvRecycle_->clear();
  for (TMyItem* item : controller_->PageItems()) {
    auto* row = new QTreeWidgetItem(lvRecycle_);
    row->setText(0, OneLine(item->name));
    // Only the address is stored, so the items of PageItems have to live as long as these rows;
    // GetMyItemFromList hands the same address back.
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    if (item->isFile) {
      row->setIcon(0, Picture(TPicture::File));
      row->setText(1, Q(TMyProc::BytesToText(item->size)));
      // A file without a known type gets an empty cell. Folders skip this branch, leaving both
      // size and type blank.
      row->setText(2, Q(item->fileType != nullptr ? item->fileType->description : ""));
    } else {
      row->setIcon(0, Picture(TPicture::Folder));
    }
    row->setText(3, Q(TRecycleController::SortKey(*item, 3)));
    row->setText(4, Q(std::to_string(item->downloadCount)));
    row->setText(kDeleteColumn, " ");
    row->setIcon(kDeleteColumn, Picture(TPicture::Delete));
    row->setText(kRestoreColumn, " ");
    row->setIcon(kRestoreColumn, Picture(TPicture::Restore));
  }
  lvRecycle_->setUpdatesEnabled(true);
  sizer_->Fit();
}

// Delete all depends on the controller's item count, not on the selection. Delete and restore are
// switched off until the selection next changes, so this belongs after the list is refilled: rows
// selected earlier would not bring them back.
void TfRecycle::SetButtonEnabled(int ACurrent, int ACount) {
  const TPageButtons buttons = PageButtonsOf(ACurrent, ACount);
  SetRightEnable(buttons.right);
  SetLeftEnable(buttons.left);
  lCount_->setText(Q(buttons.label));
  const bool items = controller_->ItemCount() > 0;
  tbDeleteAll_->setEnabled(items);
  miDeleteAll_->setEnabled(items);
  SetSelectionCommands(false);
}

void TfRecycle::SetSelectionCommands(bool AEnabled) {
  tbDelete_->setEnabled(AEnabled);
  miDelete_->setEnabled(AEnabled);
  tbRestore_->setEnabled(AEnabled);
  miRestore_->setEnabled(AEnabled);
}

void TfRecycle::OnSelectionChanged() {
  SetSelectionCommands(!lvRecycle_->selectedItems().isEmpty());
}

// Returns the column whose icon lies under the point, or -1 beside the icons or below the rows.
// The zone includes its left edge and excludes its right: for a column starting at x = 480 it runs
// from 480 to just before 480 + kIconZone.
int TfRecycle::IconZoneAt(QPoint APoint) const {
  if (lvRecycle_->RowAt(APoint) < 0) return -1;
  for (const int column : {kDeleteColumn, kRestoreColumn}) {
    const int left = lvRecycle_->ColumnLeft(column);
    if (APoint.x() >= left && APoint.x() < left + kIconZone) return column;
  }
  return -1;
}

void TfRecycle::OnListMouseMove(QPoint APoint) {
  lvRecycle_->viewport()->setCursor(IconZoneAt(APoint) >= 0 ? Qt::PointingHandCursor
                                                            : Qt::ArrowCursor);
}

// The commands are told neither the row nor the point; a click on an icon makes the same call as
// the toolbar button.
void TfRecycle::OnListMouseDown(QPoint APoint, Qt::MouseButton AButton) {
  if (AButton != Qt::LeftButton) return;
  const int zone = IconZoneAt(APoint);
  if (zone == kDeleteColumn) controller_->Delete();
  if (zone == kRestoreColumn) controller_->Restore();
}

void RegisterRecycleForm() {
  // The pointer serves only as a check: without an interface controller nothing is bound.
  const auto factory = gInterfaceController.Get();
  if (!factory) return;
  BindWindow<ISecondaryWindow, TRecycleController>(
      kRecycleWindow, [](std::shared_ptr<TRecycleController> controller) {
        // A new window is made for each call, sharing ownership of the controller. The caller gets
        // the handle, which does not keep the window alive.
        return TSyncForm::Make<TfRecycle>(std::move(controller))->Handle();
      });
}

}  // namespace vexil
