#pragma once

#include <string>

#include "foundation/MessageDialog.h"

// The setup programs' message box: the program's one message dialog (an
// icon, the text, up to four buttons with the caller's captions, a countdown
// that presses the default button, a don't-ask box whose answers the run
// keeps in memory), asked through the dialog service that the program
// installs at its start (the Qt box, app/forms/FormMD.h). Any thread: a
// worker waits while the main thread shows the box; on the main thread it
// is shown at once. Answers Yes 6, No 7, OK 1, Cancel 2; 0 when no box
// could be shown.
namespace vexil::setup {

int ShowMessageDialog(const std::string& caption, const std::string& text, TMsgDlgType dlgType,
                      TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, int maxShowTime,
                      int buttonWidth, const std::string& ok, const std::string& cancel,
                      const std::string& yes, const std::string& no, bool ownerFormCenter,
                      bool showButtonsGlyphs, int numGlyphs, bool noBlankCaptions, bool showDontAsk,
                      const std::string& dontAskID, const std::string& dontAskMess,
                      bool showCloseButton);

}  // namespace vexil::setup
