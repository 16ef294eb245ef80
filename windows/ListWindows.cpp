/*
 * Gives the list windows their common parts: a busy overlay that covers a form, a tree widget used
 * as a flat list, the fitting of columns to their texts, a sizer that ties the window's width to
 * the first column, and the icons. Columns and window depend on each other in one order: the
 * columns are fitted first, and then the window's least size is worked out from their widths. The
 * overlay and the sizer both watch the form through event filters and let its events pass on. A
 * column marked as cut may show shortened text, so it gives up width to the others.
 */
#include "windows/ListWindows.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>

#include "app/controls/AnimatedImage.h"
#include "app/controls/ImageList.h"
#include "app/forms/DataModule.h"
#include "foundation/MyProcWindows.h"
#include "foundation/TextTable.h"
#include "windows/QtWindowHelpers.h"

namespace vexil {
namespace {

constexpr int kBusySize = 32;

}  // namespace

QString OneLine(const std::string& text) {
  QString line = Q(text);
  // Characters are replaced one for one, so a "\r\n" becomes two spaces.
  line.replace('\r', ' ').replace('\n', ' ');
  return line;
}

// Covers the form, its parent, with a still picture and a running animation. The frames are scaled
// copies of the shared ilLoad images, so the shared list stays unchanged.
TBusyOverlay::TBusyOverlay(QWidget* form)
    : QWidget(form),
      form_(form),
      background_(new QLabel(this)),
      frames_(new TImageList("AIL_AnimRX", TImageList::TKind::ikAlpha, QSize(kBusySize, kBusySize),
                             this)),
      animation_(new TsAnimatedImage(this)) {
  setObjectName("pProcessing");
  setAutoFillBackground(true);
  background_->setObjectName("imageProcessing");
  animation_->setObjectName("gaProcessing");
  const TImageList& load = *DataModule().ilLoad;
  for (int i = 0; i < load.Count(); ++i) {
    frames_->Add(
        load.Image(i).scaled(frames_->ImageSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  animation_->resize(kBusySize, kBusySize);
  animation_->SetImages(frames_);
  // A child made before its form is shown would appear together with it, so the overlay is hidden
  // until Switch(true).
  hide();
  form_->installEventFilter(this);
}

void TBusyOverlay::Fit() {
  setGeometry(form_->rect());
  background_->setGeometry(rect());
  const TBounds centred = TMyProc::CenterParent({0, 0, animation_->width(), animation_->height()},
                                                {0, 0, width(), height()});
  animation_->move(centred.Left, centred.Top);
}

void TBusyOverlay::Switch(bool AOn) {
  if (!AOn) {
    animation_->Stop(false);
    hide();
    form_->update();
    return;
  }
  // A repeated start must stop here: the picture taken below would otherwise include the overlay
  // itself.
  if (isVisible()) return;
  // The first time the window has not been drawn yet: no look to keep.
  if (!std::exchange(firstStart_, false)) {
    background_->setPixmap(form_->grab(form_->rect()));
  } else {
    background_->clear();
  }
  // Needed at each start, because the event filter ignores size changes while the overlay is
  // hidden.
  Fit();
  show();
  raise();
  animation_->Animate();
  update();
}

bool TBusyOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && event->type() == QEvent::Resize && isVisible()) Fit();
  return QWidget::eventFilter(watched, event);
}

TFormMessages::TFormMessages(std::function<LResult(Message&)> handler) {
  handle_ = Bus().CreateWindow(MainLoop(), std::move(handler));
}

TFormMessages::~TFormMessages() {
  Bus().DestroyWindow(handle_);
}

TListView::TListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  // Without tracking, move events would arrive just while a button is held, and OnMouseMove would
  // miss plain hovering.
  setMouseTracking(true);
  header()->setSectionsMovable(false);
  // A stretched last column would follow the window's width and override the widths set by the
  // fitting.
  header()->setStretchLastSection(false);
}

// Kept as a dynamic property, so it works for a plain QTreeWidget too. An empty list means that no
// column is cut, while a list that was not given one cuts column 0.
void SetCutColumns(QTreeWidget* AList, const QList<int>& AColumns) {
  QVariantList columns;
  for (const int column : AColumns) columns.push_back(column);
  AList->setProperty("cutColumns", columns);
}

namespace {

bool CutsColumn(const QTreeWidget* AList, int AColumn) {
  const QVariant named = AList->property("cutColumns");
  if (!named.isValid()) return AColumn == 0;
  for (const QVariant& cut : named.toList()) {
    if (cut.toInt() == AColumn) return true;
  }
  return false;
}

}  // namespace

int TListView::ColumnLeft(int AColumn) const {
  return header()->sectionViewportPosition(AColumn);
}

// The point is in viewport coordinates; a place without a row gives -1. The const_cast is needed
// because indexOfTopLevelItem takes a pointer to a non-const item; it does not change the row.
int TListView::RowAt(QPoint APoint) const {
  const QTreeWidgetItem* row = itemAt(APoint);
  return row ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(row)) : -1;
}

