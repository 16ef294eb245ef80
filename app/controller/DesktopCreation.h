#pragma once

#include <string>

#include "foundation/Desktop.h"

namespace vexil {

// The making of the application state and the services it reaches the
// layers above through. Main thread (the main window's create handler).

// The application state, in this order: host override, SOAP variant, system
// and machine identification, registry, client tag, the services of the
// status, pause and sign-in switches; last the account's limit-status check
// thread is started. Needs the interface controller and the account.
void CreateDesktop();

// The client tag put in front of the password: "!!!sync" + V + "!!:", or
// "!!!sync_" + install source + V + "!!:" when the registry says the source
// is reported; V is major, minor and release run together.
std::string SignUpParam(const TDesktop& desktop);

// What a request for asNormal stands for, first match: the API server not
// reachable (lenient), a sign-in awaited, paused, the free-space guard
// holding the application; else asNormal. Any thread.
TApplicationStatus AppStatusThatApplies();

}  // namespace vexil
