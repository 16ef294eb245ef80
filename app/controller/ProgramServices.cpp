#include "app/controller/ProgramServices.h"

#include <chrono>
#include <thread>

#include "app/controller/AccountFolders.h"
#include "app/controller/DesktopDatabase.h"
#include "app/controller/DesktopOperations.h"
#include "app/controller/GUI.h"
#include "app/controller/MainController.h"
#include "app/controller/NautilusShell.h"
#include "app/controller/ProgramReaders.h"
#include "app/controller/ProgramTransferHooks.h"
#include "app/notify/HintController.h"
#include "app/notify/HintManager.h"
#include "app/stats/GALog.h"
#include "app/stats/SyncTester.h"
#include "app/tray/CorvaneTrayIcon.h"
#include "app/tray/QtTrayIconView.h"
#include "app/tray/TrayWinController.h"
#include "app/update/ProcessingController.h"
#include "app/update/UpdateCheck.h"
#include "app/update/UpdateSignature.h"
#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "explorer/OverIcon.h"
#include "foundation/AppRegistry.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MainThreadWait.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcVersions.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/Clock.h"
#include "platform/ReusedThreads.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/InetCheck.h"
#include "serverapi/InetStatus.h"
#include "serverapi/MyWeb.h"
#include "sync/FolderMonitor.h"
#include "sync/SizeManager.h"
#include "sync/SyncEngine.h"
#include "sync/SyncHistory.h"
#include "sync/SyncList.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;
constexpr auto kWorkerBound = 10s;
constexpr auto kShellThreadBound = 3s;

// The main window as the foundation's tray and shell helpers see it. The
// desktop gives each shown window of the program its own taskbar entry, and
// the tray and notification windows are tool windows without one, so there
// is no window of the application itself to show or hide.
class TMainWindowState : public IMainWindowState {
 public:
  bool MainFormVisible() override { return MainController().FormVisible(); }
  void ShowApplicationWindow() override {}
  WindowHandle GetHandle() override { return MainController().Handle(); }
};

std::string SignedInLogin() {
  const TAccount* account = gAccount.Get();
  return account ? account->Login() : std::string();
}

// The local data of a sign-in: sync.db checked, its sync folders and newest
// history loaded, the work tables cleared; then the account's folder list,
// which only the wizard's folder tree would fill otherwise.
void LoadLocalData() {
  CheckDB();
  if (!Load(Sync().List)) throw TDBException(TranslatedText("Errors", "loadToDBs"));
  SyncHistory()->LoadLastUpdates();
  ClearTables();
  LoadAccountFolders();
}

// A sync root started while the previous folder's path is still kept uses
// it up instead of announcing a new folder.
bool UsingOldFolderPath() {
  if (!OldFolderPathExists()) return false;
  UsingOldFolderPathDone();
  return true;
}

std::optional<TLogUploadParams> LogUploadParams() {
  const TDesktop* desktop = gDesktop.Get();
  if (desktop == nullptr || gUserOptions.Get() == nullptr) return std::nullopt;
  TLogUploadParams params;
  params.host = "http://" + ServerWithPort(*desktop);
  params.version = "sync" + TMyProc::VersionToStr(desktop->Version, true, true, true);
  params.login = SignedInLogin();
  return params;
}

// A top-level analysis ended or the user resumed: the main window's
// server-history check runs again, on the main thread since an analysis
// worker may ask (nothing before the controller exists).
void RestartHistoryCheck() {
  if (!MainControllerExists()) return;
  Synchronize([] {
    if (MainControllerExists()) MainController().OnCheckSiteHistoryFinished();
  });
}

// The engine's word that the lists of items in work changed reaches the
// task windows on the main thread; the worker does not wait for it.
void PostTasksListsUpdate() {
  const auto controller = gInterfaceController.Get();
  if (!controller) return;
  controller->PostMessage(controller->MainHandle(), WM_SYNCHRONIZE, 0, 0, std::function<void()>([] {
                            if (MainControllerExists() && MainController().UpdateTasksLists) {
                              MainController().UpdateTasksLists();
                            }
                          }));
}

