/*
 * Builds a window with four lists of link texts and passes what the user does in it to its
 * controller. The controller calls back through the ILinksForm methods to fill the lists, switch
 * pages, copy rows and set the menu. A page's index is also its view number, 0 to 3, and List and
 * CopyLabel turn that number into controls. The selection of a list decides both the caption of
 * its copy label and what a click on that label copies.
 */
#include "windows/links/Links.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>

#include <utility>

#include "app/controller/GUI.h"
#include "app/controls/AnimatedImage.h"
#include "app/forms/DataModule.h"
#include "app/forms/FormBorder.h"
#include "app/forms/QtText.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"
#include "windows/QtFormHelpers.h"
#include "windows/QtWindowHelpers.h"

namespace vexil {
namespace {

constexpr int kMargin = 10;
constexpr int kPages = 4;

}  // namespace

// TOwnedController is the first base, so controller_ is already set when TSyncForm is given its
// raw pointer. Swapping the bases would pass on a pointer that is not yet initialised.
TfLinks::TfLinks(std::shared_ptr<TFileLinksController> AController)
    : TOwnedController(std::move(AController)), TSyncForm(controller_.get()) {
  setObjectName("fLinks");
  SetFormBorder(this, {});
  pcLinks = new QTabWidget(this);
  pmLinks = new QMenu(this);
  acCopy = pmLinks->addAction(QString());
  acCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  acCopyAll = pmLinks->addAction(QString());
  acCopyAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  for (int page = 0; page < kPages + 1; ++page) {
    auto* sheet = new QWidget();
    pcLinks->addTab(sheet, QString());
    // The fifth sheet gets no label or list, so only indexes 0 to 3 may be used with List and
    // CopyLabel.
    if (page == kPages) break;  // the embed code's page stays hidden
    auto* label = new QLabel(sheet);
    label->setCursor(Qt::PointingHandCursor);
    auto* list = new QListWidget(sheet);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QListWidget::itemSelectionChanged, this,
            [this] { controller_->OnSelectItems(); });
    connect(list, &QListWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
      // The controller gets the page before the menu opens, so it can still set the commands for
      // that list. The position counts from the list's viewport, not from its frame, hence the
      // mapping through viewport().
      controller_->OnPopup(pcLinks->currentIndex());
      pmLinks->popup(list->viewport()->mapToGlobal(at));
    });
    list->addAction(acCopy);
    list->addAction(acCopyAll);
    // Both actions are shared by the four lists. This context lets Ctrl+C and Ctrl+A work only
    // while the focus is in a list that holds them.
    acCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acCopyAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QListWidget** lists[] = {&lvPlainLinks, &lvDirectLinks, &lvHTMLCode, &lvForumCode};
    QLabel** labels[] = {&lCopyPlainLinks, &lCopyDirectLinks, &lCopyHTMLCode, &lCopyForumCode};
    *lists[page] = list;
    *labels[page] = label;
  }
  // The page is hidden, not removed, so its index stays valid and SetTranslation can still name
  // tab 4.
  pcLinks->setTabVisible(kPages, false);
  connect(acCopy, &QAction::triggered, this, [this] {
    const int view = GetViewFromPage(pcLinks->currentIndex());
    controller_->OnCopyLinks(view, false);
  });
  connect(acCopyAll, &QAction::triggered, this,
          [this] { controller_->OnMenuCopyLinks(pcLinks->currentIndex(), true); });
  connect(pcLinks, &QTabWidget::currentChanged, this,
          [this](int index) { controller_->OnPageChange(index); });
  bDone = new QPushButton(this);
  connect(bDone, &QPushButton::clicked, this, [this] { controller_->OnDoneClick(); });
  pProcessing = std::make_unique<TBusyPanel>(this);
  // This runs after the pages are built because findChildren finds only widgets that exist by now.
  // The copy labels get their clicks through this filter.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  OpenMessages();
  setMinimumSize(385, 193);
  resize(520, 320);
  CentreOnPrimaryScreen(this);
}

TfLinks::~TfLinks() = default;

void TfLinks::ChangeLanguage() {
  controller_->OnChangeLanguage();
}

