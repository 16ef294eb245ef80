#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;

namespace vexil {

// A balloon that points at a control and says what is wrong with it (the
// preferences window's error hint): a small frameless pop-up with a
// picture (image index 1, the error sign; 0 the information sign) and the
// text, placed under the middle of the control's rectangle in screen
// coordinates, or above it when the screen has no room below. It stays
// until HideHint or the next ShowHint. Owned by the window it belongs to.
// Main thread.
class TBalloonHint : public QWidget {
 public:
  static constexpr int kErrorImage = 1;
  static constexpr int kMaxTextWidth = 300;

  explicit TBalloonHint(QWidget* parent);

  void ShowHint(const QString& Description, const QRect& At, int ImageIndex = kErrorImage);
  void HideHint() { hide(); }
  QString Description() const;
  // The screen rectangle the balloon last pointed at.
  const QRect& Target() const { return FTarget; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* FPicture;
  QLabel* FText;
  QRect FTarget;
};

}  // namespace vexil
