/*
 * Sets up and ends the process state that the host's modes share. The functions build on each
 * other through global holders: StartProgram fills the desktop state and the user options, SignIn
 * changes that state and adds the account, and OpenUserData opens the database and adds the sync
 * controller. EnterSandbox changes the environment, so it belongs before them; EndProgram leaves
 * everything standing.
 */
#include "tests/support/host/HostProgram.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "database/DB.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "serverapi/Account.h"
#include "serverapi/InetStatus.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncActions.h"
#include "tests/support/SandboxLayout.h"
#include "transfer/DownloadOptMan.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/SyncProcess.h"

namespace vexil::host {
namespace {

MessageBus& Bus() {
  return MessageBus::Instance();
}

// Transfers that a killed run left running are ready again: the transfer
// process alone runs them.
void ReadyLeftTransfers() {
  using S = TDownloadTaskStatus;
  auto left = GlobalDB()->GetDTasksEx(
      0, {TDownloadTaskParam::dtpStatus}, 0,
      {S::dtsGettingData, S::dtsLoading, S::dtsCheckingMD5, S::dtsStoping, S::dtsChanging}, false,
      TSyncTaskAction::staNone, 100000, false);
  for (int i = 0; left && i < left->Count(); ++i) {
    TDownloadTask& task = *left->GetItems(i);
    task.Status = S::dtsReady;
    Save(task, TProcessType::ptSync, {TDownloadTaskParam::dtpStatus});
  }
}

}  // namespace

THostWindow::THostWindow() {
  handle_ = Bus().CreateWindow(loop_, [](Message& m) -> LResult {
    if (m.msg != WM_SET_ACTION_FOR_DELETE_ON_SERVER) return 0;
    // The cast throws unless the payload holds exactly a TSyncTask*, so a sender of this message
    // must post that type.
    return DeleteQuestionResult(GetActionForDeleteOnServer(*std::any_cast<TSyncTask*>(m.payload)));
  });
  // Started last, so that the window and its handle exist before the loop runs.
  thread_ = std::thread([this] { loop_.Run(); });
}

THostWindow::~THostWindow() {
  // Quit has to precede join, which waits for Run to return; only then are the members destroyed,
  // so the loop outlives its thread.
  Bus().DestroyWindow(handle_);
  loop_.Quit();
  thread_.join();
}

std::map<std::string, std::string> ReadArguments(int argc, char** argv) {
  std::map<std::string, std::string> args;
  // A last name without a value is dropped, and a repeated name keeps its last value. With argc 4,
  // i = 1 takes a pair and i = 3 ends the loop, as 4 < 4 fails.
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  return args;
}

void EnterSandbox(const std::string& dir) {
  for (const auto& [name, relative] : test::kSandboxLayout) {
    const std::filesystem::path path = std::filesystem::path(dir) / relative;
    std::error_code error;
    std::filesystem::create_directories(path, error);
    ::chmod(path.c_str(), 0700);
    ::setenv(name, path.c_str(), 1);
  }
}

void StartProgram(const std::string& userDir, const std::string& computerName) {
  CreateGlobals();
  gDesktop.Set(std::make_unique<TDesktop>());
  CreateTranslation();
  StartLog();
  Log().SetLogFileName(userDir + "/errors.log");
  auto options = std::make_unique<TUserOptions>();
  options->Path = userDir;
  options->Load();
  // Needs the loaded options and comes before the move, which leaves the local pointer empty.
  EnablePlanners(*options);
  gUserOptions.Set(std::move(options));
  UserOptions().SetComputerName(computerName);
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
  // The history service answers on the API's host and port.
  const std::size_t host = api.find("://") == std::string::npos ? 0 : api.find("://") + 3;
  desktop.SetServer(api.substr(host, api.find('/', host) - host));
  auto account = std::make_unique<TAccount>();
  account->FLogin = login;
  account->password = password;
  gAccount.Set(std::move(account));
  InetStatus().ApiServerInfo().SetState(TServerState::ssOk);
  // Holds during the login call and is then replaced by its outcome, so a refused sign-in leaves
  // it false.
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

void OpenUserData(const std::string& userDir, bool engine) {
  CreateGlobalDB(userDir + "/sync.db");
  GlobalDB()->CreateDB();
  if (engine) {
    GlobalDB()->StopDTasks();
  } else {
    ReadyLeftTransfers();
  }
  auto sync = std::make_unique<TSync>();
  sync->Process = std::make_shared<TSyncProcess>();
  gSync.Set(std::move(sync));
}

void EndProgram(int code) {
  StopLog();
  // _exit runs no static destructors and flushes no stdio buffers, so they are written out here.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace vexil::host
