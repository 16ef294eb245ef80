/*
 * Shows the program's log in a two-column list, with commands to reread, clear and copy it.
 * Showing the window or refreshing locks it through Processing(true), then StartFill reads the
 * lines in a worker and hands them back through Synchronize to Fill, after which Processing(false)
 * unlocks it. Clearing takes the same path with its own worker. FInProcess blocks closing while
 * work runs, and alive_ and closeForm tell a late callback that the window is gone or going.
 * Copying works from the rows in the list, not from the file.
 */
#include "windows/viewlog/ViewLog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QToolBar>

#include <filesystem>

#include "app/controller/ControllerSupport.h"
#include "app/forms/FormBorder.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcClipboard.h"
#include "foundation/MyProcVersions.h"
#include "foundation/ProcThreads.h"
#include "foundation/WindowMessages.h"
#include "windows/QtFormHelpers.h"
#include "windows/QtWindowHelpers.h"

namespace vexil {
namespace {

constexpr int kMessageSlack = 25;
constexpr int kLeastWidth = 151;

// Gives an empty string when there is no desktop object, so copying still works without a version.
std::string ProgramVersion() {
  const TDesktop* desktop = gDesktop.Get();
  return desktop ? TMyProc::VersionToStr(desktop->Version, true, true, true) : std::string();
}

}  // namespace

TfViewLog::TfViewLog() {
  setObjectName("TfViewLog");
  SetFormBorder(this, {});
  setWindowTitle("View Log");
  setAttribute(Qt::WA_DeleteOnClose);
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBarLog");
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The handler is null because QWidget::close() returns bool and doesn't fit AddAction's void
  // member pointer; the lambda below connects it instead.
  acClose_ = AddAction("Close", "Close", QKeySequence(Qt::Key_Escape), nullptr);
  connect(acClose_, &QAction::triggered, this, [this] { close(); });
  acRefresh_ = AddAction("Refresh", "Refresh", QKeySequence(Qt::Key_F5), &TfViewLog::Refresh);
  acClear_ =
      AddAction("Clear", "Clear", QKeySequence(Qt::CTRL | Qt::Key_Delete), &TfViewLog::ClearLog);
  acCopy_ = AddAction("Copy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), &TfViewLog::Copy);
  acCopyAll_ = AddAction("CopyAll", "Copy All", QKeySequence(), &TfViewLog::CopyAll);

  lwLog_ = new TListView(this);
  lwLog_->setObjectName("lwLog");
  lwLog_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lwLog_->setColumnCount(2);
  lwLog_->setHeaderHidden(true);
  lwLog_->setColumnWidth(0, kDateWidth);
  lwLog_->setColumnWidth(1, 250);
  // The message takes what the window's width leaves it; the dates show whole.
  SetCutColumns(lwLog_, {1});
  connect(lwLog_, &QTreeWidget::itemDoubleClicked, this, [this] { CopyMessage(); });
  StatusBarLog_ = new QLabel(this);
  StatusBarLog_->setObjectName("StatusBarLog");
  StatusBarLog_->setText("Double click on a record to copy error message to clipboard");
  StatusBarLog_->setFrameShape(QFrame::StyledPanel);

  pmViewLog_ = new QMenu(this);
  pmViewLog_->setObjectName("pmViewLog");
  pmViewLog_->addAction(acCopy_);
  pmViewLog_->addAction(acCopyAll_);
  connect(pmViewLog_, &QMenu::aboutToShow, this, [this] { PreparePopup(); });
  lwLog_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The signal's point is in the widget's own coordinates, while popup() wants global ones, so the
  // cursor's position is used.
  connect(lwLog_, &QWidget::customContextMenuRequested, this,
          [this](QPoint) { pmViewLog_->popup(QCursor::pos()); });

  pProcessing_ = new TBusyOverlay(this);
  messages_ = std::make_unique<TFormMessages>([this](Message& m) -> LResult {
    if (m.msg == WM_CHANGE_LANGUAGE) SetTranslation();
    return 0;
  });
  // 140 for the dates, 250 for the message, 25 slack and 40 spare make a starting width of 455.
  resize(kDateWidth + 250 + kMessageSlack + 40, 420);
  setMinimumWidth(LeastWidth());
  // Centres the window in the usable part of the primary screen. Adding left() and top() matters
  // when that area doesn't start at 0,0. An area 1920 wide starting at 0 gives x = (1920 - 455) /
  // 2 = 732.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
}

TfViewLog::~TfViewLog() = default;

// Needs toolBar_ to exist already. The action is added to the window as well as the toolbar, so
// its shortcut belongs to the window itself. A null handler leaves the connecting to the caller.
QAction* TfViewLog::AddAction(const char* name, const char* caption, QKeySequence shortcut,
                              void (TfViewLog::*handler)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString("ac") + name);
  action->setShortcut(shortcut);
  action->setShortcutContext(Qt::WindowShortcut);
  addAction(action);
  toolBar_->addAction(action);
  if (QWidget* button = toolBar_->widgetForAction(action)) {
    button->setObjectName(QString("tb") + name);
  }
  if (handler) connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  return action;
}

void TfViewLog::SetTranslation() {
  setWindowTitle(QT("ViewLogForm", "Caption"));
  acClose_->setText(QT("ViewLogForm", "Close"));
  acRefresh_->setText(QT("PopupMenus", "Refresh"));
  acClear_->setText(QT("ViewLogForm", "Clear"));
  acCopy_->setText(QT("PopupMenus", "Copy"));
  acCopyAll_->setText(QT("PopupMenus", "copyAll"));
  StatusBarLog_->setText(QT("ViewLogForm", "doubleClickOnRecord"));
  lwLog_->setHeaderLabels({QT("STaskPropertiesForm", "Date"), QT("Errors", "messageMy")});
}

void TfViewLog::Show() {
  show();
}

void TfViewLog::BringToFront(bool ASetFocus) {
  vexil::BringToFront(this, ASetFocus);
}

// The lock goes on before the worker starts, so that the worker's closing Processing(false) can't
// come ahead of it.
void TfViewLog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  try {
    SetTranslation();
    Processing(true);
    StartFill();
  } catch (...) {
    LogAt("TfViewLog.FormShow");
  }
}

