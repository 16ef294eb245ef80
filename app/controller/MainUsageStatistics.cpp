/*
 * Passes the controller's usage reports straight on to the statistics code.
 */
#include "app/controller/MainController.h"
#include "app/stats/GALog.h"

namespace vexil {

void TMainController::SessionEnd() {
  TGALog::SessionEnd();
}

void TMainController::SendUsageEvent(const std::string& label) {
  // Qualified because the bare name would find this member and recurse.
  vexil::SendUsageEvent(label);
}

}  // namespace vexil
