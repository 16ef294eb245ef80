#pragma once

#include <memory>
#include <string>

#include "foundation/MessageDialog.h"

namespace vexil::host {

// The user of a test host: answers its dialogs from a script file the test
// writes and records every dialog shown, so that a test in another process
// can answer and check them.
//
// The script (userDir/answers) holds one answer a line, "modalResult" or
// "modalResult 1" (the check box ticked), used in the order the dialogs
// come; a line "* modalResult" answers every dialog after the lines before
// it. A dialog without an answer yet waits for one (bounded, as a user who
// leaves it open: then it answers mrNone, as closing it would). Each dialog
// shown is appended to userDir/dialogs as "caption<TAB>text" on one line
// (line breaks of the text as blanks). Any thread may call.
std::shared_ptr<IDialogService> MakeScriptedUser(const std::string& userDir);

}  // namespace vexil::host
