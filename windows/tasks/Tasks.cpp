/*
 * Lists the sync tasks of one kind, chosen by SetAction, in a tool window: failed tasks with their
 * errors, or running transfers with their progress. A fill fetches the tasks on a worker thread
 * and builds the rows in a synchronised step. Messages about changed tasks mostly just ask for a
 * refill, which a timer starts, so a burst of them leads to one fill. Rows hold clones of their
 * tasks, and the selection is remembered by task id and kind, because a refill replaces the rows.
 * Retries go back to the sync engine, one by one from the menu or as a queue on threads of their
 * own.
 */
#include "windows/tasks/Tasks.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

#include "app/controller/ControllerSupport.h"
#include "app/controller/FormEvents.h"
#include "app/forms/FormBorder.h"
#include "app/tasks/TaskRows.h"
#include "app/tasks/TasksController.h"
#include "database/SyncListLookups.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcShell.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/MyProcThreads.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "sync/AnalyzeSTaskThread.h"
#include "sync/SyncList.h"
#include "sync/SyncTaskRelations.h"
#include "transfer/DownloadTaskState.h"
#include "windows/QtFormHelpers.h"

namespace vexil {
namespace {

using A = TSyncHistoryTaskAction;
constexpr int kNameWidth = 180;
constexpr int kNameMinimum = 128;
constexpr int kErrorWidth = 300;
constexpr int kTransferWidth = 85;
constexpr int kListHeight = 270;
constexpr int kPlusHeight = 196;
// The queue in RetryAll pauses while more than this many retry threads are alive.
constexpr int kMaxRetryThreads = 20;

// Both counters belong to the program and not to a window, and are atomic because the queue's
// thread and the retry threads change them. The second keeps the highest value the first has
// reached.
std::atomic<int> gRetryThreads{0};
std::atomic<int> gMostRetryThreads{0};

// The numbers are the image indices that UpdateTaskItem passes: 3 for an error, otherwise the one
// worked out for the transfer. An index without a picture gives an empty icon.
QIcon TaskPicture(int index) {
  switch (index) {
    case 1:
      return Picture(TPicture::Working);
    case 2:
      return Picture(TPicture::Waiting);
    case 3:
      return Picture(TPicture::Error);
    case 7:
      return Picture(TPicture::Upload);
    case 8:
      return Picture(TPicture::Download);
    default:
      return {};
  }
}

// What a retry did with an error.
enum class TRetried { Analysed, Restarted, NoTransfer, Gone };

// The user's retry of one error: an excluded item is analysed again, a
// failed transfer restarts for the sync process, an item no longer in the
// database takes its error out of the engine's list.
TRetried RetryError(std::int64_t AId, bool AIsFile) {
  TSync& sync = Sync();
  const TOwnedRef<TSyncTask> task = GetSTask(sync.List, AId, AIsFile);
  if (!task) {
    sync.ActiveTasks.DeleteTaskById(A::shtaNone, AId, AIsFile);
    return TRetried::Gone;
  }
  if (task->stopType != TSyncStopType::sstNone) {
    const TOwnedRef<TSharedObject> live = sync.ActiveTasks.GetTaskById(A::shtaNone, AId, AIsFile);
    // The engine's own error object is stamped, not the row's copy. The cast gives null both for a
    // missing entry and for one of another type, and the analysis starts in either case.
    if (auto* error = dynamic_cast<TSTaskError*>(live.get())) error->lastCheck = Now();
    StartAnalyze(*task);
    return TRetried::Analysed;
  }
  const TOwnedRef<TDownloadTask> transfer = GetDTask(*task);
  if (!transfer) return TRetried::NoTransfer;
  // A transfer that is not in error is left alone but still counts as restarted, so Restart keeps
  // its row.
  if (transfer->Status == TDownloadTaskStatus::dtsError) Start(*transfer, TProcessType::ptSync);
  return TRetried::Restarted;
}

// One retry on a thread of its own, counted while it lives.
void StartRetryThread(std::int64_t AId, bool AIsFile) {
  // The count goes up before the thread starts, so the queue's limit also covers threads that have
  // been created but do not run yet. fetch_add returns the old value, hence the + 1.
  const int running = gRetryThreads.fetch_add(1) + 1;
  int most = gMostRetryThreads.load();
  // A failed exchange loads the current peak into most, and the loop ends as soon as that is high
  // enough. With running 5 and most 3, if another thread has just stored 6, the exchange fails,
  // most becomes 6 and nothing is written.
  while (running > most && !gMostRetryThreads.compare_exchange_weak(most, running)) {
  }
  auto* thread = new TThreadAnonymouseBase();
  // The id and kind are captured by value because the row they came from may be gone before the
  // thread runs.
  thread->SetProc([AId, AIsFile] {
    try {
      CheckExit(true, true);
      RetryError(AId, AIsFile);
    } catch (...) {
      LogAt("TRetryTaskThread.Execute");
    }
    // This stands after the catch so that a failed retry is counted down as well; otherwise the
    // queue could wait for a free place without end.
    gRetryThreads.fetch_sub(1);
  });
  thread->Start();
}

}  // namespace

// A row with its own copy of its task (none for the "..." row).
class TfTasks::TRow : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // This is a clone that the row holds on to, so the row can be read after the engine has dropped
  // or changed its own object.
  TOwnedRef<TSharedObject> data;
  // The two casts tell the kinds of row apart: an error row gives null from Transfer and a
  // transfer row null from Error.
  TSTaskError* Error() const { return dynamic_cast<TSTaskError*>(data.get()); }
  TDownloadTask* Transfer() const { return dynamic_cast<TDownloadTask*>(data.get()); }
  // The row's identity: its task's id and kind (0 and file for a task of
  // another kind); false for a row without a task.
  bool Identity(std::int64_t& AId, bool& AIsFile) const {
    if (!data) return false;
    AId = 0;
    AIsFile = true;
    if (const TSTaskError* error = Error()) {
      AId = error->STask_id;
      AIsFile = error->isFile;
    } else if (const TDownloadTask* transfer = Transfer()) {
      AId = transfer->id;
      AIsFile = transfer->isFile;
    }
    return true;
  }
};