// The program as the sync engine's host: the start-up's command line and
// kept folder path, and the main window's timer and lists.
class TProgramSyncHost : public ISyncEngineHost {
 public:
  bool StartedAfterCrash() override { return Desktop().Params.crash; }
  bool UsingOldFolderPath() override { return vexil::UsingOldFolderPath(); }
  void OnCheckSiteHistoryFinished() override { RestartHistoryCheck(); }
  void UpdateTasksLists() override { PostTasksListsUpdate(); }
};

// The counted workers and the threads the sync controller lists (the MD5
// re-check among them, which no counter holds).
bool WorkersRunning() {
  for (const auto& [kind, count] : gThreadCount.Snapshot()) {
    if (count > 0) return true;
  }
  const TSync* sync = gSync.Get();
  return sync != nullptr && sync->ActiveThreads.Running();
}

// Waits (bounded, real time) until no worker runs any more, serving the
// main thread's queue meanwhile: end handlers and the last hand-overs of
// workers on their way out run there. The answer is the wait's own last
// reading.
bool WorkersEndedWithin(std::chrono::steady_clock::duration bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (WorkersRunning()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MainLoop().ProcessPending();
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The kinds of the workers still counted, as "kind=count, ...", for the log
// of an end that could not wait for them.
std::string RunningWorkers() {
  std::string kinds;
  for (const auto& [kind, count] : gThreadCount.Snapshot()) {
    if (count > 0) kinds += (kinds.empty() ? "" : ", ") + kind + "=" + std::to_string(count);
  }
  const TSync* sync = gSync.Get();
  if (sync != nullptr && sync->ActiveThreads.Running()) {
    kinds += std::string(kinds.empty() ? "" : ", ") + "sync";
  }
  return kinds;
}

// The folder monitors end only when told; the summary is told as well, so
// that a wait for its next wake ends at once (the other workers see the
// stop flag).
void StopToldWorkers() {
  TSync* sync = gSync.Get();
  if (sync == nullptr) return;
  if (sync->showSyncSummaryThread) sync->showSyncSummaryThread->Stop();
  sync->List.Lock();
  for (int i = 0; i < sync->List.Count(); ++i) {
    if (TSyncFolder* folder = sync->List.GetItems(i)) folder->StopMonitor();
  }
  sync->List.UnLock();
}

}  // namespace

void StartProgramServices() {
  InstallStackHook();
  // Producers may queue notices from the first moment; no window exists yet.
  SetHintManager(std::make_shared<THintManager>());
  CreateInterfaceController();
  const auto controller = InterfaceController();
  BindOverlayIcons(*controller);
  RegisterFolderMonitor(*controller);
  InstallSyncEngine(std::make_shared<TProgramSyncHost>());
  InstallProgramTransferHooks();
  gSizeManager.Set(std::make_unique<TSizeManager>());
  controller->Registries.Bind([] { return std::make_shared<TAppRegistry>(SignedInLogin); });
  controller->MainWindow.Set(std::make_shared<TMainWindowState>());
  controller->Forms.Bind<ICorvaneTrayIcon>(
      kTrayIconForm, [] { return std::make_shared<TCorvaneTrayIcon>(QtTrayIconSetup()); });
  gAccount.Set(std::make_unique<TAccount>());
  TAccountServices& services = AccountServices();
  services.LoadServerSettings.Set([] { GetWSDLType(); });
  services.SetAppStatus.Set([](TApplicationStatus status) { Desktop().SetAppStatus(status); });
  services.LoadLocalData.Set(LoadLocalData);
  services.HandleUpdateStatus.Set(TUpdateProc::HandleStatus);
  services.CheckUpdate.Set([] { TUpdateProc::Check(nullptr, true, false); });
  InstallUpdateSignatureCheck();
  InstallProgramReaders();
  // A link's code names its item only through the service.
  TMyProc::SetDecodeId([](const std::string& code) {
    const IMyWeb web = AcquireMyWeb();
    return web ? web->decodeId(code) : std::string();
  });
  SetGateListener({[](TApplicationStatus status) {
                     if (TDesktop* desktop = gDesktop.Get()) desktop->SetAppStatus(status);
                   },
                   RestartHistoryCheck});
  Log().SetUploadSource(LogUploadParams);
  StartUsageStatistics();
  InstallUsageStatisticsSinks();
  MainController().StartStatsSession = [] { TGALog::SessionStart(); };
  // The file manager that the start after an installation restarts.
  SetExplorerShell(NautilusShell());
  InstallMainLoopSynchronizer();
}

void InstallMainLoopSynchronizer() {
  // A worker's wait for the main thread gives its transactions up meanwhile:
  // the main thread's handler may need the same database.
  WaitOutsideTransactionsSlot().Set(WaitOutsideTransactions);
  SetThreadSynchronizer([](const std::function<void()>& work) {
    if (MainLoop().OnHandlingThread()) {
      work();
      return;
    }
    const WindowHandle main = MainController().Handle();
    // A stopped loop or a window gone answers at once: the work is dropped
    // rather than run on a thread it was never meant for.
    WaitForMainThread(
        [&] { Bus().SendMessage(main, WM_SYNCHRONIZE, 0, 0, std::function<void()>(work)); });
  });
}

void RemoveMainLoopSynchronizer() {
  SetThreadSynchronizer(nullptr);
  WaitOutsideTransactionsSlot().Set(nullptr);
}

void StartTestInterface() {
  const bool testMode = MainController().FCmdParams.HasParam("-test");
  StartSyncTester(testMode, [](const std::string& Cmd) {
    Synchronize([&Cmd] {
      if (MainControllerExists()) MainController().OnTestProc(Cmd);
    });
  });
}

namespace {

// Later notices are dropped; one on its way to the window still arrives
// before the manager goes.
void FreeHintManager() {
  const auto manager = std::dynamic_pointer_cast<THintManager>(HintManager());
  SetHintManager(nullptr);
  if (manager) manager->WaitForNotices();
}

}  // namespace

bool UnloadProgram(const std::function<void()>& freeForms) {
  if (TDesktop* desktop = gDesktop.Get()) desktop->stopProcess = true;
  // Hits still queued are dropped.
  RemoveUsageStatisticsSinks();
  StopUsageStatistics();
  InetStatus().Stop();
  StopToldWorkers();
  // Told, not waited for here: the wait below serves its last hand-over.
  if (MainControllerExists()) MainController().StopActiveStatusesThread(0ms);
  // Workers wind down on the stop flag.
  const bool ended = WorkersEndedWithin(kWorkerBound);
  MainLoop().Quit();
  // The test interface's last event, and its monitor ended before the
  // objects its commands reach go.
  FreeSyncTester();
  // The standing connection and e-mail checks, and the self-freeing threads
  // nothing else waits for, read the state below.
  StopVerifyCheck();
  StopInetCheck();
  WaitForProbeThreads(kShellThreadBound);
  WaitForShellThreads(kShellThreadBound);
  if (TLog* log = gLog.Get()) {
    log->AddText(
        ended ? "Program end" : "Program end with workers still running: " + RunningWorkers(),
        "<no>", false);
  }
  // A worker still running after the bounds keeps everything it may reach:
  // the process ends without freeing it.
  if (ended) {
    // The transfers' kept threads, idle now, end with the program.
    StopReusedThreads();
    // The main window's destruction frees the engines and the settings.
    if (freeForms) freeForms();
    FreeProcessingController();
    FreeHintController();
    FreeHintManager();
    FreeMainController();
    gSync.Free();
    // The application state's parts: pool, overlay holder (before the
    // connections are closed), connections, check file.
    ResetMyWebPool();
    if (TDesktop* desktop = gDesktop.Get()) desktop->ShellIcon.Set(nullptr);
    FreeGlobalDB();
    // A normal end: the next sign-in finds no trace of a crash.
    if (const TDesktop* desktop = gDesktop.Get(); desktop && !desktop->Path.myUserDir.empty()) {
      DeleteCheckFile();
    }
    FreeGUI();
    // Its watcher reads the objects freed before the manager itself.
    if (TSizeManager* sizes = gSizeManager.Get()) sizes->Stop();
    FreeGlobals();
    FreeInterfaceController();  // the tray icon leaves the tray-window controller
    FreeTrayWinController();
    FreeTranslation();
  }
  ReleaseInstanceMutex();
  StopLog();
  return ended;
}

}  // namespace vexil
