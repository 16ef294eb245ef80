/*
 * Shows a picture as a see-through window that fades in. Each showing restarts the fade at 1 and
 * starts a timer, whose ticks arrive as messages on a bus window and raise the opacity until it is
 * full. The timer depends on the bus window, so it is made after it and released before it. Timer
 * and bus window end with closing, or with the destructor if the window was never closed.
 */
#include "windows/login/WelcomeFrame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>

#include <chrono>
#include <utility>

#include "app/forms/FormBorder.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "platform/WindowTimer.h"
#include "windows/login/LoginPictures.h"

namespace vexil {

TfWelcomeFrame::TfWelcomeFrame() {
  setObjectName("TfWelcomeFrame");
  try {
    SetFormBorder(this, {TFormBorderStyle::bsNone, 0},
                  Qt::Tool | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setEnabled(false);
    MaskBmp = LoginPictures::Backdrop();
    setFixedSize(MaskBmp.size());
    FBusWindow = Bus().CreateWindow(MainLoop(), [this](Message& message) -> LResult {
      if (message.msg == WM_TIMER) OnAlphaTimer();
      return 0;
    });
    tmrAlpha = std::make_unique<WindowTimer>(FBusWindow, 1, std::chrono::milliseconds(1));
  } catch (...) {
    LogCaught("TfWelcomeFrame.FormCreate");
    // After a failure the window stays usable but tiny; the timer may be missing, hence the null
    // checks elsewhere.
    setFixedSize(1, 1);
  }
}

TfWelcomeFrame::~TfWelcomeFrame() {
  tmrAlpha.reset();
  if (FBusWindow != 0) Bus().DestroyWindow(FBusWindow);
}

void TfWelcomeFrame::SetAlpha(int Value) {
  FAlpha = Value;
  FAlphaValues.push_back(Value);
  SetOpacity(this, Value);
}

void TfWelcomeFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FAlphaValues.clear();
  SetAlpha(1);
  if (tmrAlpha) tmrAlpha->SetEnabled(true);
}

void TfWelcomeFrame::OnAlphaTimer() {
  try {
    if (!tmrAlpha) return;
    tmrAlpha->Handled();
    if (!tmrAlpha->Enabled()) return;  // a tick that was on its way when it stopped
    // From 1, fourteen ticks lead to 239; the fifteenth sets 255 and stops the timer.
    if (FAlpha < 238) {
      SetAlpha(FAlpha + 17);
    } else {
      SetAlpha(255);
      tmrAlpha->SetEnabled(false);
    }
  } catch (...) {
    if (tmrAlpha) tmrAlpha->SetEnabled(false);
    LogCaught("TfWelcomeFrame.tmrAlphaTimer");
  }
}

void TfWelcomeFrame::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawImage(0, 0, MaskBmp);
}

void TfWelcomeFrame::closeEvent(QCloseEvent* event) {
  event->accept();
  // Nothing of the window runs on once it is closed, even when the program
  // ends before the window is deleted.
  tmrAlpha.reset();
  // Zeroing the handle keeps the destructor from destroying the bus window twice.
  if (FBusWindow != 0) Bus().DestroyWindow(std::exchange(FBusWindow, 0));
  // The window must therefore be created with new.
  deleteLater();
}

void SetOpacity(QWidget* window, int alpha) {
  // The offscreen platform draws no opacity (and says so each time).
  if (QGuiApplication::platformName() != "offscreen") window->setWindowOpacity(alpha / 255.0);
}

}  // namespace vexil
