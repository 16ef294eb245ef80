#pragma once

#include <string>

#include "sync/SyncTransferThreads.h"

namespace vexil {

// The engine's transfer hooks as the program answers them: the sync
// engine's, the usage events of finished transfers reported to the usage
// statistics, and the notice of an uploaded screenshot queued in the
// program's notification queue (none when no queue is installed). Any
// thread.
class TProgramTransferHooks : public TSyncTransferThreads {
 public:
  void UsageEvent(const std::string& category, const std::string& label) override;
  void ScreenshotHint(const std::string& header, const std::string& image,
                      const std::string& preview, int minMs, int maxMs) override;
};

// Installs the program's transfer hooks (after the sync engine's start-up).
void InstallProgramTransferHooks();

}  // namespace vexil