void TfViewLog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int top = toolBar_->sizeHint().height();
  const int status = StatusBarLog_->sizeHint().height();
  toolBar_->setGeometry(0, 0, width(), top);
  StatusBarLog_->setGeometry(0, height() - status, width(), status);
  // The list starts one pixel left of the window and is two wider, which puts its side edges just
  // outside the view.
  lwLog_->setGeometry(-1, top, width() + 2, height() - top - status);
  // The change of width goes to the message.
  FitMessageColumn();
}

void TfViewLog::FitMessageColumn() {
  // With the list 457 wide and dates at 140, the message gets 457 - 140 - 25 = 292. The floor of 1
  // keeps a very narrow list from asking for a zero or negative width.
  lwLog_->setColumnWidth(1, std::max(1, lwLog_->width() - lwLog_->columnWidth(0) - kMessageSlack));
}

int TfViewLog::LeastWidth() const {
  // With the dates at 140 this is max(151, 165) = 165; the constant decides only when the dates'
  // column is narrower than 126.
  return std::max(kLeastWidth, lwLog_->columnWidth(0) + kMessageSlack);
}

void TfViewLog::closeEvent(QCloseEvent* event) {
  if (FInProcess) {
    event->ignore();
    return;
  }
  // Qt deletes the window some time after the close is accepted, so the flag covers the gap in
  // which alive_ hasn't expired yet.
  closeForm = true;
  event->accept();
}

void TfViewLog::Processing(bool AOn) {
  try {
    FInProcess = AOn;
    pProcessing_->Switch(AOn);
    acRefresh_->setEnabled(!AOn);
    acClear_->setEnabled(!AOn);
    acCopy_->setEnabled(!AOn);
    acCopyAll_->setEnabled(!AOn);
    HoldWindowSize(this, AOn, QSize(LeastWidth(), 0));
  } catch (...) {
    LogAt("TfViewLog.Processing");
  }
}

