#include "sync/FolderMonitorHost.h"

#include <atomic>

#include "foundation/Globals.h"
#include "foundation/Log.h"

namespace vexil {
namespace {

// Says once that the engine did not wire the monitor's host, so a missing
// wire-up shows in the log instead of passing for an answer.
class TUnwiredHost : public IFolderMonitorHost {
 public:
  bool ApplicationPaused() override { return Said(), false; }
  void StartQueue(TSyncFolder&) override { Said(); }
  void SetRootUpdated(TSyncFolder&) override { Said(); }
  void SetLoadingIcon(TSyncFolder&, const std::string&) override { Said(); }
  void StartLocalAnalysis(TSyncFolder&) override { Said(); }
  void ShowMonitorError(TSyncFolder&, const std::string&) override { Said(); }
  void FolderMissing(TSyncFolder&) override { Said(); }

 private:
  void Said() {
    if (said_.exchange(true)) return;
    if (TLog* log = gLog.Get()) log->AddText("The folder monitor's host is not set", "<no>");
  }
  std::atomic<bool> said_{false};
};

}  // namespace

std::shared_ptr<IFolderMonitorHost> FolderMonitorHost() {
  if (auto host = gFolderMonitorHost.Get()) return host;
  static const auto unwired = std::make_shared<TUnwiredHost>();
  return unwired;
}

}  // namespace vexil