// The width at which the header and the texts of the rows fit, with room for a larger font. With a
// header of 50 px, header margins of 4, a cell margin of 6 and a 16 px icon, a text of 80 px needs
// 80 + 6 + 16 + 6 = 108, which beats the header's 58. A cut column counts its header alone.
int ListColumnNeed(const QTreeWidget* AList, int AColumn) {
  const QHeaderView* head = AList->header();
  const int headerMargin = AList->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, head);
  int need = RoomyTextWidth(head, AList->headerItem()->text(AColumn)) + 2 * headerMargin;
  if (CutsColumn(AList, AColumn)) return need;
  const int cellMargin =
      2 * (AList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, AList) + 1);
  // The list's icon size is invalid until one is set; the style's small icon size then takes its
  // place.
  const int icon = AList->iconSize().isValid()
                       ? AList->iconSize().width()
                       : AList->style()->pixelMetric(QStyle::PM_SmallIconSize);
  for (int i = 0; i < AList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = AList->topLevelItem(i);
    // A blank cell shows no text to keep room for (a picture alone, as its
    // column gives it).
    if (row->text(AColumn).trimmed().isEmpty()) continue;
    int width = QFontMetrics(OnePointLarger(row->font(AColumn), AList))
                    .horizontalAdvance(row->text(AColumn)) +
                cellMargin;
    if (!row->icon(AColumn).isNull()) width += icon + cellMargin;
    need = std::max(need, width);
  }
  return need;
}

// Widens the columns that are too narrow and takes the sum from the first cut column. A column of
// 80 px that needs 108 takes 28, so a giver of 200 shrinks to 172. With a minimum of 180 it stops
// there and the columns together grow by 8. Columns with room to spare keep their widths.
void FitListColumns(QTreeWidget* AList, int AFirstColumnMinimum) {
  int taken = 0;
  int giver = -1;
  for (int column = 0; column < AList->columnCount(); ++column) {
    if (CutsColumn(AList, column)) {
      if (giver < 0) giver = column;
      continue;
    }
    if (AList->isColumnHidden(column)) continue;
    const int need = ListColumnNeed(AList, column);
    if (AList->columnWidth(column) < need) {
      taken += need - AList->columnWidth(column);
      AList->setColumnWidth(column, need);
    }
  }
  if (taken > 0 && giver >= 0) {
    AList->setColumnWidth(giver, std::max({ListColumnNeed(AList, giver), AFirstColumnMinimum,
                                           AList->columnWidth(giver) - taken}));
  }
}

int TListView::ColumnNeed(int AColumn) const {
  return ListColumnNeed(this, AColumn);
}

void TListView::FitColumns() {
  FitListColumns(this, FirstColumnMinimum);
}

void TListView::mouseMoveEvent(QMouseEvent* event) {
  QTreeWidget::mouseMoveEvent(event);
  // Called after the base class, so the handler sees the list as the event left it.
  if (OnMouseMove) OnMouseMove(event->position().toPoint());
}

void TListView::mousePressEvent(QMouseEvent* event) {
  // Position and button are copied before the base class handles the press, which may change the
  // selection; the handler runs after that.
  const QPoint at = event->position().toPoint();
  const Qt::MouseButton button = event->button();
  QTreeWidget::mousePressEvent(event);
  if (OnMouseDown) OnMouseDown(at, button);
}

TListWindowSizer::TListWindowSizer(QWidget* form, TListView* list, int APlusHeight)
    : QObject(form), form_(form), list_(list), plusHeight_(APlusHeight) {
  form_->installEventFilter(this);
}

