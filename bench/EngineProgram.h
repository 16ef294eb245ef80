#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "database/DB.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/UserOptions.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "serverapi/Account.h"
#include "serverapi/InetStatus.h"
#include "sync/SyncTransferThreads.h"
#include "transfer/SyncProcess.h"

namespace vexil::bench {

// The password hash of the bench accounts, on both sides.
inline constexpr const char* kEnginePassword = "md5:0123456789abcdef0123456789abcdef";

// The program as far as sync transfers need it, in `data`: log, options, a
// signed-in premium account at the service's API `base`, the sync database,
// the sync process and the engine's transfer threads.
inline void StartEngineProgram(const std::filesystem::path& data, const std::string& base,
                               const std::string& login) {
  CreateGlobals();
  gDesktop.Set(std::make_unique<TDesktop>());
  CreateTranslation();
  StartLog();
  Log().SetLogFileName((data / "errors.log").string());
  gUserOptions.Set(std::make_unique<TUserOptions>());
  TDesktop& desktop = Desktop();
  desktop.Path.myUserDir = (data / "user").string();
  desktop.Path.partsDir = (data / "user" / "parts").string();
  desktop.Path.tempDir = (data / "tmp").string();
  std::filesystem::create_directories(desktop.Path.myUserDir);
  std::filesystem::create_directories(desktop.Path.tempDir);
  desktop.SetApiAddr(base + "/jax3/DesktopApp");
  desktop.apiAddrDefault = desktop.ApiAddr();
  auto account = std::make_unique<TAccount>();
  account->FLogin = login;
  account->password = kEnginePassword;
  account->premium = true;
  gAccount.Set(std::move(account));
  InetStatus().ApiServerInfo().SetState(TServerState::ssOk);
  desktop.FLoggedIn = true;
  CreateInterfaceController();
  CreateGlobalDB(desktop.Path.myUserDir + "/sync.db");
  GlobalDB()->CreateDB();
  auto sync = std::make_unique<TSync>();
  sync->Process = std::make_shared<TSyncProcess>();
  gSync.Set(std::move(sync));
  SetTransferTaskHooks(std::make_shared<TSyncTransferThreads>());
}

// Runs the registered benchmarks "Engine" and "HttpLayer" (2 iterations
// each, real time) and prints the engine's ratio against `target`: to the
// HTTP layer, or to the larger of it and `floor` when one is named (a part
// of the engine's work that alone sets a bound to the engine, such as the
// hash of every byte); then `stop` (the service, the data folder) and the
// end of the process. The program's objects stay to the end: its threads
// are gone, and nothing tears them down under a thread on its way out.
[[noreturn]] inline void RunEngineAgainstHttpLayer(int argc, char** argv,
                                                   const std::function<void()>& stop, double target,
                                                   const std::string& floor = "") {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string engine = "Engine/iterations:2/real_time";
  const std::string http = "HttpLayer/iterations:2/real_time";
  if (floor.empty()) {
    reporter.PrintRatio(engine, http, target);
  } else {
    reporter.PrintRatioToLarger(engine, {http, floor + "/iterations:2/real_time"}, target);
  }
  StopLog();
  stop();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace vexil::bench
