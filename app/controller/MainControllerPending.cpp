#include "app/controller/MainController.h"

// Operations the main window's messages already call but whose behaviour
// comes with the parts of the controller that are still to be written: each
// does nothing (or answers "nobody answered") until its real body replaces
// it here.

namespace vexil {

void TMainController::SuggestUpdate() {}
void TMainController::SFolderMissing(std::int64_t /*AId*/) {}
LResult TMainController::OnSetActionForDeleteOnServerMessage(TSyncTask* /*ATask*/) {
  return 0;
}
void TMainController::ThreadSaveScreenshot() {}

}  // namespace vexil
