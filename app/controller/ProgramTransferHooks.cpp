#include "app/controller/ProgramTransferHooks.h"

#include <memory>

#include "app/stats/GALog.h"

namespace vexil {

void TProgramTransferHooks::UsageEvent(const std::string& category, const std::string& label) {
  TGALog::SendEvent(TGACategory::gacEvent,
                    category == kUsageFeature ? TGAAction::gaaFeature : TGAAction::gaaFileOperation,
                    label);
}

void InstallProgramTransferHooks() {
  SetTransferTaskHooks(std::make_shared<TProgramTransferHooks>());
}

}  // namespace vexil
