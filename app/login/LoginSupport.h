#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "foundation/Format.h"

#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

// Small helpers of the wizard's controller. Main thread.

// Whether every text, trimmed, is non-empty.
bool AllFilled(std::initializer_list<std::string> texts);
// The product site's page that follows an installation.
std::string InstallPage();
// The main window's handle (0 before it exists) and a message to it.
WindowHandle MainWindowHandle();
void PostToMain(std::uint32_t msg, WParam wParam, LParam lParam);
void HideMainWindow();
// The result text of an account worker: empty on success; "error" for any
// other thread.
std::string WorkerResult(TThread& Sender);
// A text of the text table with its values, as the wizard shows it. An
// empty value leaves no trace: the quotes around it, a "'s" after it and
// one blank beside it go with it, so that a login or a name not known yet
// leaves no "''" and no double blank.
std::string WizardText(const char* group, const char* key, std::initializer_list<TFormatArg> args);
// A caption before its field: the text followed by ":", unless the text
// ends with a stop of its own.
std::string FieldCaption(const std::string& text);
// Handles the main loop's messages until `busy` answers false; raises the
// silent abort once the program stops.
void WaitWhile(const std::function<bool()>& busy);

}  // namespace vexil
