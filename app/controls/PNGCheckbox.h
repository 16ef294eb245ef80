#pragma once

#include <QLabel>
#include <QPointer>

#include <functional>

#include "app/controls/PNGButton.h"

namespace vexil {

class TsPNGCheckbox;

// The label beside a picture check box: its left press and release go to
// the box as a press and release at (0, 0), so a click on it toggles the
// box; the pointer over it lights the box.
class TsPNGCheckLabel : public QLabel {
 public:
  TsPNGCheckLabel(TsPNGCheckbox& Box, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TsPNGCheckbox& FBox;
};

// A check box drawn from six pictures (unchecked and checked, each normal,
// hot and disabled; an empty hot or disabled picture falls back to the
// normal one). Its caption is shown by a label beside it (right or left
// alignment) or drawn over the picture (centre). A left release on the box
// after a press on it proposes the other state to OnChecked, which may
// change it, and the box takes the result; OnClick runs before that and
// still sees the old state. Assigning Checked fires nothing. The label
// lives on the box's parent and follows the box's place, visibility,
// enabled state, font and direction; it goes with the box. A box without a
// caption shows its object name once it has been painted. Main thread.
class TsPNGCheckbox : public TsCustomPNGButton {
 public:
  using TCheckEvent = std::function<void(TsPNGCheckbox* Sender, bool& Value)>;

  explicit TsPNGCheckbox(QWidget* parent = nullptr);
  ~TsPNGCheckbox() override;

  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  int IndentLabel() const { return FIndentLabel; }
  void SetIndentLabel(int Value);
  // The label takes the style's text colour; off, the font's colour.
  bool UseSkinColor() const { return FUseSkinColor; }
  void SetUseSkinColor(bool Value);

  const QImage& PngImgUnchecked() const { return FPngImgUnchecked; }
  void SetPngImgUnchecked(const QImage& Value) { SetPicture(FPngImgUnchecked, Value); }
  const QImage& PngImgUncheckedHot() const { return FPngImgUncheckedHot; }
  void SetPngImgUncheckedHot(const QImage& Value) { SetPicture(FPngImgUncheckedHot, Value); }
  const QImage& PngImgUncheckedDisabled() const { return FPngImgUncheckedDisabled; }
  void SetPngImgUncheckedDisabled(const QImage& Value) {
    SetPicture(FPngImgUncheckedDisabled, Value);
  }
  const QImage& PngImgChecked() const { return FPngImgChecked; }
  void SetPngImgChecked(const QImage& Value) { SetPicture(FPngImgChecked, Value); }
  const QImage& PngImgCheckedHot() const { return FPngImgCheckedHot; }
  void SetPngImgCheckedHot(const QImage& Value) { SetPicture(FPngImgCheckedHot, Value); }
  const QImage& PngImgCheckedDisabled() const { return FPngImgCheckedDisabled; }
  void SetPngImgCheckedDisabled(const QImage& Value) { SetPicture(FPngImgCheckedDisabled, Value); }

  void SetCaption(const QString& Value) override;
  void SetShowCaption(bool Value) override;
  void SetAlignment(TAlignment Value) override;
  void SetFont(const QFont& Value) override;
  void SetFontColor(const QColor& Value) override;
  void setVisible(bool visible) override;

  // The label beside the box (nil once its parent took it away).
  QLabel* Label() const { return FLabel; }

  TCheckEvent OnChecked;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void MouseDown(Qt::MouseButton Button, const QPoint& At) override;
  void MouseUp(Qt::MouseButton Button, const QPoint& At) override;

 private:
  friend class TsPNGCheckLabel;
  void SetPicture(QImage& Slot, const QImage& Value);
  const QImage& ChosenPicture() const;
  void ApplyLabelLook();
  void PlaceLabel();

  bool DefCaption = true;
  bool MDown = false;
  bool FChecked = false;
  int FIndentLabel = 3;
  bool FUseSkinColor = true;
  QImage FPngImgUnchecked, FPngImgUncheckedHot, FPngImgUncheckedDisabled;
  QImage FPngImgChecked, FPngImgCheckedHot, FPngImgCheckedDisabled;
  QPointer<TsPNGCheckLabel> FLabel;
};

}  // namespace vexil
