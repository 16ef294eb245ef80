/*
 * Shows the synchronization history one page at a time, with the selected record's details in a
 * second list below. A page is the range from historyStart to historyStop. UpdateList empties both
 * lists and loads that range in a worker thread, and OnFillSHistoryListTerminate then fills the
 * rows and sets the page buttons. Paging, sorting, refreshing and clearing change the state or the
 * store and then go back through UpdateList. Rows hold only an index into Tasks, so details and
 * menu commands reach their record through Selected. Other code opens the window through an
 * accessor bound by RegisterSHistoryForm.
 */
#include "windows/history/SHistory.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>

#include <filesystem>

#include "app/controller/ControllerSupport.h"
#include "app/controller/FormEvents.h"
#include "app/controller/PagedList.h"
#include "app/forms/FormBorder.h"
#include "app/history/SyncHistoryRules.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcShell.h"
#include "foundation/MyProcClipboard.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "sync/SyncHistory.h"
#include "windows/QtFormHelpers.h"

namespace vexil {
namespace {

constexpr int kPlusHeight = 256;
// Pixel widths of the name, action, completion time and computer columns. SetControls derives the
// window's width from their sum, so changing one resizes the window too.
constexpr int kHistoryColumns[] = {150, 200, 120, 94};
constexpr int kDetailsColumns[] = {128, 438};
constexpr int kHistoryHeight = 250;
constexpr int kDetailsHeight = 150;

// Maps a picture index to a library picture. Entries 0 and 1 are the sort arrows that ColumnClick
// puts in the header, and the later ones are picked by HistoryActionImage, so the order must not
// change. The index isn't checked: it has to be from 0 to 11.
QIcon ActionPicture(int index) {
  static constexpr TPicture kByIndex[] = {
      TPicture::SortUp,  TPicture::SortDown, TPicture::Added,       TPicture::Folder,
      TPicture::Deleted, TPicture::Deleted,  TPicture::Renamed,     TPicture::Renamed,
      TPicture::Moved,   TPicture::Moved,    TPicture::Transferred, TPicture::Transferred};
  return Picture(kByIndex[index]);
}

}  // namespace

// Builds the controls and connects them, but loads nothing: the first load comes from OnShow.
// Close, Refresh and Clear have no text until SetTranslation runs, while the other commands start
// with a default one.
TfSHistory::TfSHistory(ISyncFormController* AController) : TSyncForm(AController) {
  setObjectName("TfSHistory");
  SetFormBorder(this, {});
  setWindowTitle("Synchronization History");
  // Loaded in index order, so a position in ilSHistory_ equals the picture index used for rows and
  // for the header arrows.
  for (int i = 0; i < kPictures; ++i) ilSHistory_.push_back(ActionPicture(i));
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBarHistory");
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Passes no command because QWidget::close returns bool and doesn't fit the void method pointer
  // AddButton takes, so it's connected by hand.
  tbClose_ = AddButton("tbClose", nullptr);
  connect(tbClose_, &QAction::triggered, this, [this] { close(); });
  tbRefresh_ = AddButton("tbRefresh", &TfSHistory::UpdateList);
  tbClear_ = AddButton("tbClear", &TfSHistory::ClearHistory);
  toolBar_->addSeparator();
  tbLeft_ = AddButton("tbLeft", &TfSHistory::GoLeft);
  tbLeft_->setText("<<");
  tbRight_ = AddButton("tbRight", &TfSHistory::GoRight);
  tbRight_->setText(">>");
  toolBar_->addSeparator();
  lCount_ = new QLabel(toolBar_);
  lCount_->setObjectName("lCount");
  toolBar_->addWidget(lCount_);

  splitter_ = new QSplitter(Qt::Vertical, this);
  lvSHistory_ = new TListView(splitter_);
  lvSHistory_->setObjectName("lvSHistory");
  lvSHistory_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSHistory_->setColumnCount(4);
  lvSHistory_->FirstColumnMinimum = 64;
  for (int i = 0; i < 4; ++i) lvSHistory_->setColumnWidth(i, kHistoryColumns[i]);
  lvSHistory_->header()->setSectionsClickable(true);
  connect(lvSHistory_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { ColumnClick(column); });
  // The details follow the selection alone, so selecting the first row after a load fills them
  // without a separate call.
  connect(lvSHistory_, &QTreeWidget::itemSelectionChanged, this, [this] { ShowDetails(); });
  lvSHistoryTask_ = new TListView(splitter_);
  lvSHistoryTask_->setObjectName("lvSHistoryTask");
  lvSHistoryTask_->setColumnCount(2);
  lvSHistoryTask_->setSelectionMode(QAbstractItemView::NoSelection);
  lvSHistoryTask_->setStyleSheet("QTreeView::item { border: 1px solid palette(mid); }");
  for (int i = 0; i < 2; ++i) lvSHistoryTask_->setColumnWidth(i, kDetailsColumns[i]);
  splitter_->setSizes({kHistoryHeight, kDetailsHeight});

  pmSHistory_ = new QMenu(this);
  pmSHistory_->setObjectName("pmSHistory");
  miSHClearAll_ = AddItem("miSHClearAll", &TfSHistory::ClearHistory);
  pmSHistory_->addSeparator();
  miSHCopyURLToClipboard_ = AddItem("miSHCopyURLToClipboard", &TfSHistory::CopyUrl);
  pmSHistory_->addSeparator();
  miSHBrowseDestinationFolder_ = AddItem("miSHBrowseDestinationFolder", &TfSHistory::BrowseFolder);
  miSHOpenDownloadedFile_ = AddItem("miSHOpenDownloadedFile", &TfSHistory::OpenFile);
  miSHClearAll_->setText("Clear All");
  miSHCopyURLToClipboard_->setText("Copy URL to Clipboard");
  miSHBrowseDestinationFolder_->setText("Open containing folder");
  miSHOpenDownloadedFile_->setText("Open File");
  // The commands are enabled just before each opening, so they match the current selection and the
  // state of the disk at that moment.
  connect(pmSHistory_, &QMenu::aboutToShow, this, [this] { PreparePopup(); });
  lvSHistory_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lvSHistory_, &QWidget::customContextMenuRequested, this,
          [this](QPoint) { pmSHistory_->popup(QCursor::pos()); });

