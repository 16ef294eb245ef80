/*
 * Connects the sync queue to the engine parts it drives without naming them in the queue's code.
 * Callers ask an accessor for the current implementation on each use; it comes from a global slot,
 * or from a fallback that refuses the work while the slot is empty. Registration here fills the
 * host slot only, with an object that passes calls on to the move queue, the analysis state, the
 * icon queue and the content upload.
 */
#include "sync/SyncQueueHost.h"

#include <atomic>

#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/Seam.h"
#include "model/IconQueue.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "sync/BackgroundQueues.h"
#include "sync/MoveQueue.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncTaskOperationsContent.h"

namespace vexil {
namespace {

// Says once that the engine did not wire a part the queue needs, so a
// missing wire-up shows in the log instead of passing for an answer.
class TUnwired {
 protected:
  explicit TUnwired(const char* what) : what_(what) {}
  void Said() {
    // The exchange hands false to exactly one caller, even with several threads arriving together.
    // The flag is set before the log is looked up, so without a log at that moment the message is
    // not repeated later.
    if (said_.exchange(true)) return;
    if (TLog* log = gLog.Get()) log->AddText(std::string(what_) + " not set", "<no>");
  }

 private:
  // Only the pointer is kept, so the text must outlive the object; both subclasses pass string
  // literals.
  const char* what_;
  std::atomic<bool> said_{false};
};

class TUnwiredActions : public ILocalChangeActions, TUnwired {
 public:
  TUnwiredActions() : TUnwired("The local change actions are") {}
  bool OnAddLocalSTask(TSyncFolder*, TSyncTask&, bool, bool, bool) override { return No(); }
  bool OnDeleteLocalSTask(TSyncTask&, const std::string&, bool) override { return No(); }
  bool OnRenameLocalSTask(TSyncTask&, const std::string&) override { return No(); }
  bool OnMoveLocalSTask(TSyncTask&, const std::string&, std::int64_t) override { return No(); }
  bool OnUpdateLocalSTask(TSyncTask&, const std::string&, TDateTime, std::int64_t) override {
    return No();
  }

 private:
  bool No() { return Said(), false; }
};

class TUnwiredHost : public ISyncQueueHost, TUnwired {
 public:
  TUnwiredHost() : TUnwired("The sync queue's host is") {}
  void StartMoving() override { Said(); }
  void SetAnalysisStatus(TSyncFolder&, TAnalyzeFolderStatus, int) override { Said(); }
  void SetIcon(TOverlayIconType, TSyncFolder*, bool, bool, const std::string&,
               const std::string&) override {
    Said();
  }
  bool AddLocalSubltemsOnSite(TSyncTask&) override { return Said(), false; }
};

class TSyncQueueEngineHost : public ISyncQueueHost {
 public:
  void StartMoving() override {
    if (const auto queue = MoveQueueMan()) queue->StartMoving();
  }
  void SetAnalysisStatus(TSyncFolder& folder, TAnalyzeFolderStatus status, int done) override {
    SetStatus(folder.analysis, status);
    SetDone(folder.analysis, done);
  }
  void SetIcon(TOverlayIconType overlayIcon, TSyncFolder* folder, bool addParent, bool toUpdate,
               const std::string& path, const std::string& comment) override {
    if (auto queue = IconQueueMan()) {
      queue->SetIcon(overlayIcon, folder, addParent, toUpdate, path, comment);
    }
  }
  bool AddLocalSubltemsOnSite(TSyncTask& folderItem) override {
    // The qualifier is needed: inside the class the plain name finds this member, which would call
    // itself without end.
    return vexil::AddLocalSubltemsOnSite(folderItem);
  }
};

}  // namespace

void RegisterSyncQueueHost() {
  gSyncQueueHost.Set(std::make_shared<TSyncQueueEngineHost>());
}

std::shared_ptr<ILocalChangeActions> LocalChangeActions() {
  if (auto actions = gLocalChangeActions.Get()) return actions;
  // Static, so its flag lasts for the whole program and the log message appears once rather than
  // on each call.
  static const auto unwired = std::make_shared<TUnwiredActions>();
  return unwired;
}

std::shared_ptr<ISyncQueueHost> SyncQueueHost() {
  if (auto host = gSyncQueueHost.Get()) return host;
  static const auto unwired = std::make_shared<TUnwiredHost>();
  return unwired;
}

}  // namespace vexil
