#pragma once

#include <QPointer>

#include <array>
#include <string>

#include "app/forms/SyncForm.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcPlacement.h"

class QLabel;
class QLineEdit;

namespace vexil {

class TImageList;
class TsAnimatedImage;
class TsPNGButton;
class TsPNGCheckbox;

// The message window with pictures: a borderless window of its background
// picture's size (422 x 297) with a header band, a header text, the message,
// any of twelve picture buttons in centred rows, an optional
// don't-show-again box remembered in the registry (the value named by the
// message's id under the current user's "\SOFTWARE\Vexil"), an error line
// and a busy animation (the program's busy frames, played while the window
// is processing; at its end the running cycle finishes on the first frame).
// Either picture drags the window.
//
// A click calls the click callback with the button's kind: caFree closes
// the window, any other answer keeps it open (also in a modal show), so that
// the work the button started can show the busy look and then an error or
// close the window. Without a callback a modeless window closes and a modal
// show ends with the button's result. A window whose box was ticked before
// is never seen: its show closes it at once (a modal show answers 2).
// Closing frees the window; a window made but never shown goes with the last
// reference of its factory. The window's bus handle takes WM_USER + 501,
// which ends a modal show with 2.
//
// Main thread only. Failures of the callback, the show and the looks are
// logged and leave the window usable.
class TfPNGMessage : public TSyncForm, public virtual IPNGMessageForm {
 public:
  // The window's message that ends a modal show with 2.
  static constexpr std::uint32_t kCloseModalMessage = 0x05F5;

  // Takes the creator when one is pending (normally none).
  explicit TfPNGMessage(ISyncFormController* creator = nullptr);
  ~TfPNGMessage() override;

  // The message's id when the caller gives none: the upper-case hex MD5 of
  // the text in groups of 8, 4, 4, 4 and 12 joined by "-".
  static std::string MessageID(const std::string& Mess);

  // IPNGMessageForm.
  void SetMessage(const std::string& Mess, const std::string& DialogCaption, TMsgDlgButtons Buttons,
                  CfPNGCallBack ClickCallBack, bool ShowDontShowCheckBox,
                  const std::string& IDString) override;
  void SetButtonCaption(TMsgDlgBtn Button, const std::string& Caption) override;
  int ShowModal() override;
  void Show() override;
  void Close() override;
  void Processing(bool InProcess) override;
  void SetError(const std::string& errorText) override;
  bool AdjustToTray() override;
  // Puts the window at that corner or edge of the work area.
  void AdjustPos(TWinRectPos AMessPos);

  // TSyncForm.
  void OnCreate() override;
  void SetControls() override;
  void SetTranslation() override;
  void OnShow() override;
  TCloseAction OnClose() override;

  // What tests look at.
  const std::string& Flag() const { return _flag; }
  TWinRectPos FormPos() const { return _FormPos; }
  TsPNGButton* Button(TMsgDlgBtn kind) const;
  // The drags the pictures asked of the window manager.
  int SystemMoves() const { return FSystemMoves; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The background's size and place.
  QRect BackgroundRect() const;
  int OkButtonHeight() const;
  // The window closes during its show (its box was ticked before).
  bool ClosedAtShow() const { return FCloseAtShow; }

 private:
  void MakeControls();
  TsPNGButton* MakeButton(const char* name, TMsgDlgBtn kind, int modalResult);
  void ButtonClick(TMsgDlgBtn kind, int modalResult);
  void PlaceHeaderAndMessage();
  void PlaceButtonRows();
  void PlaceBusyAndError();
  // Ends a modal show with `result` (once).
  void EndModal(int result);
  // Writes the box's state to the flag; a write the hive refused is logged.
  void WriteFlag();
  // Ends the show at once when the box was ticked before.
  void CloseIfSuppressed();
  // The close request and the language change.
  LResult WndProc(Message& message);

  CfPNGCallBack _onClickCallBack;
  QString _message;
  std::string _flag;
  bool _showCheckBox = false;
  TWinRectPos _FormPos = wrpDef;
  std::array<TsPNGButton*, 12> _controls{};
  TMsgDlgButtons _nottranslateset;

  QLabel* iBackground = nullptr;
  QLabel* iHeader = nullptr;
  QLabel* lHeader = nullptr;
  QLabel* lMessage = nullptr;
  QLabel* lErrorText = nullptr;
  TsPNGCheckbox* cbMain = nullptr;
  TImageList* FBusyFrames = nullptr;  // the busy animation's frames at its size
  TsAnimatedImage* gaLoad = nullptr;
  TsPNGButton* pngbClose = nullptr;

  WindowHandle FBusWindow = 0;
  QEventLoop* FLoop = nullptr;
  bool FModalEnded = false;
  int FResult = 0;
  bool FCloseAtShow = false;
  bool FClosed = false;
  int FSystemMoves = 0;
};

// The message window with a folder path: a read-only path field and a
// change button beside it that opens the folder picker; oldPath keeps the
// caller's path, PathText the one shown (the caller's, or the folder the
// user chose).
class TPNGMessWithDir : public TfPNGMessage, public IPNGMessageFormWithDir {
 public:
  explicit TPNGMessWithDir(ISyncFormController* creator = nullptr);

  void SetMessageForDir(const std::string& Mess, const std::string& DialogCaption,
                        const std::string& Path, TMsgDlgButtons Buttons,
                        CfPNGCallBack ClickCallBack, bool ShowDontShowCheckBox,
                        const std::string& IDString) override;
  std::string oldPath() override { return FOldPath; }
  std::string PathText() override;

  void SetControls() override;
  void SetTranslation() override;
  void OnShow() override;

 private:
  void ChangeClick();

  TsPNGButton* _pngbEdit = nullptr;
  QLineEdit* _ePath = nullptr;
  std::string FOldPath;
};

// Binds the two message windows in the interface controller's factories:
// each made hidden, owned by the application, handed out behind a
// reference that ignores the window once it is gone.
void RegisterPNGMessageForms();

}  // namespace vexil
