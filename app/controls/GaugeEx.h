#pragma once

#include <QProgressBar>
#include <QString>

namespace vexil {

// A gauge that writes one or two texts over its bar (the preferences
// window's space bar: the used share and the account size), each with an
// outline in the inverse of the font colour (the palette's window text) at
// the four diagonal offsets. One text is centred over the whole bar; two are
// centred each in its half. The gauge's own percentage text is off, as is
// its animation; nothing is written while animated or with ShowTextAdv off.
// Qt's backing store buffers the painting (the off-screen copy of the
// original). Main thread.
class TsGaugeEx : public QProgressBar {
 public:
  explicit TsGaugeEx(QWidget* parent = nullptr);

  bool Animated() const { return FAnimated; }
  void SetAnimated(bool Value);
  bool ShowTextAdv() const { return FShowTextAdv; }
  // Stays False while animated.
  void SetShowTextAdv(bool Value);
  bool ShowTextAdvShadow() const { return FShowTextAdvShadow; }
  void SetShowTextAdvShadow(bool Value);
  const QString& TextAdvLeft() const { return FTextAdvLeft; }
  void SetTextAdvLeft(const QString& Value);
  const QString& TextAdvRight() const { return FTextAdvRight; }
  void SetTextAdvRight(const QString& Value);

  // The outline's colour: 255 minus each of red, green and blue.
  static QColor OutlineColor(const QColor& FontColor);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void WriteText(QPainter& Painter, const QRect& R, const QString& Text) const;

  bool FAnimated = false;
  bool FShowTextAdv = true;
  bool FShowTextAdvShadow = true;
  QString FTextAdvLeft, FTextAdvRight;
};

}  // namespace vexil
