#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace vexil {

// The two arrows beside an edit that step its number (the speed limits):
// a position between Min and Max, moved by Increment per arrow click and
// shown as the associated edit's text. The edit stays free text: a click
// starts from the number the edit holds when it holds one, else from the
// position. Every position is kept between Min and Max. The edit is not
// owned. Main thread.
class TUpDown : public QWidget {
 public:
  explicit TUpDown(QWidget* parent = nullptr);

  void SetAssociate(QLineEdit* Edit);
  QLineEdit* Associate() const { return FAssociate; }
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  void SetRange(int AMin, int AMax);
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value) { FIncrement = Value; }
  int Position() const { return FPosition; }
  // Kept in the range; the edit shows it.
  void SetPosition(int Value);
  // One arrow click.
  void StepUp() { Step(FIncrement); }
  void StepDown() { Step(-FIncrement); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Step(int By);

  QPointer<QLineEdit> FAssociate;
  QToolButton* FUp = nullptr;
  QToolButton* FDown = nullptr;
  int FMin = 0, FMax = 100, FIncrement = 1, FPosition = 0;
};

}  // namespace vexil