// Counts the first column at its minimum, since it is the one that shrinks with the window, and
// the others at their present widths. A minimum of 100, columns of 80 and 60 and a list at x = 8
// give 100 + 140 + 16 + 32 = 288.
QSize TListWindowSizer::Least() const {
  int width = list_->FirstColumnMinimum;
  for (int i = 1; i < list_->columnCount(); ++i) width += list_->columnWidth(i);
  // The least size the program's rule accepts.
  width += 2 * list_->x() + 32;
  return {width, plusHeight_ + list_->y()};
}

void TListWindowSizer::Apply() {
  if (frozen_) return;
  // A window made wider to its least size keeps its first column: the
  // columns already fill what it gains.
  lastWidth_ = -1;
  HoldWindowSize(form_, false, Least());
  // Recorded here as well, because no resize event comes when the size was already large enough,
  // and a leftover -1 would make the next real resize pass the first column by.
  lastWidth_ = form_->width();
}

void TListWindowSizer::Fit() {
  // Comes first, because Least() adds up the widths this sets.
  list_->FitColumns();
  Apply();
}

void TListWindowSizer::Freeze(bool AFrozen) {
  if (AFrozen) HoldWindowSize(form_, true);
  // Set before Apply: a frozen window stops there and keeps its held size, while a released one
  // gets its least size again.
  frozen_ = AFrozen;
  Apply();
}

// Passes a change of the form's width on to column 0. From 600 to 650 a column of 200 becomes 250;
// from 600 to 450 it would become 50, so a minimum of 100 holds it there.
bool TListWindowSizer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && event->type() == QEvent::Resize) {
    const int width = static_cast<QResizeEvent*>(event)->size().width();
    if (lastWidth_ >= 0 && width != lastWidth_ && list_->columnCount() > 0) {
      list_->setColumnWidth(
          0, std::max(list_->FirstColumnMinimum, list_->columnWidth(0) + width - lastWidth_));
      for (QTreeWidget* other : others_) {
        // These lists have no minimum of their own here, so 1 px is the floor that keeps the width
        // positive.
        other->setColumnWidth(0, std::max(1, other->columnWidth(0) + width - lastWidth_));
      }
    }
    // Also runs when nothing was adjusted, so that the next resize is measured from the present
    // width.
    lastWidth_ = width;
  }
  return QObject::eventFilter(watched, event);
}

// Uses the style's standard icons, so they follow the application's look. Some values share an
// icon, so the icon alone does not tell them apart, for instance Delete and Deleted.
QIcon Picture(TPicture APicture) {
  QStyle* style = QApplication::style();
  switch (APicture) {
    case TPicture::Delete:
    case TPicture::Deleted:
      return style->standardIcon(QStyle::SP_TrashIcon);
    case TPicture::Restore:
      return style->standardIcon(QStyle::SP_DialogResetButton);
    case TPicture::Folder:
      return style->standardIcon(QStyle::SP_DirIcon);
    case TPicture::File:
      return style->standardIcon(QStyle::SP_FileIcon);
    case TPicture::SortUp:
    case TPicture::Upload:
      return style->standardIcon(QStyle::SP_ArrowUp);
    case TPicture::SortDown:
    case TPicture::Download:
      return style->standardIcon(QStyle::SP_ArrowDown);
    case TPicture::Working:
      return style->standardIcon(QStyle::SP_BrowserReload);
    case TPicture::Waiting:
      return style->standardIcon(QStyle::SP_MediaPause);
    case TPicture::Error:
      return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case TPicture::Added:
      return style->standardIcon(QStyle::SP_FileDialogNewFolder);
    case TPicture::Renamed:
      return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case TPicture::Moved:
      return style->standardIcon(QStyle::SP_ArrowForward);
    case TPicture::Transferred:
      return style->standardIcon(QStyle::SP_DialogSaveButton);
  }
  // Reached for a value without a case, which gives an empty icon.
  return {};
}

void SetHighlighted(QToolBar* ABar, QAction* AAction, bool AValue) {
  QWidget* button = ABar->widgetForAction(AAction);
  // The bar has no widget for an action that was not added to it.
  if (!button) return;
  button->setProperty("highlighted", AValue);
  // Starts from the button's present font, so the weight changes and the size and family stay.
  QFont font = button->font();
  font.setBold(AValue);
  button->setFont(font);
}

}  // namespace vexil
