// The test host: a small program that does what the client does around its
// sync engine, in one of two modes.
//
// Transfer mode (the kill tests): signs in to the service, opens the user's
// sync.db, loads the sync folders and runs the sync transfer process until
// the process has nothing left to start, then exits 0. A test may kill it at
// any moment with SIGKILL and start it again on the same folders. Transfers
// left running by a killed run are made ready again first.
//
//   transfer_host --api URL --login LOGIN --password HASH --user-dir DIR
//
// Sync mode (the end-to-end tests): the whole engine headless, with the
// controller's duties: sign-in, the stored sync folders, the sync folder of
// the account's root at ROOT on the first run, its synchronization and the
// history timer; exits 0 once nothing is left to do, 3 when the engine did
// not settle within SECONDS (default 240). With --sandbox, HOME, the XDG
// folders and TMPDIR are moved below DIR first.
//
//   transfer_host --mode sync --api URL --login LOGIN --password HASH
//                 --user-dir DIR --root ROOT --computer NAME
//                 [--sandbox DIR] [--bound SECONDS]
//
// Serve mode: the sync mode kept running until it is ended (or SECONDS,
// default 3600, have passed), for a test that changes the trees meanwhile;
// it writes the engine's state to DIR/status every 200 ms (idle=0|1,
// errors=N), answers its dialogs from DIR/answers and records them in
// DIR/dialogs (HostDialogs.h), and keeps the overlay file DIR/overlay.db.
//
//   transfer_host --mode serve (the arguments of the sync mode)
//
// Otherwise the environment (HOME, the XDG folders, TMPDIR) is the caller's
// sandbox. The user options are read from DIR/options.xml when it exists.
// With --heap-report FILE the sync and transfer modes write the heap in use
// at their end into FILE. Exit 1: the sign-in was refused; 2: bad arguments.
#include <malloc.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "database/DB.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "platform/Thread.h"
#include "serverapi/Account.h"
#include "sync/SyncTransferThreads.h"
#include "tests/support/host/HostDialogs.h"
#include "tests/support/host/HostProgram.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/SyncProcess.h"
#include "transfer/SyncProcessHost.h"

namespace vexil::host {
namespace {

// The task operations the scheduler calls, on the tasks themselves (called
// qualified: unqualified, a call would find this host's member of the same
// name); the end of the scheduler's run is what the host waits for.
class THostProcess : public ISyncProcessHost {
 public:
  bool StartLoad(TDownloadTask& task, TProcessType processType, WindowHandle handle) override {
    return vexil::StartLoad(task, processType, handle);
  }
  void SetLoaded(TDownloadTask& task, TProcessType, WindowHandle) override {
    task.LoadSize = task.FileSize.load();
    vexil::SetStatus(task, TProcessType::ptSync, TDownloadTaskStatus::dtsLoaded);
  }
  void CreateDir(TDownloadTask& task, TProcessType) override {
    vexil::SetStatus(task, TProcessType::ptSync, TDownloadTaskStatus::dtsLoaded);
  }
  void Stop(TDownloadTask& task, TProcessType processType) override {
    vexil::Stop(task, processType);
  }
  void LockActiveTasks() override {}
  void UnlockActiveTasks() override {}
  void StopActiveTasks() override {}
  void ShowSummary() override {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  void WaitForEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

void LoadStoredFolders() {
  if (auto folders = GlobalDB()->GetSFolders()) {
    for (int i = 0; i < folders->Count(); ++i) Sync().List.Add(folders->GetItems(i));
    folders->Clear();
  }
}

// The heap in use (small blocks and mapped ones) into `path`, in bytes, as
// the engine left it: what its rows and lists hold once the work ended.
void ReportHeap(const std::string& path) {
  if (path.empty()) return;
  const struct mallinfo2 heap = mallinfo2();
  if (std::FILE* out = std::fopen(path.c_str(), "w")) {
    std::fprintf(out, "%zu\n", heap.uordblks + heap.hblkhd);
    std::fclose(out);
  }
}

int RunTransfers(WindowHandle window) {
  LoadStoredFolders();
  auto host = std::make_shared<THostProcess>();
  SetSyncProcessHost(host);
  SetTransferTaskHooks(std::make_shared<TSyncCompletionThreads>());
  Sync().Process->Start(window);
  host->WaitForEnd();
  return 0;
}

}  // namespace
}  // namespace vexil::host

int main(int argc, char** argv) {
  using namespace vexil;
  using namespace vexil::host;
  // As the program does.
  KeepHeapSmall();
  auto args = ReadArguments(argc, argv);
  const std::string userDir = args["--user-dir"];
  const bool serveMode = args["--mode"] == "serve";
  const bool syncMode = serveMode || args["--mode"] == "sync";
  if (userDir.empty() || args["--api"].empty() || (syncMode && args["--root"].empty())) {
    std::fprintf(stderr,
                 "usage: %s [--mode sync --root ROOT --computer NAME [--sandbox DIR] "
                 "[--bound SECONDS]] --api URL --login LOGIN --password HASH --user-dir DIR\n",
                 argv[0]);
    return 2;
  }
  if (!args["--sandbox"].empty()) EnterSandbox(args["--sandbox"]);
  StartProgram(userDir, args["--computer"].empty() ? "host" : args["--computer"]);
  auto window = std::make_shared<THostWindow>();
  InterfaceController()->MainWindow.Set(window);
  if (!SignIn(args["--api"], args["--login"], args["--password"])) {
    std::fprintf(stderr, "sign-in refused\n");
    EndProgram(1);
  }
  // What the account data load of the client gives: the uploads check it.
  Account().UpdateFreeSpace(window->GetHandle(), false);
  OpenUserData(userDir, syncMode);
  const int bound =
      args["--bound"].empty() ? (serveMode ? 3600 : 240) : std::atoi(args["--bound"].c_str());
  if (serveMode) {
    SetDialogService(MakeScriptedUser(userDir));
    EndProgram(ServeSyncEngine(window->GetHandle(), args["--root"], userDir + "/status", bound));
  }
  // The rows are final once the work ended; threads may still be on their
  // way out, so the program ends without tearing its objects down under them.
  const int status = syncMode ? RunSyncEngine(window->GetHandle(), args["--root"], bound)
                              : RunTransfers(window->GetHandle());
  ReportHeap(args["--heap-report"]);
  EndProgram(status);
}
