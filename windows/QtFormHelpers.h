#pragma once

#include <QPointer>

#include <memory>
#include <string>

class QFont;
class QLabel;
class QWidget;

namespace vexil {

class TsAnimatedImage;

// Window helpers of the program's forms that only the toolkit can do.

// A new top-level window without a controller, handed to its holder as the
// interface the program asks for: a shown window frees itself when it is
// closed, so its holder letting it go frees only a window never shown (or
// hidden again). Main thread.
template <class TInterface, class TForm>
std::shared_ptr<TInterface> HeldWindow(TForm* AForm) {
  const QPointer<TForm> alive(AForm);
  return std::shared_ptr<TInterface>(AForm, [alive](TInterface*) {
    if (alive && !alive->isVisible()) alive->deleteLater();
  });
}

// A visible form is made stay-on-top and normal again (which lifts it above
// other programs' windows), raised, and focused with ASetFocus.
void BringToFront(QWidget* AForm, bool ASetFocus);
// With AForce raised as BringToFront does; then focused.
void SetFocus(QWidget* AForm, bool AForce);
// Every visible minimized window except the tray window is shown normal again.
void RestoreForms(const QWidget* trayWindow);
int VisibleFormsCount();
// Every visible top-level window is hidden, from the last in the
// application's list to the first.
void HideVisibleForms();

// The busy overlay: on, the panel covers the form's client area with the
// animation centred in it (and, unless AFirstStart, the form's look so far in
// ABGImage behind it); off, the panel shrinks to the animation at 2, 2 and hides.
void ShowAnimation(bool AAnimate, QWidget* AForm, QWidget* ATopPanel, QLabel* AAnimImage,
                   QLabel* ABGImage, bool AFirstStart);
bool ShownAnimation(const QWidget* AForm, const QWidget* ATopPanel);

// The busy overlay of a window whose loads may overlap: a hidden panel with
// a picture of the window's look and a holder of the program's busy frames,
// built as the window's next children; shown (ShowAnimation) when the first
// load starts and hidden when the last ends. Main thread.
struct TBusyPanel {
  explicit TBusyPanel(QWidget* AForm);
  // One load more (AOn) or one fewer; answers whether any still runs.
  bool Switch(bool AOn);

  QWidget* form;
  QWidget* panel;
  QLabel* background;
  QLabel* holder;
  TsAnimatedImage* animation;
  int loads = 0;
  // Until its first showing the window has drawn nothing to lay behind.
  bool firstStart = true;
};
// The form's client area as a picture in AImage.
void CopyFormBG(QWidget* AForm, QLabel* AImage);

// The height goes to AChangeTo in four equal steps; the form's client area,
// or the control.
void ChangeFormHeight(QWidget* AForm, int AChangeTo);
void ChangeControlHeight(QWidget* AControl, int AChangeTo);

// The width a one-line auto-sized label of that font takes for the text.
int GetCaptionWidth(const QFont* AFont, const std::string& AText, int ADefault);
int GetSpaceLength(const QFont* AFont);
// Sets the text and lets the label take its size.
void SetLabelTextWithAutoSize(QLabel* ALabel, const std::string& AText);

}  // namespace vexil
