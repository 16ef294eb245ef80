#pragma once

#include <string>
#include <vector>

#include "foundation/InterfaceController.h"

namespace vexil::test {

// The message window with pictures as the program drives it: what it was set
// up with, how it was shown, its processing look and error line. A modal show
// answers `modalAnswer`; a button press is the test calling Press.
class TScriptedMessageForm : public IPNGMessageForm {
 public:
  explicit TScriptedMessageForm(int answer = 0) : modalAnswer(answer) {}
  void SetMessage(const std::string& Mess, const std::string& DialogCaption, TMsgDlgButtons Buttons,
                  CfPNGCallBack ClickCallBack, bool ShowDontShowCheckBox,
                  const std::string& IDString) override {
    mess = Mess;
    caption = DialogCaption;
    buttons = Buttons;
    callback = std::move(ClickCallBack);
    dontShowBox = ShowDontShowCheckBox;
    id = IDString;
  }
  void SetButtonCaption(TMsgDlgBtn Button, const std::string& Caption) override {
    captions.push_back(std::to_string(Button) + "=" + Caption);
  }
  int ShowModal() override {
    ++modalShows;
    return modalAnswer;
  }
  void Show() override { shown = true; }
  void Close() override { closed = true; }
  void Processing(bool InProcess) override { processing.push_back(InProcess); }
  void SetError(const std::string& errorText) override { error = errorText; }
  bool AdjustToTray() override {
    ++trayPlacements;
    return true;
  }
  TCloseAction Press(TMsgDlgBtn button) { return callback(this, button); }

  int modalAnswer;
  std::string mess, caption, id, error;
  TMsgDlgButtons buttons;
  CfPNGCallBack callback;
  bool dontShowBox = false;
  std::vector<std::string> captions;
  int modalShows = 0;
  int trayPlacements = 0;
  bool shown = false;
  bool closed = false;
  std::vector<bool> processing;
};

}  // namespace vexil::test