// Draws an error cell that holds the payment link as a link: blue, and
// underlined while the list shows the hand cursor.
class TfTasks::TLinkDelegate : public QStyledItemDelegate {
 public:
  explicit TLinkDelegate(TListView* list) : QStyledItemDelegate(list), list_(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QString text = index.data().toString();
    // Column 1 holds the error text in the list of errors. Other cells are drawn in the usual way.
    if (index.column() != 1 || !HoldsPaymentLink(text.toStdString())) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem plain = option;
    plain.text.clear();
    QStyledItemDelegate::paint(painter, plain, index);
    // The same painter goes on to draw other cells, so its font and pen are put back afterwards.
    painter->save();
    QFont font = option.font;
    // The cursor's shape is the hover state here. OnListMouseMove changes it and repaints the
    // viewport, which brings the underline up or takes it away.
    font.setUnderline(list_->viewport()->cursor().shape() == Qt::PointingHandCursor);
    painter->setFont(font);
    painter->setPen(Qt::blue);
    // The text starts 2 pixels into the cell, and OverLink uses the same offset for its hit test.
    // Change both together.
    painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
  }

 private:
  TListView* list_;
};

TfTasks::TfTasks(ISyncFormController* AController) : TSyncForm(AController) {
  setObjectName("TfTasks");
  SetFormBorder(this, {TFormBorderStyle::bsSizeToolWin, biSystemMenu}, Qt::Tool);
  lvTasks_ = new TListView(this);
  lvTasks_->setObjectName("lvTasks");
  lvTasks_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvTasks_->header()->setSectionsClickable(false);
  lvTasks_->FirstColumnMinimum = kNameMinimum;
  linkDelegate_ = new TLinkDelegate(lvTasks_);
  // The view does not take ownership of a delegate; this one is freed as a child of the list.
  lvTasks_->setItemDelegate(linkDelegate_);
  connect(lvTasks_, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  lvTasks_->OnMouseMove = [this](QPoint p) { OnListMouseMove(p); };
  lvTasks_->OnMouseDown = [this](QPoint p, Qt::MouseButton b) { OnListMouseDown(p, b); };

  pmTasks_ = new QMenu(this);
  pmTasks_->setObjectName("pmTasks");
  miRestart_ = pmTasks_->addAction(QString());
  miRestart_->setObjectName("miRestart");
  connect(miRestart_, &QAction::triggered, this, [this] { Restart(); });
  // This text stands until SetTranslation replaces it, which it does when the window lists errors.
  miRetryAll_ = pmTasks_->addAction("Retry All");
  miRetryAll_->setObjectName("miRetryAll");
  connect(miRetryAll_, &QAction::triggered, this, [this] { RetryAll(); });
  miN1_ = pmTasks_->addSeparator();
  miN1_->setObjectName("miN1");
  miOpenFolder_ = pmTasks_->addAction(QString());
  miOpenFolder_->setObjectName("miOpenFolder");
  connect(miOpenFolder_, &QAction::triggered, this, [this] { OpenFolder(); });
  // Which commands fit depends on the selection and the rows at that moment, so they are chosen
  // anew for each opening.
  connect(pmTasks_, &QMenu::aboutToShow, this, [this] { PreparePopup(); });
  // This signal comes only under the custom menu policy, which SetControls sets for errors and
  // transfers, so the other kinds have no menu.
  connect(lvTasks_, &QWidget::customContextMenuRequested, this,
          [this](QPoint) { pmTasks_->popup(QCursor::pos()); });

  pProcessing_ = new TBusyOverlay(this);
  sizer_ = new TListWindowSizer(this, lvTasks_, kPlusHeight);
}

TfTasks::~TfTasks() {
  // The window is taken off the register first, so that messages do not go on arriving while its
  // timers are torn down. Releasing alive_ makes the weak references held by worker threads
  // expire, and a fill or lookup that ends later drops its result.
  UnRegObject(this);
  tmrUpdateList_.reset();
  tmrRetry_.reset();
  alive_.reset();
}

int TfTasks::RetryThreads() {
  return gRetryThreads.load();
}

int TfTasks::MostRetryThreads() {
  return gMostRetryThreads.load();
}

void TfTasks::OnCreate() {
  // The timers post to the handle of messages_, so that has to exist first, and the window
  // registers once both are ready. A finished fill switches the update timer on, and RetryAll the
  // retry timer.
  messages_ = std::make_unique<TFormMessages>([this](Message& m) { return WndProc(m); });
  SetHandle(messages_->Handle());
  tmrUpdateList_ = std::make_unique<WindowTimer>(messages_->Handle(), kUpdateTimer,
                                                 std::chrono::milliseconds(500), false);
  tmrRetry_ = std::make_unique<WindowTimer>(messages_->Handle(), kRetryTimer,
                                            std::chrono::milliseconds(500), false);
  RegObject(this);
}

void TfTasks::SetAction(TSyncHistoryTaskAction AAction) {
  // The owned transfers belong to the old kind and are dropped. The columns and the title follow
  // when OnShow calls SetControls and SetTranslation.
  if (AAction != FAction) Tasks.reset();
  FAction = AAction;
}

bool TfTasks::IsTransfers() const {
  return FAction == A::shtaUploaded || FAction == A::shtaDownloaded;
}

void TfTasks::Show() {
  TSyncForm::Show();
  raise();
  activateWindow();
}

void TfTasks::SetControls() {
  lvTasks_->clear();
  // Each entry is a column's width and whether its heading is aligned right. Errors give 180 + 300
  // = 480 and a list 510 wide, transfers 180 + 3 * 85 = 435 and a list 465 wide, and other kinds
  // 180 and 210.
  std::vector<std::pair<int, bool>> columns = {{kNameWidth, false}};
  if (FAction == A::shtaNone) columns.push_back({kErrorWidth, false});
  if (IsTransfers()) columns.insert(columns.end(), 3, {kTransferWidth, true});
  lvTasks_->setColumnCount(static_cast<int>(columns.size()));
  int width = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    lvTasks_->setColumnWidth(static_cast<int>(i), columns[i].first);
    lvTasks_->headerItem()->setTextAlignment(
        static_cast<int>(i),
        columns[i].second ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    width += columns[i].first;
  }
  lvTasks_->setGeometry(0, 0, width + 30, kListHeight);
  // The window takes the list's size here; from then on resizeEvent makes the list follow the
  // window.
  resize(lvTasks_->size());
  lvTasks_->setContextMenuPolicy(FAction == A::shtaNone || IsTransfers() ? Qt::CustomContextMenu
                                                                         : Qt::NoContextMenu);
  sizer_->Fit();
}

void TfTasks::SetTranslation() {
  // The headings must match the columns SetControls sets up for the same action, in number and
  // order.
  QStringList headers = {QT("STaskPropertiesForm", "Name")};
  if (FAction == A::shtaNone) headers << QT("TaskHint", "Error");
  if (IsTransfers()) {
    headers << QT("MainForm", "Size") << QT("MainForm", "Percent") << QT("MainForm", "Speed");
  }
  lvTasks_->setHeaderLabels(headers);
  // New headings can change the layout, so the columns are fitted again.
  sizer_->Fit();
  miOpenFolder_->setText(QT("PopupMenus", "browseDestinationDir"));
  switch (FAction) {
    case A::shtaNone:
      setWindowTitle(QT("TaskForm", "shtaNone"));
      miRestart_->setText(QT("TaskForm", "miRestart"));
      miRetryAll_->setText(QT("TaskForm", "miRetryAll"));
      break;
    case A::shtaAdded:
    case A::shtaDeleted:
    case A::shtaRenamedOld:
      setWindowTitle(QString());
      break;
    case A::shtaUploaded:
    case A::shtaDownloaded:
      setWindowTitle(QT("TaskForm", "shtaActive"));
      break;
    case A::shtaMoved:
      setWindowTitle(QT("TaskForm", "shtaMoved"));
      break;
    default:
      break;
  }
}

void TfTasks::resizeEvent(QResizeEvent* event) {
  TSyncForm::resizeEvent(event);
  lvTasks_->setGeometry(0, 0, width(), height());
}

void TfTasks::OnShow() {
  try {
    // The columns have to be there before their headings, and the window needs its final size
    // before it is centred.
    SetControls();
    SetTranslation();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    // The overlay goes up before the worker starts, and the synchronised end of the fill takes it
    // down again.
    Processing(true);
    StartFillList();
    SendFormEvent("Tasks");
  } catch (...) {
    LogAt("TfTasks.FormShow");
  }
}

TCloseAction TfTasks::OnClose() {
  // A hidden window needs no refills, and the next OnShow starts a fill of its own. caHide keeps
  // the window for that.
  if (tmrUpdateList_) tmrUpdateList_->SetEnabled(false);
  FNeedUpdateList = false;
  return caHide;
}

void TfTasks::Processing(bool InProcess) {
  try {
    pProcessing_->Switch(InProcess);
    miRestart_->setEnabled(!InProcess);
    miRetryAll_->setEnabled(!InProcess);
    lvTasks_->setEnabled(!InProcess);
    sizer_->Freeze(InProcess);
  } catch (...) {
    LogAt("TfTasks.Processing");
  }
}

// Messages about tasks are acted on only in this state. A hidden window is filled afresh when it
// is shown, and under the overlay the rows are not to be changed.
bool TfTasks::Quiet() const {
  return isVisible() && !pProcessing_->On();
}

LResult TfTasks::WndProc(Message& m) {
  try {
    const auto id = [&m]() -> std::int64_t {
      // The pointer form of any_cast gives null for a payload of another type instead of throwing,
      // and the id is then 0.
      const auto* value = std::any_cast<std::int64_t>(&m.payload);
      return value ? *value : 0;
    };
    switch (m.msg) {
      case WM_TIMER:
        if (m.wParam == kUpdateTimer) {
          if (tmrUpdateList_) tmrUpdateList_->Handled();
          OnTimer();
        } else if (m.wParam == kRetryTimer && tmrRetry_) {
          tmrRetry_->Handled();
          // The retry timer is meant for a single tick: it switches itself off, lifts the overlay
          // that RetryAll put up and asks for fresh rows.
          tmrRetry_->SetEnabled(false);
          Processing(false);
          NeedUpdateList();
        }
        break;
      case WM_TASK_UPDATED:
      case WM_TASKS_UPDATED:
      case WM_TASK_STARTED:
      case WM_TASK_FINISHED:
        // The list is not read here. Many messages in a row set off a single fill at the next tick
        // of the update timer.
        if (Quiet()) NeedUpdateList();
        break;
      case WM_TASK_ADDED:
        // When the transfers are cut off at the limit, the last row is "..." and a new transfer is
        // not added below it. The limit does not hold back the other kinds, which are refilled
        // when the action is theirs.
        if (Quiet() && (!FMoreTasksExists || !IsTransfers())) {
          const auto action = static_cast<A>(m.wParam);
          if (IsTransfers()) {
            AddTransfer(id(), m.wParam == 3 ? A::shtaUploaded : A::shtaDownloaded);
          } else if (action == FAction) {
            NeedUpdateList();
          }
        }
        break;
      case WM_TASK_REMOVED:
        if (Quiet() && static_cast<A>(m.wParam) == FAction) DeleteItemByTaskID(false, id());
        break;
      case WM_CHANGE_LANGUAGE:
        SetTranslation();
        break;
      default:
        break;
    }
  } catch (...) {
    LogAt("TfTasks.WndProc");
  }
  return 0;
}

void TfTasks::OnTimer() {
  if (!FNeedUpdateList) return;
  // The timer stays off until the fill has ended, so a slow fill is not overtaken by a second one.
  // The request is cleared before the reading starts, so a change that comes in meanwhile can ask
  // for another fill.
  tmrUpdateList_->SetEnabled(false);
  FNeedUpdateList = false;
  StartFillList();
}

void TfTasks::StartFillList() {
  // The worker must not rely on the window being there. It takes the action by value and turns to
  // the window's members only in the synchronised part, after it has checked this reference.
  const std::weak_ptr<int> alive = alive_;
  const TSyncHistoryTaskAction action = FAction;
  try {
    TThreadAnonymouse::Run(gThreadCount.FillTaskList, [this, alive, action] {
      // The engine's own list is only borrowed, while the list of transfers is made for this fill
      // and passes to the window. At most one of the two is set.
      TActiveList* borrowed = nullptr;
      std::unique_ptr<TDownloadTaskList> owned;
      try {
        TSync& sync = Sync();
        switch (action) {
          case A::shtaNone:
          case A::shtaAdded:
          case A::shtaDeleted:
          case A::shtaRenamedOld:
          case A::shtaMoved:
            borrowed = sync.ActiveTasks.GetActionList(action);
            break;
          case A::shtaUploaded:
          case A::shtaDownloaded:
            owned = GetActiveDTasksEx(kActiveListLimit);
            break;
          default:
            break;
        }
      } catch (...) {
        LogAt("TFillTaskListThread.Execute");
      }
      // Nothing to show: the overlay stays and the timer stays off.
      if (borrowed == nullptr && !owned) return;
      // The closure refers to the thread's local variables, so it has to finish before the thread
      // function goes on.
      Synchronize([&] {
        if (alive.expired()) return;
        try {
          FillList(borrowed, std::move(owned));
          Processing(false);
          // The timer comes back on last, when the rows stand and the overlay is gone.
          tmrUpdateList_->SetEnabled(true);
        } catch (...) {
          LogAt("TFillTaskListThread.SyncFillList");
        }
      });
    });
  } catch (...) {
    LogAt("TfTasks.StartFillList");
  }
}

void TfTasks::FillList(TActiveList* ABorrowed, std::unique_ptr<TDownloadTaskList> AOwned) {
  ++fills_;
  // Clearing the list changes the selection. Without this flag OnSelectionChanged would take that
  // for the user's doing and forget the index that RestoreSelection needs.
  KeepSelection = true;
  lvTasks_->setUpdatesEnabled(false);
  try {
    // The previous transfers are freed here. For a borrowed list AOwned is null, and Tasks becomes
    // empty.
    Tasks = std::move(AOwned);
    lvTasks_->clear();
    const auto build = [this](auto& source) {
      // The lock keeps the list from changing between the count and the last item. The lambda is
      // generic because the two sources are of different types.
      const TListLock reading(source, TLockType::ltLockForRead, "TfTasks.FillList");
      // A list that has reached the limit counts as cut off, even when it holds exactly that many.
      FMoreTasksExists = source.Count() >= kActiveListLimit;
      for (int i = 0; i < source.Count(); ++i) {
        CheckExit(true, true);
        auto* entry = source.GetItems(i);
        if (entry == nullptr) continue;
        // The added reference keeps the entry alive while its row is made, and held gives it back
        // at the end of the pass.
        entry->AddRef();
        const TOwnedRef<TSharedObject> held(entry);
        InsertTaskItem(*entry);
      }
    };
    if (Tasks) build(*Tasks);
    if (ABorrowed != nullptr) build(*ABorrowed);
    // This row has no task, so Identity is false for it and it cannot be found as the remembered
    // row.
    if (IsTransfers() && FMoreTasksExists) new TRow(lvTasks_, QStringList{"..."});
    // Transfers keep the order of their list, which also leaves the "..." row at the end.
    if (!IsTransfers()) SortRows();
  } catch (...) {
    LogAt("TfTasks.FillList");
  }
  // These steps stand after the catch, so a fill that fails halfway still gets its selection, its
  // painting and its selection events back.
  RestoreSelection();
  sizer_->Fit();
  lvTasks_->setUpdatesEnabled(true);
  KeepSelection = false;
}

void TfTasks::InsertTaskItem(TSharedObject& ATask) {
  try {
    auto* row = new TRow(lvTasks_);
    if (FAction == A::shtaNone) {
      if (const auto* error = dynamic_cast<const TSTaskError*>(&ATask))
        row->data.reset(error->Clone());
    } else if (IsTransfers()) {
      if (const auto* transfer = dynamic_cast<const TDownloadTask*>(&ATask)) {
        row->data.reset(transfer->Clone());
      }
    }
    // A row that got no clone, or whose task is gone, is taken out again. Deleting an item removes
    // it from the tree.
    if (!UpdateTaskItem(*row)) delete row;
  } catch (...) {
    LogAt("TfTasks.InsertTaskItem");
  }
}

// Writes the cells of a row from its task. False means that the row should not stay; the caller
// removes it, this method does not.
bool TfTasks::UpdateTaskItem(TRow& ARow) {
  try {
    if (!ARow.data) return false;
    TActiveTasks& active = Sync().ActiveTasks;
    if (const TSTaskError* error = ARow.Error()) {
      if (active.GetActionList(FAction) == nullptr) return false;
      ARow.setText(0, OneLine(error->name));
      ARow.setIcon(0, TaskPicture(3));
      ARow.setText(1, OneLine(ErrorCellText(*error)));
      return true;
    }
    const TDownloadTask* copy = ARow.Transfer();
    if (copy == nullptr) return false;
    // The window shows uploads and downloads together, so the list to look in follows from the
    // transfer's own direction and not from FAction.
    const A action =
        copy->Action == TSyncTaskAction::staUpload ? A::shtaUploaded : A::shtaDownloaded;
    TActiveList* list = active.GetActionList(action);
    if (list == nullptr) return false;
    TTransferCells cells;
    {
      const TListLock reading(*list, TLockType::ltLockForRead, "TfTasks.UpdateTaskItem");
      const TOwnedRef<TSharedObject> live = active.GetTaskById(action, copy->id, true);
      const auto* running = dynamic_cast<const TDownloadTask*>(live.get());
      // The engine's running transfer has the current progress. The row's clone serves when the
      // transfer is not among the active ones. The cells are worked out under the read lock.
      const TDownloadTask& shown = running ? *running : *copy;
      cells = TransferCellsOf(shown, Now());
      ARow.setText(0, OneLine(shown.name));
      ARow.setText(1, Q(TMyProc::BytesToText(shown.FileSize)));
    }
    if (cells.gone) {
      // By now the block above has released the lock. The refill will bring the list in line, and
      // the caller can drop this row.
      NeedUpdateList();
      return false;
    }
    // A negative image leaves the icon as it is.
    if (cells.image >= 0) ARow.setIcon(0, TaskPicture(cells.image));
    ARow.setText(2, Q(cells.percent));
    ARow.setText(3, Q(cells.speed));
    for (int column = 1; column <= 3; ++column) {
      ARow.setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    return true;
  } catch (...) {
    LogAt("TfTasks.UpdateTaskItem");
    return false;
  }
}

void TfTasks::SortRows() {
  try {
    TActiveTasks& active = Sync().ActiveTasks;
    struct TKeyed {
      TRowKey key;
      QTreeWidgetItem* row;
    };
    // The keys are worked out once, before the sort. Asking the engine during the comparisons
    // could give two answers for the same row when a task ends meanwhile, and the sort needs a
    // consistent order.
    std::vector<TKeyed> rows;
    while (lvTasks_->topLevelItemCount() > 0) {
      // A row taken from the tree belongs to no one until it is added again below. Taking from the
      // front keeps the order, so the stable sort leaves equal rows as they were.
      auto* row = static_cast<TRow*>(lvTasks_->takeTopLevelItem(0));
      TRowKey key;
      bool isFile = true;
      key.hasData = row->Identity(key.id, isFile);
      key.listed = key.hasData && active.GetTaskById(FAction, key.id, isFile) != nullptr;
      rows.push_back({key, row});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TKeyed& a, const TKeyed& b) {
      return CompareTaskRows(a.key, b.key) < 0;
    });
    for (const TKeyed& keyed : rows) lvTasks_->addTopLevelItem(keyed.row);
  } catch (...) {
    LogAt("TfTasks.lvTasksCompare");
  }
}

TfTasks::TRow* TfTasks::RowByIdentity(bool AIsFile, std::int64_t AId) const {
  try {
    for (int i = 0; i < lvTasks_->topLevelItemCount(); ++i) {
      auto* row = static_cast<TRow*>(lvTasks_->topLevelItem(i));
      std::int64_t id = 0;
      bool isFile = true;
      // The id alone is not enough: a file and a folder with the same id are different rows. The
      // first match wins.
      if (row->Identity(id, isFile) && id == AId && isFile == AIsFile) return row;
    }
  } catch (...) {
    LogAt("TfTasks.GetListItemByDTaskID");
  }
  return nullptr;
}

TfTasks::TRow* TfTasks::RememberedRow() const {
  // The search goes by identity and not by a stored pointer, because a refill deletes the rows the
  // user clicked on. It gives null when the task is no longer listed.
  return RowByIdentity(SelectedItemDataIsFile, SelectedItemDataID);
}

void TfTasks::RestoreSelection() {
  // An id of 0 means that no task has been remembered yet.
  if (SelectedItemDataID == 0) return;
  const int count = lvTasks_->topLevelItemCount();
  const TRow* found = RememberedRow();
  // The choice is made from three numbers: where the remembered task stands now, or -1, where the
  // selection was, and how many rows there are. A negative result leaves nothing selected.
  const int index = RestoredSelection(
      found ? lvTasks_->indexOfTopLevelItem(const_cast<TRow*>(found)) : -1, SelectedItemIdx, count);
  lvTasks_->clearSelection();
  if (index >= 0) {
    QTreeWidgetItem* row = lvTasks_->topLevelItem(index);
    lvTasks_->setCurrentItem(row);
    row->setSelected(true);
  }
  SelectedItemIdx = count == 0 ? -1 : index;
}

void TfTasks::OnSelectionChanged() {
  if (KeepSelection) return;
  const QList<QTreeWidgetItem*> selected = lvTasks_->selectedItems();
  if (selected.isEmpty()) {
    // Only the index is cleared; the identity of the last task stays remembered. Selecting the
    // "..." row, which has none, does not replace it either.
    SelectedItemIdx = -1;
    return;
  }
  auto* row = static_cast<TRow*>(selected.front());
  std::int64_t id = 0;
  bool isFile = true;
  if (row->Identity(id, isFile)) {
    SelectedItemDataID = id;
    SelectedItemDataIsFile = isFile;
  }
  SelectedItemIdx = lvTasks_->indexOfTopLevelItem(row);
}

void TfTasks::DeleteRow(TRow* ARow) {
  // Deleting the item also takes it out of the tree, and the pointer is dead afterwards, so
  // callers do this last.
  delete ARow;
  NeedUpdateList();
}

void TfTasks::DeleteItemByTaskID(bool AIsFile, std::int64_t AId) {
  try {
    if (TRow* row = RowByIdentity(AIsFile, AId)) DeleteRow(row);
  } catch (...) {
    LogAt("TfTasks.DeleteItemByTaskID");
  }
}

void TfTasks::AddTransfer(std::int64_t AId, TSyncHistoryTaskAction AAction) {
  const std::weak_ptr<int> alive = alive_;
  // The transfer is looked up on a worker thread, and the row is added in the synchronised part if
  // the window still exists. A transfer that is not found adds nothing.
  TThreadAnonymouse::Run(gThreadCount.GetDTask, [this, alive, AId, AAction] {
    TOwnedRef<TDownloadTask> transfer;
    try {
      if (AAction == A::shtaUploaded || AAction == A::shtaDownloaded) {
        transfer = GetDTask(AId, true);
      }
    } catch (...) {
      LogAt("TGetDTaskThread.Execute");
    }
    if (!transfer) return;
    Synchronize([&] {
      if (alive.expired()) return;
      try {
        // The list and the row get a clone each, since InsertTaskItem makes its own. Tasks is null
        // until a fill has brought in a list of transfers.
        if (Tasks) Tasks->Add(transfer->Clone());
        InsertTaskItem(*transfer);
      } catch (...) {
        LogAt("TfTasks.OnGetDTaskInsertTerminate");
      }
    });
  });
}

void TfTasks::PreparePopup() {
  // Everything starts hidden, so for transfers the one command that can appear is the one for the
  // folder.
  for (QAction* item : pmTasks_->actions()) item->setVisible(false);
  const int selected = static_cast<int>(lvTasks_->selectedItems().size());
  miOpenFolder_->setVisible(selected == 1);
  if (FAction == A::shtaNone) {
    miRestart_->setVisible(selected > 0);
    miRetryAll_->setVisible(lvTasks_->topLevelItemCount() > 0);
    // The separator shows only when there are commands on both sides of it.
    miN1_->setVisible(miOpenFolder_->isVisible() &&
                      (miRestart_->isVisible() || miRetryAll_->isVisible()));
  }
}

void TfTasks::OpenFolder() {
  try {
    TRow* row = RememberedRow();
    if (row == nullptr) return;
    // For an error the item itself is selected in its folder, while for a transfer just the folder
    // is opened. A row of neither kind has nothing to open and is removed.
    if (const TSTaskError* error = row->Error()) {
      TLocalProc::BrowseFolderAndSelectItem(TMyProc::ToPath(error->directory, error->name));
    } else if (const TDownloadTask* transfer = row->Transfer()) {
      TLocalProc::BrowseFolder(transfer->directory, true, false);
    } else {
      DeleteRow(row);
    }
  } catch (...) {
    LogAt("TfTasks.miOpenFolderClick");
  }
}

void TfTasks::Restart() {
  try {
    TRow* row = RememberedRow();
    if (row == nullptr) return;
    const TSTaskError* error = row->Error();
    if (error == nullptr) {
      DeleteRow(row);
      return;
    }
    // The retry runs right here and not on a retry thread, so it is not counted in gRetryThreads.
    // The error belongs to the row, so it is read before the row can be deleted.
    const TRetried retried = RetryError(error->STask_id, error->isFile);
    // In these two cases there is nothing left to retry. After a new analysis or a restart the row
    // stays until a refill decides.
    if (retried == TRetried::NoTransfer || retried == TRetried::Gone) DeleteRow(row);
  } catch (...) {
    LogAt("TfTasks.miRestartClick");
  }
}

void TfTasks::RetryAll() {
  try {
    Processing(true);
    // The errors of the rows, from the last row to the first.
    auto errors = std::make_shared<std::deque<std::pair<std::int64_t, bool>>>();
    // The ids are copied here, before the queue's thread starts, so that this thread does not
    // touch rows that may be deleted meanwhile.
    for (int i = lvTasks_->topLevelItemCount() - 1; i >= 0; --i) {
      if (const TSTaskError* error = static_cast<TRow*>(lvTasks_->topLevelItem(i))->Error()) {
        errors->emplace_back(error->STask_id, error->isFile);
      }
    }
    // The queue has a thread of its own because it sleeps between the starts and while too many
    // retries are alive, which would freeze the window.
    auto* queue = new TThreadAnonymouseBase();
    queue->SetProc([errors] {
      try {
        while (!errors->empty()) {
          CheckExit(true, true);
          const auto [id, isFile] = errors->front();
          // An error leaves the queue before its retry starts, so a retry that fails is not taken
          // up again by this run.
          errors->pop_front();
          while (gRetryThreads.load() > kMaxRetryThreads) TMyProc::MySleep(100, 100);
          StartRetryThread(id, isFile);
          TMyProc::MySleep(50, 50);
        }
      } catch (...) {
        LogAt("TRetryTaskQueueThread.Execute");
      }
    });
    queue->Start();
    // The overlay stays half a second on the program's clock.
    tmrRetry_->SetEnabled(true);
  } catch (...) {
    LogAt("TfTasks.RetryAll_2");
    // When the setup fails, no tick of the retry timer may follow, so the overlay has to be lifted
    // here.
    Processing(false);
    NeedUpdateList();
  }
}

bool TfTasks::OverLink(QPoint APoint) const {
  // The error column exists only in the list of errors; in a list of transfers column 1 is the
  // size.
  if (FAction != A::shtaNone || lvTasks_->columnCount() < 2) return false;
  const QTreeWidgetItem* row = lvTasks_->itemAt(APoint);
  if (row == nullptr) return false;
  const QString text = row->text(1);
  if (!HoldsPaymentLink(text.toStdString())) return false;
  const int left = lvTasks_->ColumnLeft(1);
  const int textWidth = lvTasks_->fontMetrics().horizontalAdvance(text);
  // Only the text counts as the link, not the rest of the cell. With the column at 180 and a text
  // 100 wide, x from 183 to 282 is a hit.
  return APoint.x() > left + 2 && APoint.x() < left + textWidth + 3;
}

void TfTasks::OnListMouseMove(QPoint APoint) {
  try {
    QWidget* viewport = lvTasks_->viewport();
    const bool over = OverLink(APoint);
    const bool shown = viewport->cursor().shape() == Qt::PointingHandCursor;
    // The viewport is repainted only when the pointer crosses the edge of the link, not at each
    // move. The delegate then reads the new cursor to draw or drop the underline.
    if (over != shown) {
      viewport->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
      viewport->update();
    }
  } catch (...) {
    LogAt("TfTasks.lvTasksMouseMove");
  }
}

void TfTasks::OnListMouseDown(QPoint APoint, Qt::MouseButton AButton) {
  try {
    if (AButton != Qt::LeftButton || !OverLink(APoint)) return;
    // The click counts once the link has been shown as one, with the hand that OnListMouseMove
    // sets.
    if (lvTasks_->viewport()->cursor().shape() != Qt::PointingHandCursor) return;
    InterfaceController()->OpenInternetExplorer(PaymentPage(), true);
  } catch (...) {
    LogAt("TfTasks.lvTasksMouseDown");
  }
}

void RegisterTaskForms() {
  const auto factory = gInterfaceController.Get();
  if (!factory) return;
  factory->Forms.Bind<ITaskForm>(kTaskForm, []() -> std::shared_ptr<ITaskForm> {
    auto* form = TSyncForm::Make<TfTasks>();
    // The window may be destroyed before the holder lets go. The guarded pointer is then null, and
    // the deleter below does nothing.
    const QPointer<TfTasks> alive(form);
    // The slot keeps the window; when it lets go the window goes.
    return std::shared_ptr<ITaskForm>(form, [alive](ITaskForm*) {
      if (alive) {
        // The window vanishes at once but is deleted from the event loop, so a handler of its own
        // that is still running can finish.
        alive->hide();
        alive->deleteLater();
      }
    });
  });
  factory->Forms.Bind<ITasksController>(kTasksController,
                                        [] { return std::make_shared<TTasksController>(); });
}

}  // namespace vexil
