// The sync mode of the test host: the whole engine without windows, with
// the controller's duties around it (the sync folder of the account's root,
// its synchronization and the history timer).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "database/DB.h"
#include "explorer/OverIcon.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/ShellIcon.h"
#include "foundation/UserOptions.h"
#include "model/SyncController.h"
#include "model/SyncQueueRow.h"
#include "model/TransferRow.h"
#include "platform/Clock.h"
#include "sync/FolderMonitor.h"
#include "sync/SyncControllerWork.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncList.h"
#include "sync/SyncListCreate.h"
#include "sync/SyncQueue.h"
#include "tests/support/host/HostProgram.h"
#include "transfer/SyncProcess.h"
#include "transfer/SyncProcessHost.h"
#include "transfer/TransferThreads.h"

namespace vexil::host {
namespace {

using namespace std::chrono_literals;
using DTS = TDownloadTaskStatus;
using S = TSyncTaskStatus;

// No window and no start-up around the engine: never after a crash, no
// previous folder's path, the history timer driven below, no task lists.
class TWindowlessHost : public ISyncEngineHost {
 public:
  bool StartedAfterCrash() override { return false; }
  bool UsingOldFolderPath() override { return false; }
  void OnCheckSiteHistoryFinished() override {}
  void UpdateTasksLists() override {}
};

bool HistoryPassRuns() {
  const auto slot = Sync().CheckSiteHistoryThread;
  const std::lock_guard guard(slot->lock);
  return slot->exists && !slot->suspended;
}

bool TransfersLeft() {
  const TDTSSet inWork{DTS::dtsReady,       DTS::dtsLoading,     DTS::dtsStoped,  DTS::dtsStoping,
                       DTS::dtsCheckingMD5, DTS::dtsGettingData, DTS::dtsChanging};
  const auto left = GlobalDB()->GetDTasksEx(0, {TDownloadTaskParam::dtpStatus}, 0, inWork, false,
                                            TSyncTaskAction::staNone, 1, false);
  return !left || left->Count() > 0;
}

bool ItemsLeft(const TSyncFolder& folder) {
  const auto left = GlobalDB()->GetSTasksEx(
      folder.ID, 1, {TSyncTaskParam::stpStatus, TSyncTaskParam::stpStopType}, 0,
      {S::stsNew, S::stsAnalyzing}, false, TSyncStopType::sstNone, 0);
  return !left || left->Count() > 0;
}

// Nothing runs and nothing waits but the polling of the server's history:
// the folder is analysed, no thread of the engine works on it, and no
// transfer is left. New items are counted apart (ItemsLeft).
bool NoWorkLeft(TSyncFolder& folder) {
  const TThreadCount& threads = gThreadCount;
  return folder.Status() == TSyncFolderStatus::sfsAnalyzed && threads.AnalyzeSFolder == 0 &&
         threads.AnalyzeSTask == 0 && threads.StartSync == 0 && threads.SyncQueue == 0 &&
         !Sync().Process->Active() && !folder.QueueInProcess &&
         SyncQueueOf(folder).TasksCount() == 0 && !TransfersLeft();
}

// No work and no history pass either.
bool EngineIdle(TSyncFolder& folder) {
  return NoWorkLeft(folder) && !folder.CheckHistoryInProcess && !HistoryPassRuns();
}

TSyncFolderRef SyncFolderOf(const std::string& root, bool& created) {
  TSyncList& list = Sync().List;
  Load(list);
  created = false;
  if (TSyncFolderRef stored = list.FirstSFolderRef(); stored.get() != nullptr) return stored;
  created = true;
  return CreateSFolder(list, "Corvane", 0, root, 0, 0);
}

// Items of the folder in error (a few are enough to tell).
int ItemsInError(const TSyncFolder& folder) {
  const auto stopped = GlobalDB()->GetSTasksEx(folder.ID, 100, {TSyncTaskParam::stpStopType}, 0, {},
                                               false, TSyncStopType::sstError, 0);
  return stopped ? stopped->Count() : -1;
}

// Written whole under another name and renamed, so that a reader never
// sees half of it.
void WriteStatus(const std::string& file, bool idle, const TSyncFolder& folder) {
  const std::string part = file + ".new";
  std::ofstream(part, std::ios::trunc) << "idle=" << (idle ? 1 : 0) << "\n"
                                       << "errors=" << ItemsInError(folder) << "\n";
  std::error_code error;
  std::filesystem::rename(part, file, error);
}

// Synchronizes the folder rooted at `root`, runs the history timer and
// hands the engine's state to `settled` every 200 ms (idle: `idle` held for
// a whole second) until it answers true (0) or boundSeconds have passed (3).
int DriveEngine(WindowHandle window, const std::string& root, int boundSeconds,
                const std::function<bool(TSyncFolder&)>& idle,
                const std::function<bool(bool idle, TSyncFolder&)>& settled) {
  InstallSyncEngine(std::make_shared<TWindowlessHost>());
  RegisterFolderMonitor(*InterfaceController());
  bool created = false;
  TSyncFolderRef held = SyncFolderOf(root, created);
  TSyncFolder& folder = *held.get();
  Synchronize(folder, window, created, false, false);
  const auto repeat = std::chrono::seconds(std::max(1, UserOptions().Sync.RepeatAnalyze));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
  auto nextHistory = std::chrono::steady_clock::now() + repeat;
  int idleChecks = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
    if (std::chrono::steady_clock::now() >= nextHistory) {
      CheckSiteHistory(window, {});
      nextHistory += repeat;
    }
    // Idle for a whole second: the last transfer's follow-ups are done too.
    // The new items are counted only then: a count reads every item of the
    // folder (100,000 in the benchmark's large tree), and with nothing
    // running meanwhile none can have come.
    idleChecks = idle(folder) ? idleChecks + 1 : 0;
    if (idleChecks >= 5 && ItemsLeft(folder)) idleChecks = 0;
    if (settled(idleChecks >= 5, folder)) return 0;
  }
  std::fprintf(stderr, "the engine did not settle within %d s\n", boundSeconds);
  return 3;
}

}  // namespace

int RunSyncEngine(WindowHandle window, const std::string& root, int boundSeconds) {
  return DriveEngine(window, root, boundSeconds, EngineIdle,
                     [](bool idle, TSyncFolder&) { return idle; });
}

int ServeSyncEngine(WindowHandle window, const std::string& root, const std::string& statusFile,
                    int boundSeconds) {
  // The overlay file lies in the user's folder, where the test reads it.
  Desktop().Path.userDir = Desktop().Path.myUserDir;
  BindOverlayIcons(*InterfaceController());
  Desktop().ShellIcon.Set(std::make_shared<TShellIcon>());
  // The history is asked every second or so: its passes are no work left.
  return DriveEngine(window, root, boundSeconds, NoWorkLeft, [&](bool idle, TSyncFolder& folder) {
    WriteStatus(statusFile, idle, folder);
    return false;
  });
}

}  // namespace vexil::host
