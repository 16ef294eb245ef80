/*
 * Connects the transfer scheduler to the tasks' own operations and to the active lists of the sync
 * controller. Calls go through one service slot: SyncProcessHost returns the installed object, or
 * a shared fallback that does nothing and refuses starts. The engine's object passes task calls on
 * to free functions and takes the lists' lock for writing. StopDTasks walks both lists and asks
 * their download tasks to stop.
 */
#include "transfer/SyncProcessHost.h"

#include <atomic>
#include <string>

#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "transfer/DownloadTaskCompletion.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/DownloadTaskState.h"

namespace vexil {

void StopDTasks(TActiveTasks& tasks) {
  CatchAndLog("TActiveTasks.StopDTasks", 0, [&] {
    // Each list is locked for reading only during its own pass, downloads before uploads; entries
    // that are not a TDownloadTask are passed over by the cast.
    for (TActiveList* list : {&tasks.DActive, &tasks.UActive}) {
      const TListLock<TActiveList> reading(*list, TLockType::ltLockForRead, "TActiveTasks");
      for (int i = 0; i < list->Count(); ++i) {
        if (auto* task = dynamic_cast<TDownloadTask*>(list->GetItems(i))) {
          vexil::Stop(*task, TProcessType::ptSync);
        }
      }
    }
    return 0;
  });
}

namespace {

// Answers the safe defaults; each operation says once that nothing answers it.
class TUnwiredHost : public ISyncProcessHost {
 public:
  // false reads as a refusal in TSyncProcessThread::Execute, which then waits 500 ms before the
  // next pick.
  bool StartLoad(TDownloadTask&, TProcessType, WindowHandle) override {
    return Missing(startLoad_, "StartLoad", false);
  }
  void SetLoaded(TDownloadTask&, TProcessType, WindowHandle) override {
    Missing(setLoaded_, "SetLoaded", false);
  }
  void CreateDir(TDownloadTask&, TProcessType) override { Missing(createDir_, "CreateDir", false); }
  void Stop(TDownloadTask&, TProcessType) override { Missing(stop_, "Stop", false); }
  void LockActiveTasks() override { Missing(lock_, "LockActiveTasks", false); }
  // Silent, as the LockActiveTasks before it has already reported the gap.
  void UnlockActiveTasks() override {}
  void StopActiveTasks() override { Missing(stopActive_, "StopActiveTasks", false); }
  void ShowSummary() override { Missing(summary_, "ShowSummary", false); }

 private:
  static bool Missing(std::atomic<bool>& said, const char* operation, bool answer) {
    // exchange lets only the first caller of an operation through, even when several threads
    // arrive together.
    if (!said.exchange(true)) {
      if (TLog* log = gLog.Get()) {
        log->AddText(std::string("No sync process host is installed for ") + operation,
                     "TSyncProcessHost", false);
      }
    }
    return answer;
  }
  std::atomic<bool> startLoad_{false}, setLoaded_{false}, createDir_{false}, stop_{false},
      lock_{false}, stopActive_{false}, summary_{false};
};

TServiceSlot<ISyncProcessHost>& Slot() {
  // Built on the first call, so the slot does not depend on the order in which static objects of
  // other source files are set up.
  static TServiceSlot<ISyncProcessHost> slot("SyncProcessHost");
  return slot;
}

// The scheduler's calls go to the tasks' own operations and the sync
// controller's lists. The operations are called qualified: unqualified, a
// call would find this host's member of the same name and call itself.
class TEngineProcessHost : public ISyncProcessHost {
 public:
  bool StartLoad(TDownloadTask& task, TProcessType processType, WindowHandle handle) override {
    return vexil::StartLoad(task, processType, handle);
  }
  void SetLoaded(TDownloadTask& task, TProcessType processType, WindowHandle handle) override {
    vexil::SetLoaded(task, processType, handle);
  }
  void CreateDir(TDownloadTask& task, TProcessType processType) override {
    vexil::CreateDir(task, processType);
  }
  void Stop(TDownloadTask& task, TProcessType processType) override {
    vexil::Stop(task, processType);
  }
  // Enter and Leave must name the same lock type and stay paired; Execute therefore unlocks on its
  // exception path too.
  void LockActiveTasks() override { Sync().ActiveTasks.cs.Enter(TLockType::ltLockForWrite); }
  void UnlockActiveTasks() override { Sync().ActiveTasks.cs.Leave(TLockType::ltLockForWrite); }
  void StopActiveTasks() override { StopDTasks(Sync().ActiveTasks); }
  void ShowSummary() override {}
};

}  // namespace

void SetSyncProcessHost(std::shared_ptr<ISyncProcessHost> host) {
  Slot().Set(std::move(host));
}

std::shared_ptr<ISyncProcessHost> SyncProcessHost() {
  if (auto host = Slot().Get()) return host;
  // One fallback serves the whole program: its flags remember what was logged, so a new object on
  // each call would repeat the messages.
  static const auto unwired = std::make_shared<TUnwiredHost>();
  return unwired;
}

void RegisterSyncProcessHost() {
  SetSyncProcessHost(std::make_shared<TEngineProcessHost>());
}

}  // namespace vexil
