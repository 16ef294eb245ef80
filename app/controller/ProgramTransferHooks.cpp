/*
 * Carries usage events to the statistics and screenshot hints to the hint manager, through one
 * shared hooks object that must be installed before it can be called.
 */
#include "app/controller/ProgramTransferHooks.h"

#include <cstdint>
#include <memory>

#include "app/stats/GALog.h"
#include "foundation/Notifications.h"

namespace vexil {

void TProgramTransferHooks::UsageEvent(const std::string& category, const std::string& label) {
  TGALog::SendEvent(TGACategory::gacEvent,
                    category == kUsageFeature ? TGAAction::gaaFeature : TGAAction::gaaFileOperation,
                    label);
}

void TProgramTransferHooks::ScreenshotHint(const std::string& header, const std::string& image,
                                           const std::string& preview, int minMs, int maxMs) {
  const auto manager = HintManager();
  // Without a manager, or when it returns no item, the hint is dropped silently.
  if (!manager) return;
  const auto item = manager->AddScrInfoHint(header, image, preview);
  if (!item) return;
  item->ViewMinTimeout = static_cast<std::uint32_t>(minMs);
  item->ViewMaxTimeout = static_cast<std::uint32_t>(maxMs);
}

void InstallProgramTransferHooks() {
  SetTransferTaskHooks(std::make_shared<TProgramTransferHooks>());
}

}  // namespace vexil
