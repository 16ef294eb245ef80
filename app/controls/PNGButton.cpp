/*
 * Paints a button from up to four pictures, a caption and a border, and turns window events into
 * callbacks. Pointer, press and enabled events set the shared state FStatBtn and ask for a
 * repaint; paintEvent then picks picture, caption place and caption colour from that state and the
 * stored properties. A left release inside the button runs Click before MouseUp, and TsPNGButton's
 * Click also hands its modal result to the window.
 */
#include "app/controls/PNGButton.h"

#include <QDialog>
#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "app/forms/QtFonts.h"
#include "app/forms/SyncForm.h"

namespace vexil {
namespace {

constexpr int kDefaultWidth = 75;
constexpr int kDefaultHeight = 25;

// The window the button sits on takes its modal result; a result other
// than 0 ends a dialog or a window shown modally.
void GiveModalResult(QWidget* form, int result) {
  if (auto* dialog = dynamic_cast<QDialog*>(form)) {
    dialog->setResult(result);
    // done() closes the dialog, so a button with result 0 leaves it open. A window of neither kind
    // is left alone.
    if (result != 0) dialog->done(result);
  } else if (auto* syncForm = dynamic_cast<TSyncForm*>(form)) {
    syncForm->SetModalResult(result);
  }
}

}  // namespace

// The widget's font is copied once; a later change of the widget's own font does not reach the
// caption, which is drawn and measured with FFont.
TsCustomPNGButton::TsCustomPNGButton(QWidget* parent) : QWidget(parent), FFont(font()) {
  resize(kDefaultWidth, kDefaultHeight);
}

TsCustomPNGButton::~TsCustomPNGButton() = default;

void TsCustomPNGButton::SetCaption(const QString& Value) {
  // The caption is painted, so a screen reader would find no text of the
  // button's own: the caption names it there, shown or not.
  setAccessibleName(Value);
  Store(FCaption, Value);
}

void TsCustomPNGButton::SetShowCaption(bool Value) {
  Store(FShowCaption, Value);
}

void TsCustomPNGButton::SetAlignment(TAlignment Value) {
  Store(FAlignment, Value);
}

void TsCustomPNGButton::SetFont(const QFont& Value) {
  Store(FFont, Value);
}

void TsCustomPNGButton::SetFontColor(const QColor& Value) {
  Store(FFontColor, Value);
}

// A QFont carries no colour, so the program font is stored in two parts.
void TsCustomPNGButton::SetProgramFont(const TFont& Value) {
  SetFont(ToQFont(Value));
  SetFontColor(ToQColor(Value.Color));
}

void TsCustomPNGButton::SetColorTextDisabed(const QColor& Value) {
  Store(FColorTextDisabed, Value);
}

void TsCustomPNGButton::SetColorTextCustom(const QColor& Value) {
  Store(FColorTextCustom, Value);
}

void TsCustomPNGButton::SetColorTextUseCustom(bool Value) {
  Store(FColorTextUseCustom, Value);
}

void TsCustomPNGButton::SetIndentNormX(int Value) {
  Store(FIndentNormX, Value);
}

void TsCustomPNGButton::SetIndentNormY(int Value) {
  Store(FIndentNormY, Value);
}

void TsCustomPNGButton::SetIndentsNormInUse(bool Value) {
  Store(FIndentsNormInUse, Value);
}

void TsCustomPNGButton::SetIndentDownX(int Value) {
  Store(FIndentDownX, Value);
}

void TsCustomPNGButton::SetIndentDownY(int Value) {
  Store(FIndentDownY, Value);
}

void TsCustomPNGButton::SetBorderColor(const QColor& Value) {
  Store(FBorderColor, Value);
}

void TsCustomPNGButton::SetBolderWidth(int Value) {
  // The width is corrected before it is stored, so DrawBorder works with the corrected value.
  Store(FBolderWidth, ValidBorderWidth(Value));
}

void TsCustomPNGButton::SetBorderExists(bool Value) {
  Store(FBorderExists, Value);
}

void TsCustomPNGButton::SetPngImgUp(const QImage& Value) {
  SetPicture(FPngImgUp, Value);
}

void TsCustomPNGButton::SetPngImgHot(const QImage& Value) {
  SetPicture(FPngImgHot, Value);
}

void TsCustomPNGButton::SetPngImgDown(const QImage& Value) {
  SetPicture(FPngImgDown, Value);
}

void TsCustomPNGButton::SetPngImgDisable(const QImage& Value) {
  SetPicture(FPngImgDisable, Value);
}

// Shared by the four picture setters. A null image empties the slot, and ChosenPicture then
// reports that picture as absent.
void TsCustomPNGButton::SetPicture(QImage& Slot, const QImage& Value) {
  Slot = Value;
  if (!Value.isNull() && FAutoSizeButton) setFixedSize(size());
  update();
}

void TsCustomPNGButton::SetDown(bool Value) {
  FDown = Value;
  if (!Value) FStatBtn = bsNormal;
  // repaint() shows the change before this returns, while update() would wait for the event loop.
  repaint();
}

void TsCustomPNGButton::SetStretchImagesToButton(bool Value) {
  if (FStretchImagesToButton == Value) return;
  FStretchImagesToButton = Value;
  // Stretching and automatic size exclude each other: switching one on switches the other off,
  // though both may be off. ApplySizeRule then lifts a size fixed earlier.
  if (Value) FAutoSizeButton = false;
  ApplySizeRule();
  update();
}

void TsCustomPNGButton::SetAutoSizeButton(bool Value) {
  if (FAutoSizeButton == Value) return;
  FAutoSizeButton = Value;
  if (Value) FStretchImagesToButton = false;
  ApplySizeRule();
  update();
}

// With automatic size the first picture present, in the order up, hot, down, disabled, fixes the
// size: with no up picture and a hot one of 80 by 24 the button becomes 80 by 24. With no picture
// at all the limits stay as they are.
void TsCustomPNGButton::ApplySizeRule() {
  if (!FAutoSizeButton) {
    // These are Qt's default limits; they undo setFixedSize and let a layout size the button
    // again.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return;
  }
  for (const QImage* picture : {&FPngImgUp, &FPngImgHot, &FPngImgDown, &FPngImgDisable}) {
    if (!picture->isNull()) {
      setFixedSize(picture->size());
      return;
    }
  }
}

// Gives the hot look from code: unlike MouseEntered it does not look at isEnabled and does not
// raise OnMouseEnter.
void TsCustomPNGButton::SendMouseEnter() {
  FStatBtn = bsHot;
  update();
}

void TsCustomPNGButton::SendMouseLeave() {
  FStatBtn = bsNormal;
  update();
}

void TsCustomPNGButton::Click() {
  if (OnClick) OnClick();
}

// A disabled button keeps its state here but still reports the pointer through OnMouseEnter;
// MouseLeft works the same way.
void TsCustomPNGButton::MouseEntered() {
  if (isEnabled()) {
    FStatBtn = bsHot;
    update();
  }
  if (OnMouseEnter) OnMouseEnter();
}

void TsCustomPNGButton::MouseLeft() {
  if (isEnabled()) {
    FStatBtn = bsNormal;
    update();
  }
  if (OnMouseLeave) OnMouseLeave();
}

void TsCustomPNGButton::MouseDown(Qt::MouseButton Button, const QPoint& At) {
  if (!isEnabled()) return;
  // Only the left button changes the look; the others still reach OnMouseDown.
  if (Button == Qt::LeftButton) {
    FStatBtn = bsPressed;
    update();
  }
  if (OnMouseDown) OnMouseDown(Button, At);
}

void TsCustomPNGButton::MouseUp(Qt::MouseButton Button, const QPoint& At) {
  // OnClick has run by now and may have disabled the button. Returning here keeps the state that
  // EnabledChanged set then.
  if (!isEnabled()) return;
  if (Button == Qt::LeftButton) {
    FStatBtn = IsOverControl(At.x(), At.y(), width(), height()) ? bsHot : bsNormal;
    update();
  }
  if (OnMouseUp) OnMouseUp(Button, At);
}

void TsCustomPNGButton::EnabledChanged() {
  // Enabling gives the normal look even with the pointer over the button; the hot look comes with
  // a later pointer event.
  FStatBtn = isEnabled() ? bsNormal : bsDisabled;
  update();
}

void TsCustomPNGButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  MouseEntered();
}

void TsCustomPNGButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  MouseLeft();
}

// QWidget's own handler is not called, as it would ignore the event and pass the press on to the
// parent.
void TsCustomPNGButton::mousePressEvent(QMouseEvent* event) {
  MouseDown(event->button(), event->position().toPoint());
}

// Qt sends the release to the widget that took the press, even with the pointer elsewhere, so the
// place must be checked. On a button of 75 by 25 a release at (74, 24) clicks and one at (75, 10)
// does not.
void TsCustomPNGButton::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // The click comes before the release's own handling, as the platform
  // raises it.
  if (event->button() == Qt::LeftButton && rect().contains(at)) Click();
  MouseUp(event->button(), at);
}

void TsCustomPNGButton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Qt also sends this change when a parent is enabled or disabled, so the state follows the
  // parent too.
  if (event->type() == QEvent::EnabledChange) EnabledChanged();
}

QSize TsCustomPNGButton::TextSize(const QString& Text) const {
  const QFontMetrics metrics(FFont);
  return {metrics.horizontalAdvance(Text), metrics.height()};
}

void TsCustomPNGButton::DrawCaption(QPainter& Painter, const QPoint& At,
                                    const QColor& Color) const {
  Painter.setFont(FFont);
  Painter.setPen(Color);
  // drawText wants the baseline while At is the text's top left corner: with At.y() 5 and an
  // ascent of 12 the baseline lies at 17.
  Painter.drawText(At.x(), At.y() + QFontMetrics(FFont).ascent(), FCaption);
}

