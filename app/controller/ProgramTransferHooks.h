#pragma once

#include <string>

#include "sync/SyncTransferThreads.h"

namespace vexil {

// The engine's transfer hooks as the program answers them: the sync
// engine's, and the usage events of finished transfers reported to the
// usage statistics. Any thread.
class TProgramTransferHooks : public TSyncTransferThreads {
 public:
  void UsageEvent(const std::string& category, const std::string& label) override;
};

// Installs the program's transfer hooks (after the sync engine's start-up).
void InstallProgramTransferHooks();

}  // namespace vexil