  pProcessing_ = new TBusyOverlay(this);
  sizer_ = new TListWindowSizer(this, lvSHistory_, kPlusHeight);
  sizer_->AlsoWiden(lvSHistoryTask_);
}

TfSHistory::~TfSHistory() = default;

// Needs toolBar_ to exist already. The name goes on both the action and the button the toolbar
// made for it, so either can be found by it. With a null command the action stays unconnected and
// the caller connects it.
QAction* TfSHistory::AddButton(const char* name, void (TfSHistory::*command)()) {
  QAction* action = toolBar_->addAction(QString());
  action->setObjectName(name);
  if (QWidget* button = toolBar_->widgetForAction(action)) button->setObjectName(name);
  if (command) connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
  return action;
}

// Needs pmSHistory_ to exist already. Unlike AddButton it connects without a check, so the command
// must not be null.
QAction* TfSHistory::AddItem(const char* name, void (TfSHistory::*command)()) {
  QAction* action = pmSHistory_->addAction(QString());
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
  return action;
}

void TfSHistory::OnCreate() {
  OpenMessages();
  // Starts on column 2, the completion time, in descending order, since UpdateList passes the
  // opposite of SHAsc as the descending flag.
  SHAsc = false;
  SHSortBy = 2;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Must come before the move, which centres the window by the size set here. For a 1920 pixel
    // wide area starting at 0 and a 596 pixel wide window, the left edge is (1920 - 596) / 2 =
    // 662.
    SetControls();
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
}

// The columns add up to 150 + 200 + 120 + 94 = 564, so the window becomes 596 wide. Its height is
// the toolbar's plus 250 + 150 + 8 = 408.
void TfSHistory::SetControls() {
  int width = 0;
  for (const int column : kHistoryColumns) width += column;
  const int top = toolBar_->sizeHint().height();
  resize(width + 32, top + kHistoryHeight + kDetailsHeight + 8);
  pProcessing_->Switch(false);
  sizer_->Apply();
}

