/*
 * Connects the program's window logic to Qt widgets. The small adapter classes turn moves, sizes
 * and tree nodes into calls on one widget; the caption functions measure text with the widget's
 * font, let TMyProc decide what fits, and put the result back on the widget. Screen areas leave
 * here as TRect with right and bottom just past the last pixel, unlike QRect.
 * InstallQtScreenGeometry supplies a geometry source, and PrimaryWorkArea asks ScreenGeometry
 * before it turns to Qt's screen. The placeholder functions come in pairs: leaving a field may put
 * its default text in, entering it takes that text out.
 */
#include "windows/QtWindowHelpers.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QTreeWidget>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "app/forms/QtText.h"

namespace vexil {
namespace {

TRect ToRect(const QRect& r) {
  // QRect::right() is the last pixel inside: a screen 1920 wide at 0 has right() 1919, and this
  // gives 1920.
  return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// These overloads let EnterField and LeaveField serve both kinds of edit.
std::string TextOf(const QLineEdit* edit) {
  return edit->text().toStdString();
}
std::string TextOf(const QPlainTextEdit* edit) {
  return edit->toPlainText().toStdString();
}
void SetTextOf(QLineEdit* edit, const QString& text) {
  edit->setText(text);
}
void SetTextOf(QPlainTextEdit* edit, const QString& text) {
  edit->setPlainText(text);
}

}  // namespace

bool TQtSlideForm::Visible() const {
  return form_->isVisible();
}
void TQtSlideForm::Show() {
  form_->show();
}
void TQtSlideForm::BringToFront(bool ASetFocus) {
  form_->raise();
  if (ASetFocus) form_->activateWindow();
}
// For a window, x() and y() include the frame, while width() and height() leave it out.
int TQtSlideForm::Left() const {
  return form_->x();
}
int TQtSlideForm::Top() const {
  return form_->y();
}
int TQtSlideForm::Width() const {
  return form_->width();
}
int TQtSlideForm::Height() const {
  return form_->height();
}
void TQtSlideForm::SetLeft(int left) {
  form_->move(left, form_->y());
}
void TQtSlideForm::SetTop(int top) {
  form_->move(form_->x(), top);
}
void TQtSlideForm::SetHeight(int height) {
  form_->resize(form_->width(), height);
}
void TQtSlideForm::Repaint() {
  form_->repaint();
}
// The form is freed when control is back in the event loop, so a handler still running on it can
// finish.
void TQtSlideForm::Release() {
  form_->deleteLater();
}

int TQtSlideControl::Left() const {
  return control_->x();
}
int TQtSlideControl::Width() const {
  return control_->width();
}
void TQtSlideControl::SetLeft(int left) {
  control_->move(left, control_->y());
}
void TQtSlideControl::Repaint() {
  control_->repaint();
}

int TQtPlacedForm::Width() const {
  return form_->width();
}
int TQtPlacedForm::Height() const {
  return form_->height();
}
void TQtPlacedForm::MoveTo(int left, int top) {
  form_->move(left, top);
}

TQtAccountTree::TQtAccountTree(QTreeWidget* tree, std::vector<QIcon> images)
    : tree_(tree), images_(std::move(images)) {}

int TQtAccountTree::Count() const {
  return static_cast<int>(items_.size());
}
// at() throws for an index out of range; a negative one becomes a huge number and throws too.
const TAccountFolder& TQtAccountTree::Data(int index) const {
  return folders_.at(static_cast<std::size_t>(index));
}
void TQtAccountTree::BeginUpdate() {
  tree_->setUpdatesEnabled(false);
}
void TQtAccountTree::EndUpdate() {
  tree_->setUpdatesEnabled(true);
}
// The tree deletes its items here, so the pointers in items_ have to go with them; folders_
// follows to keep both lists in step.
void TQtAccountTree::Clear() {
  tree_->clear();
  items_.clear();
  folders_.clear();
}

// A node's index is its place in items_ and folders_, which grow together: the first node gets 0,
// the next 1. A negative parent makes a top-level node. Sorting the tree later moves the items on
// screen but not these indexes.
int TQtAccountTree::AddNode(int parent, const std::string& text, int image, int selectedImage,
                            const TAccountFolder& data) {
  auto* item = parent < 0 ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(Item(parent));
  item->setText(0, Q(text));
  item->setData(0, kImageRole, image);
  item->setData(0, kSelectedImageRole, selectedImage);
  // A number without a picture leaves the node without an icon; the roles keep the number all the
  // same.
  if (image >= 0 && static_cast<std::size_t>(image) < images_.size()) {
    item->setIcon(0, images_[static_cast<std::size_t>(image)]);
  }
  items_.push_back(item);
  folders_.push_back(data);
  return Count() - 1;
}

// To be called once the nodes are in: the expanded node is the first after sorting, not the first
// added.
void TQtAccountTree::SortAndExpandFirst() {
  tree_->sortItems(0, Qt::AscendingOrder);
  if (QTreeWidgetItem* first = tree_->topLevelItem(0)) first->setExpanded(true);
}

TTextMeasure QtTextMeasure(const QFont& font) {
  // The function keeps its own metrics, so it stays usable after the font is gone.
  return [metrics = QFontMetrics(font)](const std::string& text) {
    return metrics.horizontalAdvance(Q(text));
  };
}

TRect PrimaryWorkArea() {
  if (const auto geometry = ScreenGeometry()) return geometry->workArea;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect area = screen->availableGeometry();
  return {area.left(), area.top(), area.right() + 1, area.bottom() + 1};
}

void CentreOnPrimaryScreen(QWidget* form) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // With an area of 1920 by 1040 at 0, 0 and a form of 400 by 300 the centres are 959, 519 and
  // 199, 149, so the form goes to 760, 370.
  form->move(area.center() - form->rect().center());
}

void HoldWindowSize(QWidget* form, bool AHold, QSize least) {
  constexpr Qt::WindowFlags kButtons =
      Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
  // Whether the hold took the window's maximize button away: only such a
  // button comes back when it ends, so a window whose border offers none
  // (a tool window, a single border) never gains one.
  constexpr const char* kTookMaximize = "holdTookMaximize";
  Qt::WindowFlags flags = form->windowFlags();
  // A window that names no button gets them all: name them to take one away.
  if (!(flags & kButtons)) flags |= kButtons | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  if (AHold) {
    // A second hold finds the button already gone and leaves the note as it was, so the release
    // still brings it back.
    if (flags & Qt::WindowMaximizeButtonHint) form->setProperty(kTookMaximize, true);
    flags.setFlag(Qt::WindowMaximizeButtonHint, false);
    form->setFixedSize(form->size());
  } else {
    if (form->property(kTookMaximize).toBool()) flags |= Qt::WindowMaximizeButtonHint;
    // An invalid QVariant removes the property, so the next hold starts afresh.
    form->setProperty(kTookMaximize, QVariant());
    form->setMinimumSize(least);
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  if (flags == form->windowFlags()) return;
  if (QWindow* window = form->windowHandle()) {
    // setWindowFlags would hide a shown window and make it anew.
    form->overrideWindowFlags(flags);
    // overrideWindowFlags changes only the widget's record; the native window has to be told
    // separately.
    window->setFlags(flags);
  } else {
    form->setWindowFlags(flags);
  }
}

void InstallQtScreenGeometry(const QSystemTrayIcon* trayIcon) {
  // The source asks Qt anew each time it is called. It holds the bare trayIcon pointer, so the
  // icon must outlive the source's use; a hidden icon or one without a valid place leaves the
  // trayIcon field empty.
  SetScreenGeometrySource([trayIcon]() -> std::optional<TScreenGeometry> {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    TScreenGeometry geometry{ToRect(screen->geometry()), ToRect(screen->availableGeometry()), {}};
    if (trayIcon && trayIcon->isVisible() && trayIcon->geometry().isValid()) {
      geometry.trayIcon = ToRect(trayIcon->geometry());
    }
    return geometry;
  });
}

void SetLongCaption(const std::string& Caption, QLabel* myLabel, int maxRight) {
  if (!myLabel) return;
  const auto fitted = TMyProc::FitLabelCaption(myLabel->text().toStdString(), Caption, myLabel->x(),
                                               maxRight, QtTextMeasure(myLabel->font()));
  myLabel->setText(Q(fitted.caption));
  myLabel->adjustSize();
  myLabel->setToolTip(fitted.showHint ? Q(Caption) : QString());
}

void SetLongCaption(const std::string& Caption, QPushButton* myButton, int maxRight) {
  if (!myButton) return;
  // With maxRight 300 and the button at 40, 260 pixels are offered to the text.
  const std::string shown =
      TMyProc::CutLongText(Caption, QtTextMeasure(myButton->font()), maxRight - myButton->x(), 150);
  myButton->setText(Q(shown));
  myButton->setToolTip(shown != Caption ? Q(Caption) : QString());
}

void SetLongCaption(const std::string& Caption, QToolButton* myButton, int ImgRight) {
  // An unchanged caption keeps the layout worked out for it.
  if (!myButton || myButton->text() == Q(Caption)) return;
  myButton->setText(Q(Caption));
  const auto layout = TMyProc::ButtonCaptionLayout(QtTextMeasure(myButton->font())(Caption),
                                                   myButton->width(), ImgRight);
  myButton->setProperty("captionIndent", layout.indent);
  myButton->setStyleSheet(
      layout.leftAligned
          ? QString("QToolButton { text-align: left; padding-left: %1px; }").arg(layout.indent)
          : QString());
}

bool CanResizeFormByListView(const QTreeWidget* ListView, int NewWidth, int NewHeight,
                             int PlusHeight) {
  if (!ListView) return false;
  const QHeaderView* header = ListView->header();
  std::vector<int> widths;
  for (int i = 0; i < ListView->columnCount(); ++i) widths.push_back(ListView->columnWidth(i));
  return TMyProc::CanResizeFormByListView(widths, header->minimumSectionSize(), ListView->x(),
                                          ListView->y(), NewWidth, NewHeight, PlusHeight);
}

namespace {

// The look of a field showing its placeholder (grey italics) or text.
void SetPlaceholderLook(QWidget* AEdit, bool APlaceholder) {
  QPalette palette = AEdit->palette();
  palette.setColor(QPalette::Text, APlaceholder ? palette.color(QPalette::Disabled, QPalette::Text)
                                                : QColor(Qt::black));
  AEdit->setPalette(palette);
  QFont font = AEdit->font();
  font.setItalic(APlaceholder);
  AEdit->setFont(font);
}

template <class Edit>
void EnterField(Edit* AEdit, const std::string& ACompareText) {
  // No flag marks a placeholder: the text is compared, so ACompareText must be the wording
  // LeaveField put in.
  if (!AEdit || !TMyProc::ShowsPlaceholder(TextOf(AEdit), ACompareText)) return;
  AEdit->clear();
  SetPlaceholderLook(AEdit, false);
}

template <class Edit>
void LeaveField(Edit* AEdit, const std::string& ADefaultText) {
  if (!AEdit || !TMyProc::NeedsPlaceholder(TextOf(AEdit))) return;
  SetTextOf(AEdit, Q(ADefaultText));
  SetPlaceholderLook(AEdit, true);
  AEdit->repaint();
}

}  // namespace

void TextFieldEnter(QLineEdit* AEdit, const std::string& ACompareText) {
  EnterField(AEdit, ACompareText);
}

void TextFieldLeave(QLineEdit* AEdit, const std::string& ADefaultText) {
  LeaveField(AEdit, ADefaultText);
}

void TextFieldEnter(QPlainTextEdit* AEdit, const std::string& ACompareText) {
  EnterField(AEdit, ACompareText);
}

void TextFieldLeave(QPlainTextEdit* AEdit, const std::string& ADefaultText) {
  LeaveField(AEdit, ADefaultText);
}

void CopyListItems(QListWidget* ListView, bool CopyAll) {
  if (!ListView) return;
  std::vector<std::string> captions;
  for (int i = 0; i < ListView->count(); ++i) {
    const QListWidgetItem* item = ListView->item(i);
    if (CopyAll || item->isSelected()) captions.push_back(item->text().toStdString());
  }
  // With nothing selected the clipboard keeps what it held.
  if (captions.empty()) return;
  QGuiApplication::clipboard()->setText(Q(TMyProc::ListItemsText(captions)));
}

}  // namespace vexil