void TfLinks::OnCreate() {
  controller_->OnFormCreate(this);
}

void TfLinks::OnShow() {
  // Raising the window shows it again: it opens once.
  if (opened_) return;
  // Set before the controller is called, so a show caused by OnFormShow itself returns at once.
  opened_ = true;
  controller_->OnFormShow();
}

// The window is only hidden unless OnFormClose puts another action in the variable.
TCloseAction TfLinks::OnClose() {
  TCloseAction action = caHide;
  controller_->OnFormClose(action);
  return action;
}

void TfLinks::SetMyItems(std::unique_ptr<TSyncTaskList> AItems) {
  controller_->SetMyItems(std::move(AItems));
}

void TfLinks::Show() {
  TSyncForm::Show();
}

void TfLinks::BringToFront(bool ASetFocus) {
  // The qualified name reaches the free helper, which this method's own name hides.
  vexil::BringToFront(this, ASetFocus);
}

void TfLinks::SetControls() {
  pProcessing->firstStart = true;
  // The labels ignore clicks until CheckCopyLabels finds rows in their lists.
  for (int view = 0; view < kPages; ++view) CopyLabel(view)->setEnabled(false);
  LayOut();
}

// Places everything from the window's current size. At 520 x 320 the tabs are 500 x 262, a label
// and its list are 476 wide, the list is 192 high and Done starts at 420, 282. A list keeps at
// least 40 in height.
void TfLinks::LayOut() {
  const QSize size = this->size();
  pcLinks->setGeometry(kMargin, kMargin, size.width() - 2 * kMargin, size.height() - 58);
  for (int view = 0; view < kPages; ++view) {
    QWidget* sheet = pcLinks->widget(view);
    const int width = pcLinks->width() - 2 * kMargin - 4;
    CopyLabel(view)->setGeometry(kMargin, 6, width, 18);
    List(view)->setGeometry(kMargin, 28, width, std::max(40, pcLinks->height() - 70));
    (void)sheet;
  }
  bDone->setGeometry(size.width() - kMargin - 90, size.height() - 38, 90, 28);
  // The busy panel covers the whole window, so it must follow a resize while it is shown.
  if (pProcessing->panel->isVisible()) pProcessing->panel->setGeometry(rect());
}

void TfLinks::resizeEvent(QResizeEvent* event) {
  TSyncForm::resizeEvent(event);
  LayOut();
}

void TfLinks::SetTranslation() {
  setWindowTitle(QT("LinksForm", "Caption"));
  bDone->setText(QT("LinksForm", "done"));
  pcLinks->setTabText(0, QT("LinksForm", "plainLinks"));
  pcLinks->setTabText(1, QT("LinksForm", "directLinks"));
  pcLinks->setTabText(2, QT("LinksForm", "htmlCode"));
  pcLinks->setTabText(3, QT("LinksForm", "forumCode"));
  pcLinks->setTabText(4, QT("LinksForm", "embedCode"));
  for (int view = 0; view < kPages; ++view) {
    CopyLabel(view)->setToolTip(QT("LinksForm", "copyPlainLinksHint"));
  }
  acCopy->setText(QT("PopupMenus", "Copy"));
  acCopyAll->setText(QT("PopupMenus", "copyAll"));
  // The label captions depend on the selection as well as the language, so they are worked out
  // anew here.
  CheckCopyLabels();
}

void TfLinks::SetActivePageIndex(int AIndex) {
  // Without the blocker, a page set by the controller would come back to it as OnPageChange, as if
  // the user had switched.
  const QSignalBlocker quiet(pcLinks);
  pcLinks->setCurrentIndex(AIndex);
}

int TfLinks::GetActivePageIndex() {
  return pcLinks->currentIndex();
}

QListWidget* TfLinks::List(int AView) const {
  switch (AView) {
    case 0:
      return lvPlainLinks;
    case 1:
      return lvDirectLinks;
    case 2:
      return lvHTMLCode;
    case 3:
      return lvForumCode;
    default:
      return nullptr;
  }
}