void TfViewLog::StartFill() {
  // The worker holds only a weak pointer, which expires with the window and doesn't prolong its
  // life.
  const std::weak_ptr<int> alive = alive_;
  TThreadAnonymouse::Run(gThreadCount.FillLogList, [this, alive] {
    std::vector<std::string> lines;
    try {
      lines = Log().GetLog();
    } catch (...) {
      LogAt("TFillLogListThread.Execute");
    }
    // The lambda borrows lines by reference, so it relies on Synchronize not returning before it
    // has run. A failed read leaves lines empty, and the window is still unlocked.
    Synchronize([&] {
      if (alive.expired() || closeForm) return;
      Fill(lines);
      Processing(false);
    });
  });
}

// Appends to whatever the list holds, which is why Refresh clears it first. Lines A, B, C from the
// log become rows C, B, A.
void TfViewLog::Fill(const std::vector<std::string>& ALines) {
  std::error_code error;
  if (!std::filesystem::exists(Log().LogFileName(), error)) return;
  lwLog_->setUpdatesEnabled(false);
  for (auto line = ALines.rbegin(); line != ALines.rend() && !closeForm; ++line) {
    const TLogRow row = SplitLogLine(*line);
    auto* item = new QTreeWidgetItem(lwLog_);
    item->setText(0, Q(row.date));
    item->setText(1, Q(row.message));
  }
  // The dates show whole in the desktop's font, the message takes the rest.
  FitListColumns(lwLog_, 1);
  // Must follow the fitting of the dates, since it subtracts their current width.
  FitMessageColumn();
  lwLog_->setUpdatesEnabled(true);
}

void TfViewLog::Refresh() {
  try {
    lwLog_->clear();
    Processing(true);
    StartFill();
  } catch (...) {
    LogAt("TfViewLog.Refresh1Click");
  }
}

void TfViewLog::ClearLog() {
  try {
    Processing(true);
    const std::weak_ptr<int> alive = alive_;
    TThreadAnonymouse::Run(gThreadCount.ClearLog, [this, alive] {
      try {
        Log().Clear(false);
      } catch (...) {
        LogAt("TClearLogThread.Execute");
      }
      Synchronize([&] {
        if (alive.expired() || closeForm) return;
        lwLog_->clear();
        Processing(false);
      });
    });
  } catch (...) {
    LogAt("TfViewLog.Clear1Click");
    Processing(false);
  }
}

// Rows come in list order, top to bottom, whatever order they were selected in: picking row 5 and
// then row 2 gives 2, 5.
std::vector<TLogRow> TfViewLog::Rows(bool AOnlySelected) const {
  std::vector<TLogRow> rows;
  for (int i = 0; i < lwLog_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = lwLog_->topLevelItem(i);
    if (AOnlySelected && !item->isSelected()) continue;
    rows.push_back({item->text(0).toStdString(), item->text(1).toStdString()});
  }
  return rows;
}

void TfViewLog::Copy() {
  try {
    const std::vector<TLogRow> rows = Rows(true);
    // With nothing selected the clipboard keeps its old content.
    if (!rows.empty()) TMyProc::CopyToClipboard(LogCopyText(ProgramVersion(), rows));
  } catch (...) {
    LogAt("TfViewLog.miCopyClick");
  }
}

void TfViewLog::CopyAll() {
  try {
    const std::vector<TLogRow> rows = Rows(false);
    if (!rows.empty()) TMyProc::CopyToClipboard(LogCopyText(ProgramVersion(), rows));
  } catch (...) {
    LogAt("TfViewLog.Copyall1Click");
  }
}

// Takes the message text alone, without date or version, and from one row even if several are
// selected.
void TfViewLog::CopyMessage() {
  try {
    const QList<QTreeWidgetItem*> selected = lwLog_->selectedItems();
    if (!selected.isEmpty()) TMyProc::CopyToClipboard(selected.front()->text(1).toStdString());
  } catch (...) {
    LogAt("TfViewLog.lwLogDblClick");
  }
}

void TfViewLog::PreparePopup() {
  // Copy needs a selection as well as an idle window; Copy All depends on Processing alone.
  acCopy_->setEnabled(!FInProcess && !lwLog_->selectedItems().isEmpty());
}

void RegisterViewLogForm() {
  if (const auto factory = gInterfaceController.Get()) {
    factory->Forms.Bind<ISecondaryWindow>(
        kViewLogForm, [] { return HeldWindow<ISecondaryWindow>(new TfViewLog()); });
  }
}

}  // namespace vexil