void TfSHistory::SetTranslation() {
  setWindowTitle(QT("HistoryForm", "sCaption"));
  tbClose_->setText(QT("HistoryForm", "Close"));
  tbRefresh_->setText(QT("HistoryForm", "Refresh"));
  tbClear_->setText(QT("HistoryForm", "Clear"));
  lvSHistory_->setHeaderLabels({QT("HistoryForm", "Name"), QT("HistoryForm", "Action"),
                                QT("HistoryForm", "completionTime"),
                                QT("HistoryForm", "computer")});
  lvSHistoryTask_->setHeaderLabels({QT("HistoryForm", "parameter"), QT("HistoryForm", "Value")});
  lvSHistory_->FitColumns();
  miSHClearAll_->setText(QT("HistoryForm", "ClearAll"));
  miSHCopyURLToClipboard_->setText(QT("PopupMenus", "copyURLToClipboard"));
  miSHBrowseDestinationFolder_->setText(QT("PopupMenus", "browseDestinationDir"));
  miSHOpenDownloadedFile_->setText(QT("PopupMenus", "OpenFile"));
  tbLeft_->setToolTip(QT("HistoryForm", "predhint"));
  tbRight_->setToolTip(QT("HistoryForm", "nexthint"));
}

// Places the toolbar and splitter by hand: the toolbar keeps its preferred height across the top
// and the splitter gets the rest.
void TfSHistory::resizeEvent(QResizeEvent* event) {
  TSyncForm::resizeEvent(event);
  const int top = toolBar_->sizeHint().height();
  toolBar_->setGeometry(0, 0, width(), top);
  splitter_->setGeometry(0, top, width(), height() - top);
}

// Goes back to the first page but keeps the sort column and direction. The range has to be set
// before UpdateList, which copies it for the worker.
void TfSHistory::OnShow() {
  historyStart = 0;
  historyStop = kPageRows;
  SetPageButtons(false, false);
  pProcessing_->Switch(false);
  UpdateList();
  SendFormEvent("History");
}

// The window stays open while the overlay is on, so each Processing(true) must be followed by
// Processing(false) on every path, failures included, or it could no longer be closed.
TCloseAction TfSHistory::OnClose() {
  return pProcessing_->On() ? caNone : caFree;
}

void TfSHistory::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  TSyncForm::keyPressEvent(event);
}

void TfSHistory::FormToFront() {
  BringToFront(this, true);
}

void TfSHistory::Processing(bool InProcess) {
  try {
    pProcessing_->Switch(InProcess);
    miSHClearAll_->setEnabled(!InProcess);
    tbRefresh_->setEnabled(!InProcess);
    sizer_->Freeze(InProcess);
  } catch (...) {
    LogAt("TfSHistory.Processing");
  }
}

void TfSHistory::SetPageButtons(bool ALeft, bool ARight) {
  tbLeft_->setEnabled(ALeft);
  SetHighlighted(toolBar_, tbLeft_, ALeft);
  tbRight_->setEnabled(ARight);
  SetHighlighted(toolBar_, tbRight_, ARight);
}

// Starts a load of the current range and returns before it's done. Both page buttons are switched
// off first and stay so until the result is known, so the range can't be stepped from them during
// a load.
void TfSHistory::UpdateList() {
  try {
    SetPageButtons(false, false);
    lvSHistory_->clear();
    lvSHistoryTask_->clear();
    Processing(true);
    // Frees the old records only after the lists are cleared, so no row is left whose index points
    // into them.
    Tasks.reset();
    // Lets the worker's callback find out whether the form still exists. The captured this may be
    // used only after that check.
    const std::weak_ptr<int> alive = alive_;
    // The range and order are copied here so that the worker doesn't read fields the window may
    // change meanwhile.
    const int start = historyStart;
    const int stop = historyStop;
    const std::string column = HistoryOrderColumn(SHSortBy);
    const bool descending = !SHAsc;
    TThreadAnonymouse::Run(gThreadCount.FillSHistoryList,
                           [this, alive, start, stop, column, descending] {
                             std::unique_ptr<TMyOwnedList<TSyncHistoryTask>> tasks;
                             int count = 0;
                             try {
                               const std::shared_ptr<TSyncHistory> history = SyncHistory();
                               tasks = history->Load(start, stop, column, descending);
                               count = history->Count();
                             } catch (...) {
                               LogAt("TFillSHistoryListThread.Execute");
                               // A failed load, or a failed count after a good load, hands over
                               // null. The callback is still made, because it is what ends the
                               // busy state.
                               tasks.reset();
                             }
                             // Captures the worker's locals by reference, which relies on
                             // Synchronize finishing the call before it returns.
                             Synchronize([&] {
                               if (!alive.expired())
                                 OnFillSHistoryListTerminate(std::move(tasks), count);
                             });
                           });
  } catch (...) {
    LogAt("TfSHistory.UpdateList");
    // If the thread couldn't be started, no callback will come to end the busy state, so it ends
    // here.
    Processing(false);
  }
}

