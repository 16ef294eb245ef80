/*
 * A check box painted from pictures, together with the separate label that carries its caption.
 * Mouse events on the label are handed to the box's MouseDown and MouseUp, where a left press and
 * release flip the checked state through OnChecked. Changes to the caption, font, place,
 * visibility or parent end in PlaceLabel, which measures the label again and moves, shows or hides
 * it. The label can vanish before the box, so code that uses it first checks FLabel.
 */
#include "app/controls/PNGCheckbox.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vexil {
namespace {

constexpr int kBoxSize = 32;

Qt::Alignment QtAlignmentOf(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify:
      return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

TsPNGCheckLabel::TsPNGCheckLabel(TsPNGCheckbox& Box, QWidget* parent) : QLabel(parent), FBox(Box) {}

void TsPNGCheckLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FBox.MouseDown(Qt::LeftButton, QPoint(0, 0));
}

void TsPNGCheckLabel::mouseReleaseEvent(QMouseEvent* event) {
  // The point is in the box's coordinates, and (0, 0) always passes the IsOverControl test in
  // MouseUp; the label's own coordinates would not fit that test.
  if (event->button() == Qt::LeftButton) FBox.MouseUp(Qt::LeftButton, QPoint(0, 0));
}

void TsPNGCheckLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  FBox.MouseEntered();
}

void TsPNGCheckLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  FBox.MouseLeft();
}

TsPNGCheckbox::TsPNGCheckbox(QWidget* parent) : TsCustomPNGButton(parent) {
  resize(kBoxSize, kBoxSize);
  SetIndentDownY(0);
  // The base setters are called directly because there is no label to place yet; the PlaceLabel
  // call at the end does it once.
  TsCustomPNGButton::SetShowCaption(true);
  TsCustomPNGButton::SetAlignment(taRightJustify);
  // The label is a sibling of the box, not its child, because it lies outside the box's rectangle,
  // where a child would be clipped.
  FLabel = new TsPNGCheckLabel(*this, parentWidget());
  FLabel->hide();
  FLabel->setFont(Font());
  ApplyLabelLook();
  PlaceLabel();
}

TsPNGCheckbox::~TsPNGCheckbox() {
  // The box's parent may already have deleted the label; the QPointer is then null and the delete
  // does nothing.
  delete FLabel.data();
}

void TsPNGCheckbox::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  update();
}

void TsPNGCheckbox::SetIndentLabel(int Value) {
  if (FIndentLabel == Value) return;
  FIndentLabel = Value;
  PlaceLabel();
}

void TsPNGCheckbox::SetUseSkinColor(bool Value) {
  if (FUseSkinColor == Value) return;
  FUseSkinColor = Value;
  ApplyLabelLook();
}

void TsPNGCheckbox::SetPicture(QImage& Slot, const QImage& Value) {
  Slot = Value;
  update();
}

void TsPNGCheckbox::SetCaption(const QString& Value) {
  TsCustomPNGButton::SetCaption(Value);
  // The text must be in the label before PlaceLabel, which sizes the label to it.
  if (FLabel) FLabel->setText(Value);
  PlaceLabel();
}

void TsPNGCheckbox::SetShowCaption(bool Value) {
  TsCustomPNGButton::SetShowCaption(Value);
  PlaceLabel();
}

void TsPNGCheckbox::SetAlignment(TAlignment Value) {
  TsCustomPNGButton::SetAlignment(Value);
  PlaceLabel();
}

void TsPNGCheckbox::SetFont(const QFont& Value) {
  TsCustomPNGButton::SetFont(Value);
  if (FLabel) FLabel->setFont(Value);
  PlaceLabel();
}

void TsPNGCheckbox::SetFontColor(const QColor& Value) {
  TsCustomPNGButton::SetFontColor(Value);
  ApplyLabelLook();
}

void TsPNGCheckbox::setVisible(bool visible) {
  TsCustomPNGButton::setVisible(visible);
  PlaceLabel();
}

void TsPNGCheckbox::ApplyLabelLook() {
  if (!FLabel) return;
  // Starting again from the parent's palette drops a font colour set earlier once FUseSkinColor is
  // turned back on.
  QPalette palette = FLabel->parentWidget() ? FLabel->parentWidget()->palette() : QPalette();
  if (!FUseSkinColor) palette.setColor(QPalette::WindowText, FontColor());
  FLabel->setPalette(palette);
}

