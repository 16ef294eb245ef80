#include "windows/threadstat/ThreadStat.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QTreeWidget>

#include "app/forms/FormBorder.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcThreads.h"
#include "windows/QtFormHelpers.h"

namespace vexil {
namespace {

QPointer<TfThreadStat>& CurrentWindow() {
  static QPointer<TfThreadStat> current;
  return current;
}

QAction* MenuItem(QMenuBar* menu, const char* name, const char* caption) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(name);
  return item;
}

}  // namespace

TfThreadStat::TfThreadStat() {
  setObjectName("TfThreadStat");
  SetFormBorder(this, {});
  setWindowTitle("Thread Statistic");
  setAttribute(Qt::WA_DeleteOnClose);
  QFont design("Tahoma");
  design.setPointSize(8);
  setFont(design);

  auto* menu = new QMenuBar(this);
  menu->setObjectName("mmThreadStat");
  miClose_ = MenuItem(menu, "miClose", "Close");
  miRefresh_ = MenuItem(menu, "miRefresh", "Refresh");
  connect(miClose_, &QAction::triggered, this, [this] { close(); });
  connect(miRefresh_, &QAction::triggered, this, [this] { RefreshStat(); });
  setMenuBar(menu);

  client_ = new QWidget(this);
  client_->setObjectName("ClientArea");
  setCentralWidget(client_);
  lvThreadStat_ = new QTreeWidget(client_);
  lvThreadStat_->setObjectName("lvThreadStat");
  lvThreadStat_->setColumnCount(2);
  lvThreadStat_->setHeaderLabels({"Thread", "Count"});
  lvThreadStat_->setColumnWidth(0, 250);
  lvThreadStat_->setColumnWidth(1, 100);
  lvThreadStat_->header()->setStretchLastSection(false);
  lvThreadStat_->setRootIsDecorated(false);
  lvThreadStat_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvThreadStat_->setAllColumnsShowFocus(true);
  // Grid lines between the cells, as the report list draws them.
  lvThreadStat_->setStyleSheet(
      "QTreeWidget::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }");
  lTotal_ = new QLabel("Total:", client_);
  lTotal_->setObjectName("lTotal");
  QFont bold = lTotal_->font();
  bold.setBold(true);
  lTotal_->setFont(bold);
  lTotalValue_ = new QLabel("0", client_);
  lTotalValue_->setObjectName("lTotalValue");
  for (QLabel* label : {lTotal_, lTotalValue_}) label->adjustSize();

  // The client area is the designed size; the menu comes on top of it.
  client_->resize(kClientWidth, kClientHeight);
  resize(kClientWidth, kClientHeight + menu->sizeHint().height());
}

TfThreadStat::~TfThreadStat() = default;

TfThreadStat* TfThreadStat::Current() {
  return CurrentWindow().data();
}

void TfThreadStat::Show() {
  CurrentWindow() = this;
  show();
}

void TfThreadStat::BringToFront(bool ASetFocus) {
  vexil::BringToFront(this, ASetFocus);
}

void TfThreadStat::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  ArrangeControls();
  RefreshStat();
}

void TfThreadStat::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  ArrangeControls();
}

void TfThreadStat::ArrangeControls() {
  const int clientWidth = client_->width();
  const int clientHeight = client_->height();
  lTotal_->move(10, clientHeight - lTotal_->height() - 10);
  lTotalValue_->move(lTotal_->x() + lTotal_->width() + 5, lTotal_->y());
  lvThreadStat_->setGeometry(5, 5, clientWidth - 10, lTotal_->y() - 10);
}

void TfThreadStat::RefreshStat() {
  lvThreadStat_->setUpdatesEnabled(false);
  lvThreadStat_->clear();
  int total = 0;
  const std::vector<RThreadStat> stats = TMyProc::GetThreadStat(0);
  for (auto stat = stats.rbegin(); stat != stats.rend(); ++stat) {
    auto* row = new QTreeWidgetItem(lvThreadStat_);
    row->setText(0, QString::fromStdString(stat->ThreadName));
    row->setText(1, QString::number(stat->Count));
    total += stat->Count;
  }
  lvThreadStat_->setUpdatesEnabled(true);
  lTotalValue_->setText(QString::number(total));
  lTotalValue_->adjustSize();
}

void RegisterThreadStatForm() {
  if (const auto factory = gInterfaceController.Get()) {
    factory->Forms.Bind<ISecondaryWindow>(
        kThreadStatForm, [] { return HeldWindow<ISecondaryWindow>(new TfThreadStat()); });
  }
}

}  // namespace vexil
