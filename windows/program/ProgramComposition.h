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

}  // namespace vexil
