#pragma once

#include <string>
#include <vector>

namespace vexil {

// The program's composition between its application object and its main
// window, as the program's main makes it and as the test of the composition
// makes it: the command line, the program's services, the windows and
// services that the lower layers reach through their slots, the question
// service (the screen's dialog where the screen shows windows, else the
// unattended answers) and the test interface. Main thread, once, after the
// message loop exists.
void ComposeProgram(std::vector<std::string> args);

// The program's windows still there, from the last to the first, each with
// its destroy notification, so none outlives the controller it attached to;
// one that fails to go does not keep the others. Main thread, at the
// program's unload, before its controllers go.
void FreeRemainingForms();

}  // namespace vexil