// Takes ownership of the loaded records and shows them. Null means the load failed: the list stays
// empty and both page buttons stay off, but the busy state still ends.
void TfSHistory::OnFillSHistoryListTerminate(std::unique_ptr<TMyOwnedList<TSyncHistoryTask>> ATasks,
                                             int ACount) {
  try {
    CheckExit(true, true);
    lvSHistory_->clear();
    // Must be set before any row is selected, because the selection runs ShowDetails, which looks
    // the record up in Tasks.
    Tasks = std::move(ATasks);
    if (Tasks) {
      lvSHistory_->setUpdatesEnabled(false);
      for (int i = 0; i < Tasks->Count(); ++i) {
        CheckExit(true, true);
        const TSyncHistoryTask& record = *Tasks->GetItems(i);
        auto* row = new QTreeWidgetItem(lvSHistory_);
        row->setText(0, OneLine(record.name));
        row->setText(1, OneLine(HistoryActionText(record)));
        row->setText(2, Q(TMyProc::DateTimeToStr(record.TimeFinish)));
        row->setText(3, OneLine(record.computerName));
        const int image = HistoryActionImage(record);
        // A negative index means the action has no picture, and the row is left without an icon.
        if (image >= 0) row->setIcon(0, ilSHistory_[static_cast<std::size_t>(image)]);
        row->setData(0, Qt::UserRole, i);
      }
      lvSHistory_->FitColumns();
      lvSHistory_->setUpdatesEnabled(true);
      const int pages = PageCountOf(ACount);
      // On the first page historyStop equals kPageRows, giving page 1. One step right makes it
      // twice kPageRows, giving page 2. This holds because both ends of the range move by whole
      // pages.
      const TPageButtons buttons = PageButtonsOf(historyStop / kPageRows, pages);
      SetPageButtons(buttons.left, buttons.right);
      lCount_->setText(Q(buttons.label));
      lvSHistory_->setFocus();
      if (QTreeWidgetItem* first = lvSHistory_->topLevelItem(0)) {
        lvSHistory_->setCurrentItem(first);
        first->setSelected(true);
      }
    }
  } catch (...) {
    LogAt("TfSyncHistory.OnFillSHistoryListTerminate");
  }
  // Repeated outside the try because an exception while filling would skip the call above and
  // leave the list frozen.
  lvSHistory_->setUpdatesEnabled(true);
  Processing(false);
}

// Returns null with no selection, while no records are loaded, or for an index out of range. The
// record belongs to Tasks, so the pointer must not be kept past the next UpdateList.
TSyncHistoryTask* TfSHistory::Selected() const {
  const QList<QTreeWidgetItem*> rows = lvSHistory_->selectedItems();
  if (rows.isEmpty() || !Tasks) return nullptr;
  const int index = rows.front()->data(0, Qt::UserRole).toInt();
  return index >= 0 && index < Tasks->Count() ? Tasks->GetItems(index) : nullptr;
}

// Clears the old details first, so an empty selection leaves the lower list empty.
void TfSHistory::ShowDetails() {
  try {
    lvSHistoryTask_->setUpdatesEnabled(false);
    lvSHistoryTask_->clear();
    if (const TSyncHistoryTask* record = Selected()) {
      for (const THistoryDetail& detail : HistoryDetails(*record)) {
        auto* row = new QTreeWidgetItem(lvSHistoryTask_);
        row->setText(0, Q(detail.parameter));
        row->setText(1, OneLine(detail.value));
      }
    }
  } catch (...) {
    LogAt("TfSyncHistory.lvSHistorySelectItem");
  }
  lvSHistoryTask_->setUpdatesEnabled(true);
}

// Has no upper limit of its own: it relies on the right button being enabled only when the page
// rules allow it.
void TfSHistory::GoRight() {
  historyStart += kPageRows;
  historyStop += kPageRows;
  UpdateList();
}

void TfSHistory::GoLeft() {
  historyStart -= kPageRows;
  historyStop -= kPageRows;
  // Stepping left from the first page would make the start negative, so the range snaps back to
  // the first page. From the second page the subtraction alone gives 0 to kPageRows.
  if (historyStart < 0) {
    historyStart = 0;
    historyStop = kPageRows;
  }
  UpdateList();
}

