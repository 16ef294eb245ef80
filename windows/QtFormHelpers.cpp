/*
 * Raises, hides and counts the program's top-level windows, runs the busy overlay and resizes or
 * measures widgets. For the overlay, TBusyPanel::Switch counts the loads and calls ShowAnimation
 * only when the overlay has to appear or go; ShowAnimation in turn takes the window's picture
 * through CopyFormBG before the panel covers it. The functions work on widgets directly, so they
 * belong on the main thread.
 */
#include "windows/QtFormHelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMovie>
#include <QWidget>

#include <algorithm>

#include "app/controls/AnimatedImage.h"
#include "app/forms/DataModule.h"
#include "foundation/MyProcWindows.h"

namespace vexil {

void BringToFront(QWidget* AForm, bool ASetFocus) {
  if (!AForm || !AForm->isVisible()) return;
  // Changing a window flag hides a shown window, so each change needs its own show().
  AForm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  AForm->show();
  AForm->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  AForm->show();
  AForm->raise();
  if (ASetFocus) AForm->activateWindow();
}

void SetFocus(QWidget* AForm, bool AForce) {
  if (!AForm) return;
  if (AForce) BringToFront(AForm, false);
  AForm->activateWindow();
  AForm->setFocus();
}

void RestoreForms(const QWidget* trayWindow) {
  for (QWidget* form : QApplication::topLevelWidgets()) {
    // Qt counts a minimized window as visible, so windows that were hidden stay hidden here.
    if (form != trayWindow && form->isVisible() && form->isMinimized()) form->showNormal();
  }
}

int VisibleFormsCount() {
  int count = 0;
  for (const QWidget* form : QApplication::topLevelWidgets()) count += form->isVisible() ? 1 : 0;
  return count;
}

void HideVisibleForms() {
  const QWidgetList forms = QApplication::topLevelWidgets();
  for (auto form = forms.rbegin(); form != forms.rend(); ++form) {
    if ((*form)->isVisible()) (*form)->hide();
  }
}

void ShowAnimation(bool AAnimate, QWidget* AForm, QWidget* ATopPanel, QLabel* AAnimImage,
                   QLabel* ABGImage, bool AFirstStart) {
  if (!AForm || !ATopPanel || !AAnimImage) return;
  // A TBusyPanel holder carries no movie; its frames are played by the TsAnimatedImage inside it.
  QMovie* movie = AAnimImage->movie();
  if (AAnimate) {
    if (!AFirstStart && ABGImage) CopyFormBG(AForm, ABGImage);
    ATopPanel->hide();
    ATopPanel->setGeometry(AForm->rect());
    if (ABGImage) ABGImage->setGeometry(ATopPanel->rect());
    const TBounds centred = TMyProc::CenterParent({0, 0, AAnimImage->width(), AAnimImage->height()},
                                                  {0, 0, ATopPanel->width(), ATopPanel->height()});
    AAnimImage->move(centred.Left, centred.Top);
    if (movie) movie->start();
    ATopPanel->show();
    ATopPanel->raise();
    // Painted at once, so the overlay is seen even if the caller keeps the main thread busy next.
    ATopPanel->repaint();
    return;
  }
  ATopPanel->hide();
  AAnimImage->move(2, 2);
  if (movie) movie->stop();
  // A 50 by 50 holder leaves a panel of 54 by 54, two pixels free on every side.
  ATopPanel->resize(AAnimImage->width() + 4, AAnimImage->height() + 4);
}

TBusyPanel::TBusyPanel(QWidget* AForm)
    : form(AForm),
      panel(new QWidget(AForm)),
      background(nullptr),
      holder(nullptr),
      animation(nullptr) {
  panel->hide();
  background = new QLabel(panel);
  holder = new QLabel(panel);
  holder->resize(50, 50);
  animation = new TsAnimatedImage(holder);
  animation->setGeometry(0, 0, 50, 50);
  animation->SetImages(DataModule().ilLoad);
}

bool TBusyPanel::Switch(bool AOn) {
  // Two overlapping loads count 1, 2, 1, 0: in a shown window the overlay appears at the first and
  // goes at the last. An end without a start stays at 0, so it can't swallow a later start.
  loads = std::max(0, loads + (AOn ? 1 : -1));
  const bool busy = loads > 0;
  if (busy != panel->isVisible()) {
    ShowAnimation(busy, form, panel, holder, background, firstStart);
    busy ? animation->Animate() : animation->Stop(false);
  }
  firstStart = false;
  return busy;
}

bool ShownAnimation(const QWidget* AForm, const QWidget* ATopPanel) {
  return AForm && ATopPanel && ATopPanel->isVisible();
}

void CopyFormBG(QWidget* AForm, QLabel* AImage) {
  if (!AForm || !AImage) return;
  AImage->setPixmap(AForm->grab(AForm->rect()));
}

void ChangeFormHeight(QWidget* AForm, int AChangeTo) {
  ChangeControlHeight(AForm, AChangeTo);  // a form's height is its client height here
}

void ChangeControlHeight(QWidget* AControl, int AChangeTo) {
  if (!AControl) return;
  // Repainting inside the loop shows each step, since the event loop doesn't run in between.
  for (const int height : TMyProc::ChangeHeightSteps(AControl->height(), AChangeTo)) {
    AControl->resize(AControl->width(), height);
    AControl->repaint();
  }
}

int GetCaptionWidth(const QFont* AFont, const std::string& AText, int ADefault) {
  // Without a font nothing can be measured, and ADefault is the answer: GetSpaceLength then gives
  // 2.
  return AFont ? QFontMetrics(*AFont).horizontalAdvance(QString::fromStdString(AText)) : ADefault;
}

int GetSpaceLength(const QFont* AFont) {
  return GetCaptionWidth(AFont, " ", 2);
}

void SetLabelTextWithAutoSize(QLabel* ALabel, const std::string& AText) {
  if (!ALabel) return;
  ALabel->setText(QString::fromStdString(AText));
  ALabel->adjustSize();
}

}  // namespace vexil