QLabel* TfLinks::CopyLabel(int AView) const {
  QLabel* const labels[] = {lCopyPlainLinks, lCopyDirectLinks, lCopyHTMLCode, lCopyForumCode};
  return AView >= 0 && AView < kPages ? labels[AView] : nullptr;
}

// Adds rows after those already in the list and clears nothing. Once the controller has marked the
// form closed, it adds none.
void TfLinks::Fill(int AView, const std::vector<std::string>& AList) {
  if (controller_->formClosed) return;
  QListWidget* list = List(AView);
  const std::string limit = TranslatedText("Errors", "directLinkForBigFile1");
  for (const std::string& text : AList) {
    auto* row = new QListWidgetItem(Q(text), list);
    // Every text starts with an empty one, so without the empty() test a missing translation would
    // turn all direct links red.
    if (AView == 1 && !limit.empty() && text.starts_with(limit)) row->setForeground(Qt::red);
  }
}

void TfLinks::FillDirectLinksView(const std::vector<std::string>& AList) {
  Fill(1, AList);
}
void TfLinks::FillPlainLinksView(const std::vector<std::string>& AList) {
  Fill(0, AList);
}
void TfLinks::FillHTMLView(const std::vector<std::string>& AList) {
  Fill(2, AList);
}
void TfLinks::FillForumCodeView(const std::vector<std::string>& AList) {
  Fill(3, AList);
}

// No selection counts as a full one. With 5 rows, 0 or 5 selected give true and 2 give false, so a
// click on the label copies the whole list when nothing is picked.
bool TfLinks::CheckAllSelect(int AView) {
  const QListWidget* list = List(AView);
  if (list == nullptr) return true;
  const int selected = static_cast<int>(list->selectedItems().size());
  return selected == 0 || selected == list->count();
}

void TfLinks::CheckCopyLabels() {
  for (int view = 0; view < kPages; ++view) {
    QLabel* label = CopyLabel(view);
    label->setText(QT("LinksForm", CheckAllSelect(view) ? "copyallLowerCase" : "copyLowerCase"));
    label->setEnabled(List(view)->count() > 0);
  }
}

void TfLinks::Processing(bool InProcess) {
  // The controls follow what Switch returns, not the argument.
  const bool busy = pProcessing->Switch(InProcess);
  pcLinks->setEnabled(!busy);
  bDone->setEnabled(!busy);
}

void TfLinks::CopyListItems(int AView, bool CopyAll) {
  vexil::CopyListItems(List(AView), CopyAll);
}

void TfLinks::SelectAll(int AView) {
  if (QListWidget* list = List(AView)) {
    list->setFocus();
    list->selectAll();
  }
}

// Pages 0 to 3 are their own views; the hidden page 4 and the -1 of no page give kNoView.
int TfLinks::GetViewFromPage(int APageIndex) {
  return APageIndex >= 0 && APageIndex < kPages ? APageIndex : kNoView;
}

void TfLinks::SetMenuItemStatus(int AView) {
  const QListWidget* list = List(AView);
  const bool rows = list != nullptr && list->count() > 0;
  acCopyAll->setEnabled(rows);
  // rows is false for a null list, so the list is not touched in that case.
  acCopy->setEnabled(rows && !list->selectedItems().isEmpty());
}

void TfLinks::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    controller_->OnDoneClick();
    return;
  }
  TSyncForm::keyPressEvent(event);
}

bool TfLinks::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    for (int view = 0; view < kPages; ++view) {
      // A disabled label stands over an empty list, so its click is dropped.
      if (watched == CopyLabel(view) && CopyLabel(view)->isEnabled()) {
        controller_->OnCopyLinks(view, CheckAllSelect(view));
      }
    }
  }
  return TSyncForm::eventFilter(watched, event);
}

void RegisterLinksForm() {
  BindWindow<ILinksOpener, TFileLinksController>(
      kLinksWindow, [](std::shared_ptr<TFileLinksController> controller) {
        auto* window = TSyncForm::Make<TfLinks>(std::move(controller));
        // The empty deleter keeps the shared pointer from owning the window: dropping the last
        // reference does not delete it.
        return std::shared_ptr<ILinksOpener>(window, [](ILinksOpener*) {});
      });
}

}  // namespace vexil
