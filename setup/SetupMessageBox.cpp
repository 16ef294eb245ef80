/*
 * Packs a long argument list into one TMessageDialogRequest and passes it to the program's shared
 * dialog function, whose answer goes back unchanged.
 */
#include "setup/SetupMessageBox.h"

namespace vexil::setup {

int ShowMessageDialog(const std::string& caption, const std::string& text, TMsgDlgType dlgType,
                      TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, int maxShowTime,
                      int buttonWidth, const std::string& ok, const std::string& cancel,
                      const std::string& yes, const std::string& no, bool ownerFormCenter,
                      bool showButtonsGlyphs, int numGlyphs, bool noBlankCaptions, bool showDontAsk,
                      const std::string& dontAskID, const std::string& dontAskMess,
                      bool showCloseButton) {
  // Filled by field name because many neighbouring arguments share a type: `ok`, `cancel`, `yes`
  // and `no` are all strings, so a swapped pair would still compile.
  TMessageDialogRequest request;
  request.caption = caption;
  request.text = text;
  request.type = dlgType;
  request.buttons = buttons;
  request.defaultButton = defaultButton;
  request.maxShowTime = maxShowTime;
  request.buttonWidth = buttonWidth;
  request.ok = ok;
  request.cancel = cancel;
  request.yes = yes;
  request.no = no;
  request.ownerFormCenter = ownerFormCenter;
  request.showButtonsGlyphs = showButtonsGlyphs;
  request.numGlyphs = numGlyphs;
  request.noBlankCaptions = noBlankCaptions;
  request.showDontAsk = showDontAsk;
  request.dontAskID = dontAskID;
  request.dontAskMess = dontAskMess;
  request.showCloseButton = showCloseButton;
  // The call needs a variable for the don't-ask state, but its value is dropped here: callers get
  // only the button's number.
  bool dontAsk = false;
  return vexil::ShowMessageDialog(std::move(request), dontAsk);
}

}  // namespace vexil::setup
