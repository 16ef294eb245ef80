#pragma once

#include <iostream>
#include <string>

// The desktop's opener (xdg-open), checked before the installer installs:
// the client opens links, files and folders through it, and it is a
// package of the system that an installer unpacking into a prefix cannot
// install itself. Its absence does not stop the installation (the client
// does everything else without it): the user is told which package brings
// it and how to install it, and the installation goes on. Main thread.
namespace vexil::setup {

// True when the opener is installed. When it is not: in a wizard run the
// setup's warning box (one OK) captioned `caption`; in a silent run, which
// shows no box, one line on `silentOutput`.
bool CheckDesktopOpener(const std::string& caption, std::ostream& silentOutput = std::cerr);

}  // namespace vexil::setup
