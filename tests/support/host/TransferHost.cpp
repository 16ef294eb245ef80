// The transfer host of the kill tests: a small program that does what the
// client does around its sync transfers and nothing else. It signs in to the
// service, opens the user's sync.db, loads the sync folders and runs the sync
// transfer process until the process has nothing left to start, then exits
// 0 (1 when it could not sign in, 2 on bad arguments). A test may kill it at
// any moment with SIGKILL and start it again on the same folders.
//
//   transfer_host --api URL --login LOGIN --password HASH --user-dir DIR
//
// The environment (HOME, the XDG folders, TMPDIR) is the caller's sandbox.
// The user options are read from DIR/options.xml when it exists. Transfers
// left running by a killed run are made ready again first.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/Desktop.h"
#include "foundation/DownloadTask.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/Sync.h"
#include "foundation/UserOptions.h"
#include "localization/Translation.h"
#include "platform/MessageBus.h"
#include "serverapi/Account.h"
#include "serverapi/InetStatus.h"
#include "serverapi/MyWeb.h"
#include "transfer/DownloadOptMan.h"
#include "transfer/SyncProcess.h"
#include "transfer/SyncProcessHost.h"
#include "transfer/TransferThreads.h"

namespace vexil {
namespace {

// The main window: takes the workers' messages and drops them.
class THostWindow : public IMainWindowState {
 public:
  THostWindow() {
    handle_ = Bus().CreateWindow(loop_, [](Message&) { return LResult{0}; });
    thread_ = std::thread([this] { loop_.Run(); });
  }
  ~THostWindow() override {
    Bus().DestroyWindow(handle_);
    loop_.Quit();
    thread_.join();
  }
  bool MainFormVisible() override { return false; }
  void ShowApplicationWindow() override {}
  WindowHandle GetHandle() override { return handle_; }

 private:
  static MessageBus& Bus() { return MessageBus::Instance(); }
  MessageLoop loop_;
  WindowHandle handle_ = 0;
  std::thread thread_;
};

// The task operations the scheduler calls, on the tasks themselves; the end
// of the scheduler's run is what the host waits for.
class THostProcess : public ISyncProcessHost {
 public:
  bool StartLoad(TDownloadTask& task, TProcessType processType, WindowHandle handle) override {
    return task.StartLoad(processType, handle);
  }
  void SetLoaded(TDownloadTask& task, TProcessType, WindowHandle) override {
    task.LoadSize = task.FileSize;
    task.SetStatus(TProcessType::ptSync, TDownloadTaskStatus::dtsLoaded);
  }
  void CreateDir(TDownloadTask& task, TProcessType) override {
    task.SetStatus(TProcessType::ptSync, TDownloadTaskStatus::dtsLoaded);
  }
  void Stop(TDownloadTask& task, TProcessType processType) override { task.Stop(processType); }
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

std::map<std::string, std::string> ReadArguments(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  return args;
}

void StartProgram(const std::string& userDir) {
  CreateGlobals();
  gDesktop.Set(std::make_unique<TDesktop>());
  CreateTranslation();
  StartLog();
  Log().SetLogFileName(userDir + "/errors.log");
  auto options = std::make_unique<TUserOptions>();
  options->Path = userDir;
  options->Load();
  EnablePlanners(*options);
  gUserOptions.Set(std::move(options));
  UserOptions().SetComputerName("host");
  TDesktop& desktop = Desktop();
  desktop.Path.myUserDir = userDir;
  desktop.Path.partsDir = userDir + "/parts";
  desktop.Path.tempDir = userDir + "/tmp";
  std::error_code error;
  std::filesystem::create_directories(desktop.Path.partsDir, error);
  std::filesystem::create_directories(desktop.Path.tempDir, error);
  CreateInterfaceController();
}

bool SignIn(const std::string& api, const std::string& login, const std::string& password) {
  TDesktop& desktop = Desktop();
  desktop.SetApiAddr(api);
  desktop.apiAddrDefault = api;
  auto account = std::make_unique<TAccount>();
  account->FLogin = login;
  account->password = password;
  gAccount.Set(std::move(account));
  InetStatus().ApiServerInfo().SetState(TServerState::ssOk);
  desktop.FLoggedIn = true;
  const IMyWeb web = AcquireMyWeb();
  const bool signedIn = web && web->login(true).empty();
  desktop.FLoggedIn = signedIn;
  if (signedIn) {
    // The limits the account data of the program would bring.
    TAccount& account = Account();
    bool isError = false;
    account.premium = web->isAccountPremium(isError);
    account.OwnedSizeLimit = web->getOwnedSizeLimit();
    account.NotOwnedSizeLimit = web->getNotOwnedSizeLimit();
  }
  return signedIn;
}

// Transfers that a killed run left running are ready again, as the
// program's start makes them.
void ReadyLeftTransfers() {
  using S = TDownloadTaskStatus;
  auto left = GlobalDB()->GetDTasksEx(
      0, {TDownloadTaskParam::dtpStatus}, 0,
      {S::dtsGettingData, S::dtsLoading, S::dtsCheckingMD5, S::dtsStoping, S::dtsChanging}, false,
      TSyncTaskAction::staNone, 100000, false);
  for (int i = 0; left && i < left->Count(); ++i) {
    TDownloadTask& task = *left->GetItems(i);
    task.Status = S::dtsReady;
    task.Save(TProcessType::ptSync, {TDownloadTaskParam::dtpStatus});
  }
}

void OpenUserData(const std::string& userDir) {
  CreateGlobalDB(userDir + "/sync.db");
  GlobalDB()->CreateDB();
  ReadyLeftTransfers();
  auto sync = std::make_unique<TSync>();
  if (auto folders = GlobalDB()->GetSFolders()) {
    for (int i = 0; i < folders->Count(); ++i) sync->List.Add(folders->GetItems(i));
    folders->Clear();
  }
  sync->Process = std::make_shared<TSyncProcess>();
  gSync.Set(std::move(sync));
}

}  // namespace
}  // namespace vexil

int main(int argc, char** argv) {
  using namespace vexil;
  auto args = ReadArguments(argc, argv);
  const std::string userDir = args["--user-dir"];
  if (userDir.empty() || args["--api"].empty()) {
    std::fprintf(stderr, "usage: %s --api URL --login LOGIN --password HASH --user-dir DIR\n",
                 argv[0]);
    return 2;
  }
  StartProgram(userDir);
  auto window = std::make_shared<THostWindow>();
  gInterfaceController.Get()->MainWindow.Set(window);
  if (!SignIn(args["--api"], args["--login"], args["--password"])) {
    std::fprintf(stderr, "sign-in refused\n");
    StopLog();
    _exit(1);
  }
  // What the account data load of the client gives: the uploads check it.
  Account().UpdateFreeSpace(window->GetHandle(), false);
  OpenUserData(userDir);
  auto host = std::make_shared<THostProcess>();
  SetSyncProcessHost(host);
  SetTransferTaskHooks(std::make_shared<TTransferThreads>());
  Sync().Process->Start(window->GetHandle());
  host->WaitForEnd();
  // The rows are final once the scheduler ended; the threads of the last
  // task may still be on their way out, so the program ends without
  // tearing its objects down under them.
  StopLog();
  std::fflush(nullptr);
  _exit(0);
}