void TsPNGCheckbox::PlaceLabel() {
  if (!FLabel) return;
  // A box created without a parent has a parentless label, which joins the box's parent here as
  // soon as there is one.
  if (!FLabel->parentWidget() && parentWidget()) {
    FLabel->setParent(parentWidget());
    ApplyLabelLook();
  }
  FLabel->adjustSize();
  const QRect box = geometry();
  // The right and bottom edges are left + width and top + height, since QRect::right() is one less
  // and would make the box a pixel too narrow. isHidden() rather than isVisible() lets a box in a
  // window not yet shown count as visible, so its label appears with the window.
  const TLabelPlace place = CheckLabelPlace(
      {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()}, Alignment(),
      !isHidden(), ShowCaption(), FIndentLabel, FLabel->width(), FLabel->height());
  FLabel->setAlignment(QtAlignmentOf(place.textAlignment));
  FLabel->move(place.left, place.top);
  // A label without a parent would be a window of its own.
  FLabel->setVisible(place.visible && FLabel->parentWidget() != nullptr);
}

void TsPNGCheckbox::moveEvent(QMoveEvent* event) {
  TsCustomPNGButton::moveEvent(event);
  PlaceLabel();
}

void TsPNGCheckbox::resizeEvent(QResizeEvent* event) {
  TsCustomPNGButton::resizeEvent(event);
  PlaceLabel();
}

void TsPNGCheckbox::changeEvent(QEvent* event) {
  TsCustomPNGButton::changeEvent(event);
  if (!FLabel) return;
  // Qt passes the enabled state and layout direction down to children only, so the sibling label
  // gets them by hand.
  switch (event->type()) {
    case QEvent::EnabledChange:
      FLabel->setEnabled(isEnabled());
      break;
    case QEvent::LayoutDirectionChange:
      FLabel->setLayoutDirection(layoutDirection());
      break;
    case QEvent::ParentChange:
      // setParent hides the label, so PlaceLabel has to follow to show it again.
      FLabel->setParent(parentWidget());
      ApplyLabelLook();
      PlaceLabel();
      break;
    default:
      break;
  }
}

void TsPNGCheckbox::MouseDown(Qt::MouseButton Button, const QPoint& At) {
  if (Button == Qt::LeftButton && isEnabled()) MDown = true;
  TsCustomPNGButton::MouseDown(Button, At);
}

void TsPNGCheckbox::MouseUp(Qt::MouseButton Button, const QPoint& At) {
  if (Button == Qt::LeftButton && isEnabled() && MDown) {
    // Cleared even when the release is off the box, so that a later release without a new press
    // changes nothing.
    MDown = false;
    if (IsOverControl(At.x(), At.y(), width(), height())) {
      bool proposed = !FChecked;
      // FChecked still holds the old state while the handler runs. If an unchecked box proposes
      // true and the handler sets it to false, SetChecked finds no change and returns.
      if (OnChecked) OnChecked(this, proposed);
      SetChecked(proposed);
    }
  }
  TsCustomPNGButton::MouseUp(Button, At);
}

const QImage& TsPNGCheckbox::ChosenPicture() const {
  const TCheckPictures has{!FPngImgUncheckedHot.isNull(), !FPngImgUncheckedDisabled.isNull(),
                           !FPngImgCheckedHot.isNull(), !FPngImgCheckedDisabled.isNull()};
  switch (ChooseCheckPicture(FChecked, isEnabled(), StatBtn(), has)) {
    case TCheckPicture::cpUncheckedHot:
      return FPngImgUncheckedHot;
    case TCheckPicture::cpUncheckedDisabled:
      return FPngImgUncheckedDisabled;
    case TCheckPicture::cpChecked:
      return FPngImgChecked;
    case TCheckPicture::cpCheckedHot:
      return FPngImgCheckedHot;
    case TCheckPicture::cpCheckedDisabled:
      return FPngImgCheckedDisabled;
    default:
      return FPngImgUnchecked;
  }
}

void TsPNGCheckbox::paintEvent(QPaintEvent* /*event*/) {
  // The object name is usually given after construction, so it is read at paint time. The flag is
  // used up only when a paint finds the caption empty: a caption set earlier and cleared later is
  // replaced by the name once, and after that an empty caption stays empty.
  if (DefCaption && Caption().isEmpty()) {
    DefCaption = false;
    SetCaption(objectName());
  }
  QPainter painter(this);
  const QImage& picture = ChosenPicture();
  if (!picture.isNull()) painter.drawImage(rect(), picture);
  // With the other alignments the label shows the caption, so drawing it here too would double it.
  if (!ShowCaption() || Caption().isEmpty() || Alignment() != taCenter) return;
  const QSize text = TextSize(Caption());
  const TControlPoint at =
      CheckCaptionOrigin(picture.width(), picture.height(), text.width(), text.height(),
                         IndentsNormInUse(), IndentNormY(), IndentDownY(), StatBtn());
  DrawCaption(painter, QPoint(at.x, at.y),
              StatBtn() == bsDisabled ? ColorTextDisabed() : FontColor());
}

}  // namespace vexil
