#include "app/controller/MainController.h"

// Operations the main window's messages already call but whose behaviour
// comes with the parts of the controller that are still to be written: each
// does nothing (or answers "nobody answered") until its real body replaces
// it here.

namespace vexil {

void TMainController::ThreadSaveScreenshot() {}

}  // namespace vexil
