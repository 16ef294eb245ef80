#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/controls/PNGButtonRules.h"

namespace vexil {

class TFont;

// A button drawn entirely from pictures (each a 32-bit image with alpha):
// up, hot, down and disabled, with an optional caption over the picture, an
// optional border, a Down latch and (TsPNGButton) a modal result. Its look
// follows the visual state StatBtn: normal, hot while the pointer is over
// it, pressed while the left button is held on it, disabled. A click is a
// left press and release on the button. Main thread.
//
// Every setter stores its value and repaints only when it changed; a
// picture is copied. With AutoSizeButton the button takes the size of its
// first picture when AutoSizeButton or StretchImagesToButton changes, and
// assigning a picture fixes the button at its current size.
class TsCustomPNGButton : public QWidget {
 public:
  using TNotifyEvent = std::function<void()>;
  using TMouseEvent = std::function<void(Qt::MouseButton Button, const QPoint& At)>;

  explicit TsCustomPNGButton(QWidget* parent = nullptr);
  ~TsCustomPNGButton() override;

  const QString& Caption() const { return FCaption; }
  virtual void SetCaption(const QString& Value);
  bool ShowCaption() const { return FShowCaption; }
  virtual void SetShowCaption(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  virtual void SetAlignment(TAlignment Value);
  // The caption's font (the button's own, not its parent's) and colour.
  const QFont& Font() const { return FFont; }
  virtual void SetFont(const QFont& Value);
  const QColor& FontColor() const { return FFontColor; }
  virtual void SetFontColor(const QColor& Value);
  // A font of the program's font set, with its colour.
  void SetProgramFont(const TFont& Value);

  const QColor& ColorTextDisabed() const { return FColorTextDisabed; }
  void SetColorTextDisabed(const QColor& Value);
  const QColor& ColorTextCustom() const { return FColorTextCustom; }
  void SetColorTextCustom(const QColor& Value);
  bool ColorTextUseCustom() const { return FColorTextUseCustom; }
  void SetColorTextUseCustom(bool Value);
  int IndentNormX() const { return FIndentNormX; }
  void SetIndentNormX(int Value);
  int IndentNormY() const { return FIndentNormY; }
  void SetIndentNormY(int Value);
  bool IndentsNormInUse() const { return FIndentsNormInUse; }
  void SetIndentsNormInUse(bool Value);
  int IndentDownX() const { return FIndentDownX; }
  void SetIndentDownX(int Value);
  int IndentDownY() const { return FIndentDownY; }
  void SetIndentDownY(int Value);

  const QImage& PngImgUp() const { return FPngImgUp; }
  void SetPngImgUp(const QImage& Value);
  const QImage& PngImgHot() const { return FPngImgHot; }
  void SetPngImgHot(const QImage& Value);
  const QImage& PngImgDown() const { return FPngImgDown; }
  void SetPngImgDown(const QImage& Value);
  const QImage& PngImgDisable() const { return FPngImgDisable; }
  void SetPngImgDisable(const QImage& Value);

  bool Down() const { return FDown; }
  // Paints at once; False also returns the look to normal.
  void SetDown(bool Value);
  bool StretchImagesToButton() const { return FStretchImagesToButton; }
  void SetStretchImagesToButton(bool Value);
  bool AutoSizeButton() const { return FAutoSizeButton; }
  void SetAutoSizeButton(bool Value);
  const QColor& BorderColor() const { return FBorderColor; }
  void SetBorderColor(const QColor& Value);
  // A width of 0 or less is stored as 1.
  int BolderWidth() const { return FBolderWidth; }
  void SetBolderWidth(int Value);
  bool BorderExists() const { return FBorderExists; }
  void SetBorderExists(bool Value);

  int StatBtn() const { return FStatBtn; }
  // The hot or normal look without an event and whatever the enabled state
  // (a neighbouring label lights the button).
  void SendMouseEnter();
  void SendMouseLeave();

  // The click: OnClick.
  virtual void Click();

  TNotifyEvent OnClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

  // The state changes of the pointer and the buttons, also for presses that
  // a neighbouring control hands on (which raise no click).
  virtual void MouseEntered();
  virtual void MouseLeft();
  virtual void MouseDown(Qt::MouseButton Button, const QPoint& At);
  virtual void MouseUp(Qt::MouseButton Button, const QPoint& At);
  // The enabled state changed: the look follows it.
  virtual void EnabledChanged();

  void SetStatBtn(int Value) { FStatBtn = Value; }
  // The caption in the font: its width and height.
  QSize TextSize(const QString& Text) const;
  // Writes the caption with its top left corner at `At`.
  void DrawCaption(QPainter& Painter, const QPoint& At, const QColor& Color) const;

 private:
  void SetPicture(QImage& Slot, const QImage& Value);
  void ApplySizeRule();
  const QImage* ChosenPicture() const;
  void DrawPicture(QPainter& Painter, const QImage& Picture) const;
  void DrawBorder(QPainter& Painter) const;
  template <class T>
  void Store(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    update();
  }

  QString FCaption;
  bool FShowCaption = false;
  QColor FColorTextDisabed{0x80, 0x80, 0x80};
  QColor FColorTextCustom{0, 0, 0};
  bool FColorTextUseCustom = true;
  int FIndentNormX = 0, FIndentNormY = 0;
  bool FIndentsNormInUse = false;
  int FIndentDownX = 1, FIndentDownY = 1;
  TAlignment FAlignment = taCenter;
  QImage FPngImgDisable, FPngImgDown, FPngImgHot, FPngImgUp;
  bool FDown = false;
  bool FStretchImagesToButton = false;
  bool FAutoSizeButton = true;
  QColor FBorderColor{0, 0, 0};
  int FBolderWidth = 1;
  bool FBorderExists = false;
  int FStatBtn = bsNormal;
  QFont FFont;
  QColor FFontColor{0, 0, 0};
};

// The picture button of the program's windows. A click on a button that
// sits on a window first gives that window the button's ModalResult (a
// dialog or a modal window ends with a result other than 0).
class TsPNGButton : public TsCustomPNGButton {
 public:
  explicit TsPNGButton(QWidget* parent = nullptr) : TsCustomPNGButton(parent) {}

  int ModalResult() const { return FModalResult; }
  void SetModalResult(int Value) { FModalResult = Value; }

  void Click() override;

 private:
  int FModalResult = 0;
};

}  // namespace vexil
