#pragma once

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/MessageBus.h"

namespace vexil {

class WindowTimer;

// The backdrop behind the sign-in wizard: a frameless, translucent window of
// its picture's size that takes no input, fades in when shown (its opacity
// from 1 by 17 each 1 ms of the program clock while below 238, then 255) and
// frees itself when closed. Where the window system lets a program place
// its windows, the wizard keeps it one pixel above its own top at its left
// edge and directly behind it. Main thread.
class TfWelcomeFrame : public QWidget {
 public:
  TfWelcomeFrame();
  ~TfWelcomeFrame() override;

  // Every opacity the fade-in set, in 1/255.
  const std::vector<int>& AlphaValues() const { return FAlphaValues; }
  const QImage& Picture() const { return MaskBmp; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetAlpha(int Value);
  void OnAlphaTimer();

  QImage MaskBmp;
  int FAlpha = 100;
  std::vector<int> FAlphaValues;
  WindowHandle FBusWindow = 0;
  std::unique_ptr<WindowTimer> tmrAlpha;
};

// Sets a window's opacity in 1/255 where the platform draws it.
void SetOpacity(QWidget* window, int alpha);

}  // namespace vexil
