#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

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
// Handles the main loop's messages until `busy` answers false; raises the
// silent abort once the program stops.
void WaitWhile(const std::function<bool()>& busy);

}  // namespace vexil
