#pragma once

#include <QDialog>

#include <array>

#include "foundation/MessageDialog.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;

namespace vexil {

// The classic message dialog: an icon by message type, the text, up to four
// buttons (Yes, No, OK, Cancel, left to right) with the caller's captions,
// an optional countdown that presses the default button when it runs out,
// and an optional don't-ask check box. Its controls carry their design
// names as object names ("ImageMD", "LabelText", "PB_MD", "ButtonYes",
// "cbDontShow", the timer "TimerProgress").
//
// A set without any of the four buttons shows OK, so that the dialog can
// always be answered; a countdown runs only when there is a default button
// to press. Without the close button neither Esc nor the window manager's
// close request ends the dialog. A text too tall for the work area scrolls.
// While it is shown modally, the program's stop ends it with 0.
//
// Main thread only: built, shown and freed there.
class TFormMD : public QDialog {
 public:
  // The design's client size.
  static constexpr int kDesignWidth = 440;
  static constexpr int kDesignHeight = 113;
  // The countdown's tick.
  static constexpr int kTickMs = 10;

  explicit TFormMD(QWidget* owner = nullptr);

  // Lays the dialog out for the request: captions, buttons, icon, text,
  // countdown bar and don't-ask box, size and place. Not shown yet.
  void Prepare(TMessageDialogRequest request);
  // Shows it modally (the countdown runs) until a button ends it: the
  // button's modal result and the box's state.
  TDialogAnswer Execute();
  // One tick of the countdown (TimerProgress calls it every 10 ms).
  void TimerProgressTimer();

  // The button of one of the four kinds; nullptr for any other kind.
  QPushButton* Button(TMsgDlgBtn kind) const;
  // The default button; nullptr when the set has none.
  QPushButton* DButton() const { return FDButton; }
  // The button Esc presses with the close button; nullptr without it.
  QPushButton* EscapeButton() const { return FShowCloseButton ? FCancelButton : nullptr; }
  int TimeRemain() const { return FTimeRemain; }
  bool DontAskChecked() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The window manager's close request (and QDialog's own Esc path):
  // result 2 with the close button, refused without it.
  void reject() override;

 private:
  struct TButtonSlot {
    TMsgDlgBtn kind;
    QPushButton* button;
  };
  void MakeControls();
  QPushButton* MakeButton(const char* name, int modalResult, int glyph);
  // The text block's natural size, wrapped to `wrapWidth` when above 0.
  QSize TextSize(int wrapWidth) const;
  // The text block, the countdown bar, the buttons' top and the don't-ask
  // box below a text block of that size: the client height.
  int ArrangeRows(int clientWidth, int textWidth, int textHeight, bool countdown, bool dontAsk);
  void PlaceButtons(TMsgDlgButtons buttons, int width, int clientWidth);
  void StartCountdown(int seconds);
  // What the window manager's frame adds to the client size.
  QSize FrameExtent();
  void Centre(bool onOwner);

  QLabel* ImageMD = nullptr;
  QScrollArea* TextArea = nullptr;
  QLabel* LabelText = nullptr;
  QProgressBar* PB_MD = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonYes = nullptr;
  QPushButton* ButtonNo = nullptr;
  QCheckBox* CBDontShow = nullptr;
  QTimer* TimerProgress = nullptr;
  QTimer* StopWatch = nullptr;
  std::array<TButtonSlot, 4> FSlots{};  // Yes, No, OK, Cancel: the order shown

  QPushButton* FDButton = nullptr;
  QPushButton* FCancelButton = nullptr;
  bool FShowCloseButton = true;
  int FTimeRemain = 0;
  int FButtonTop = 0;
};

// Builds the dialog for the request, shows it modally and frees it: the
// button pressed and the don't-ask box. Main thread.
TDialogAnswer BuildMessageDialog(const TMessageDialogRequest& request);

// The dialog service of the windowed program: every question is a TFormMD
// on the main thread while the asking thread waits (on the main thread it
// runs at once). A question asked while the program stops answers 0 at once.
class TQtDialogService : public IDialogService {
 public:
  TDialogAnswer RunDialog(const TMessageDialogRequest& request) override;
};

// Whether the program has begun to stop (its stop flag is up).
bool ProgramStopping();

// Whether the toolkit's screen shows windows to a person: any platform but
// the ones that draw for nobody ("offscreen", "minimal", "minimalegl").
// After the application object exists.
bool ScreenShowsWindows();

// Installs TQtDialogService as the program's dialog service where the screen
// shows windows (see ScreenShowsWindows); elsewhere leaves the service as it
// is, since nobody could answer. Main thread, at start.
void InstallQtDialogServiceOnScreen();

}  // namespace vexil