// The pointer leads into this object's own members, so nobody frees it; null means that no picture
// is painted.
const QImage* TsCustomPNGButton::ChosenPicture() const {
  const TButtonPictures has{!FPngImgUp.isNull(), !FPngImgHot.isNull(), !FPngImgDown.isNull(),
                            !FPngImgDisable.isNull()};
  switch (ChooseButtonPicture(isEnabled(), FDown, FStatBtn, has)) {
    case TButtonPicture::bpUp:
      return &FPngImgUp;
    case TButtonPicture::bpHot:
      return &FPngImgHot;
    case TButtonPicture::bpDown:
      return &FPngImgDown;
    case TButtonPicture::bpDisable:
      return &FPngImgDisable;
    default:
      return nullptr;
  }
}

void TsCustomPNGButton::DrawPicture(QPainter& Painter, const QImage& Picture) const {
  switch (ButtonPictureDraw(FAutoSizeButton, Picture.size() == size(), FStretchImagesToButton)) {
    case TPictureDraw::pdFill:
      Painter.drawImage(rect(), Picture);
      break;
    case TPictureDraw::pdStretch:
      // A plain copy of the pixels: no blending with what lies below.
      Painter.setCompositionMode(QPainter::CompositionMode_Source);
      Painter.drawImage(rect(), Picture);
      // Caption and border are drawn later with the same painter and need normal blending again.
      Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
    case TPictureDraw::pdOwnSize:
      // A picture larger than the button is cut off at the widget's edge, a smaller one leaves the
      // rest unpainted.
      Painter.drawImage(QPoint(0, 0), Picture);
      break;
  }
}

void TsCustomPNGButton::DrawBorder(QPainter& Painter) const {
  const TControlRect line = ButtonBorderRect(width(), height(), FBolderWidth);
  const int w = FBolderWidth;
  // The pen runs centred on the rectangle's edges; the right and bottom
  // edges lie one pixel inside its right and bottom coordinates.
  const int left = PenFirstPixel(line.left, w), top = PenFirstPixel(line.top, w);
  const int right = PenFirstPixel(line.right - 1, w), bottom = PenFirstPixel(line.bottom - 1, w);
  // Both sizes include the far line's full width: with w 2, left 0 and right 73 the outer width is
  // 73 + 2 - 0 = 75.
  const int outerWidth = right + w - left, outerHeight = bottom + w - top;
  Painter.fillRect(left, top, outerWidth, w, FBorderColor);
  Painter.fillRect(left, bottom, outerWidth, w, FBorderColor);
  Painter.fillRect(left, top, w, outerHeight, FBorderColor);
  Painter.fillRect(right, top, w, outerHeight, FBorderColor);
}

void TsCustomPNGButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // The order of painting is the stacking order: picture, then caption, then border on top.
  if (const QImage* picture = ChosenPicture()) DrawPicture(painter, *picture);
  if (FShowCaption && !FCaption.isEmpty()) {
    const QSize text = TextSize(FCaption);
    TCaptionLayout layout;
    layout.alignment = FAlignment;
    layout.width = width();
    layout.height = height();
    layout.textWidth = text.width();
    layout.textHeight = text.height();
    layout.indentsNormInUse = FIndentsNormInUse;
    layout.indentNormX = FIndentNormX;
    layout.indentNormY = FIndentNormY;
    layout.indentDownX = FIndentDownX;
    layout.indentDownY = FIndentDownY;
    layout.statBtn = FStatBtn;
    const TControlPoint at = ButtonCaptionOrigin(layout);
    // The font colour stands unless the state or the custom setting selects another, so ccFont has
    // nothing to do below.
    QColor color = FFontColor;
    switch (ButtonCaptionColor(FStatBtn, FColorTextUseCustom)) {
      case TCaptionColor::ccDisabled:
        color = FColorTextDisabed;
        break;
      case TCaptionColor::ccCustom:
        color = FColorTextCustom;
        break;
      case TCaptionColor::ccFont:
        break;
    }
    DrawCaption(painter, QPoint(at.x, at.y), color);
  }
  if (FBorderExists) DrawBorder(painter);
}

void TsPNGButton::Click() {
  // The result is given before OnClick runs, so with a result other than 0 the handler finds a
  // dialog already closed. A button that is its own window has no form to tell.
  if (QWidget* form = window(); form != this) GiveModalResult(form, FModalResult);
  TsCustomPNGButton::Click();
}

}  // namespace vexil