void TfSHistory::ColumnClick(int AColumn) {
  try {
    // Each click flips the direction, whichever column is hit. After opening, a click on Name
    // sorts by it ascending, and a following click on Action sorts by that descending. The page
    // range stays as it was.
    SHAsc = !SHAsc;
    QTreeWidgetItem* header = lvSHistory_->headerItem();
    // Clears every header icon first so that only the sorted column carries an arrow.
    for (int i = 0; i < lvSHistory_->columnCount(); ++i) header->setIcon(i, QIcon());
    header->setIcon(AColumn, ilSHistory_[SHAsc ? 0 : 1]);
    SHSortBy = AColumn;
    UpdateList();
  } catch (...) {
    LogAt("TfSyncHistory.lvSHistoryColumnClick");
  }
}

void TfSHistory::ClearHistory() {
  try {
    // With nothing listed there is no question and no clearing. This also covers a running load,
    // since UpdateList empties the list before it starts.
    if (lvSHistory_->topLevelItemCount() == 0) return;
    if (TMyProc::MessageBox(TranslatedText("Confirms", "clearSyncHistory"),
                            TranslatedText("Captions", "clearHistory"), mtConfirmation,
                            {mbYes, mbNo}) != mrYes) {
      return;
    }
    SyncHistory()->Clear();
    UpdateList();
  } catch (...) {
    LogAt("TfSyncHistory.miClearClick");
  }
}

void TfSHistory::PreparePopup() {
  try {
    const TSyncHistoryTask* record = Selected();
    bool exists = false;
    if (record != nullptr && record->isFile) {
      std::error_code error;
      // The overload with an error code reports an unreadable or invalid path as not existing
      // instead of throwing, so the menu still gets its states.
      exists =
          std::filesystem::is_regular_file(TMyProc::ToPath(record->directory, record->name), error);
    }
    // The record may be null here, when the menu is opened with no row selected.
    const THistoryCommands commands = HistoryCommandsFor(record, exists);
    miSHBrowseDestinationFolder_->setEnabled(commands.openFolder);
    miSHCopyURLToClipboard_->setEnabled(commands.copyUrl);
    miSHOpenDownloadedFile_->setEnabled(commands.openFile);
  } catch (...) {
    LogAt("TfSyncHistory.pmSHistoryPopup");
  }
}

void TfSHistory::CopyUrl() {
  if (const TSyncHistoryTask* record = Selected()) {
    TMyProc::CopyToClipboard(TMyProc::GetClearURL(record->url));
  }
}

void TfSHistory::BrowseFolder() {
  if (const TSyncHistoryTask* record = Selected()) {
    TLocalProc::BrowseFolder(record->directory, true, false);
  }
}

void TfSHistory::OpenFile() {
  try {
    if (const TSyncHistoryTask* record = Selected()) {
      TLocalProc::LaunchFile(TMyProc::ToPath(record->directory, record->name));
    }
  } catch (...) {
    LogAt("TfSyncHistory.miSHOpenDownloadedFileClick");
  }
}

namespace {

// The global accessor of the history window: the window of the moment, a
// new one when the last was closed.
class TSHistoryAccessor : public ISecondaryWindow {
 public:
  void Show() override { Form()->Show(); }
  void BringToFront(bool ASetFocus) override {
    // Never creates a window: it does nothing when there is none or it is hidden. The vexil::
    // prefix is needed because this method hides the free function of the same name.
    if (form_ && form_->isVisible()) vexil::BringToFront(form_, ASetFocus);
  }

 private:
  TfSHistory* Form() {
    if (!form_) form_ = TSyncForm::Make<TfSHistory>();
    return form_;
  }
  // Doesn't own the window. QPointer turns null when the window is deleted, which is how Form
  // knows to make a new one.
  QPointer<TfSHistory> form_;
};

}  // namespace

// Does nothing without an interface controller, so that must be set up first. The binding creates
// only the accessor; the window itself is made on the first Show.
void RegisterSHistoryForm() {
  if (const auto factory = gInterfaceController.Get()) {
    factory->Forms.Bind<ISecondaryWindow>(kSyncHistoryForm,
                                          [] { return std::make_shared<TSHistoryAccessor>(); });
  }
}

}  // namespace vexil
