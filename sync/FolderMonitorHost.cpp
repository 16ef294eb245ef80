#include "sync/FolderMonitorHost.h"

#include <atomic>
#include <map>
#include <mutex>

#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcNotifications.h"
#include "model/SyncController.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncFolderBreak.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncQueueHost.h"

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

class TFolderMonitorEngineHost : public IFolderMonitorHost {
 public:
  bool ApplicationPaused() override { return gDesktop.Get() != nullptr && Desktop().GetPaused(); }
  void StartQueue(TSyncFolder& folder) override { vexil::StartQueue(folder); }
  void SetRootUpdated(TSyncFolder& folder) override { vexil::SetRootUpdated(folder); }
  void SetLoadingIcon(TSyncFolder& folder, const std::string& path) override {
    SyncQueueHost()->SetIcon(TOverlayIconType::oitLoading, &folder, true, true, path, "");
  }
  void StartLocalAnalysis(TSyncFolder& folder) override {
    Start(folder.analysis, 0, false, false, TSyncAnalysisType::satLocal);
  }
  void ShowMonitorError(TSyncFolder& folder, const std::string& text) override {
    if (text.empty()) return Recovered(folder);
    {
      const std::lock_guard lock(lock_);
      const auto [shown, isNew] = shown_.try_emplace(folder.ID, Shown{folder.Status(), text});
      if (!isNew && shown->second.text == text) return;
      shown->second.text = text;
    }
    // The folder stays listed in error until watching works again; the
    // notice says why its local changes are not seen.
    folder.SetStatus(TSyncFolderStatus::sfsError);
    TMyProc::ShowBalloonHint(text, THintTypeEx::htError, false);
  }
  // A sync root found gone here has left the folder list: it goes (and
  // this monitor with it) once its holders have let go.
  void FolderMissing(TSyncFolder& folder) override {
    bool owner = false;
    if (!CheckMissing(folder, owner) && owner) FreeBrokenSFolder(&folder);
  }

 private:
  struct Shown {
    TSyncFolderStatus before;
    std::string text;
  };
  void Recovered(TSyncFolder& folder) {
    TSyncFolderStatus before{};
    {
      const std::lock_guard lock(lock_);
      const auto shown = shown_.find(folder.ID);
      if (shown == shown_.end()) return;
      before = shown->second.before;
      shown_.erase(shown);
    }
    if (folder.Status() == TSyncFolderStatus::sfsError) folder.SetStatus(before);
  }

  std::mutex lock_;
  std::map<std::int64_t, Shown> shown_;  // by folder ID: the status before the error
};

}  // namespace

void RegisterFolderMonitorHost() {
  gFolderMonitorHost.Set(std::make_shared<TFolderMonitorEngineHost>());
}

std::shared_ptr<IFolderMonitorHost> FolderMonitorHost() {
  if (auto host = gFolderMonitorHost.Get()) return host;
  static const auto unwired = std::make_shared<TUnwiredHost>();
  return unwired;
}

}  // namespace vexil
