// The start-up sequence of the main controller in the test's process, as a
// recording of its steps and of the main window's calls.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

#include "app/controller/DesktopOperations.h"
#include "app/controller/ExplorerRun.h"
#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/stats/GALog.h"
#include "app/tests/QuietSyncForm.h"
#include "app/tests/RecordingHints.h"
#include "app/tests/RecordingMainForm.h"
#include "app/tests/RecordingTrayIcon.h"
#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/AppRegistry.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MainThreadWait.h"
#include "foundation/Notifications.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "platform/Autostart.h"
#include "platform/NamedMutex.h"
#include "serverapi/Account.h"
#include "serverapi/ConnectionGate.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

class StartupSequenceTest : public SandboxTest {
 protected:
  StartupSequenceTest() {
    CreateGlobals();
    StartLog();
    CreateTranslation();
    StartProgramServices();
    CreateDesktop();
    SetHintManager(hints);
  }
  ~StartupSequenceTest() override {
    // A start after an installation restarts the file manager on a thread of
    // its own, which reads the environment the sandbox puts back.
    EXPECT_TRUE(
        Eventually([] { return gThreadCount.ExplorerRun.load() == 0; }, std::chrono::seconds(20)));
    // The usage statistics the program services started end with them.
    RemoveUsageStatisticsSinks();
    StopUsageStatistics();
    // The program services handed workers' work to this test's main window.
    RemoveMainLoopSynchronizer();
    SetHintManager(nullptr);
    ReleaseInstanceMutex();
    gSync.Free();
    FreeGlobals();
    FreeInterfaceController();
    FreeTranslation();
    StopLog();
  }

  // Runs the sequence with the switches; the answer of OnFormCreate.
  bool Start(const std::vector<std::string>& args) {
    controller = std::make_unique<TMainController>(args);
    controller->OnStep = [this](const std::string& step) {
      record.push_back(step);
      if (step == failAt) throw TMyException("step failed");
    };
    controller->AttachForm(&form);
    const bool answer = controller->OnFormCreate(&form);
    controller->DetachForm(&form);
    return answer;
  }
  std::ptrdiff_t At(const std::string& entry) const {
    const auto found = std::find(record.begin(), record.end(), entry);
    return found == record.end() ? -1 : found - record.begin();
  }
  std::string LogText() const {
    const fs::path log = sandbox.Home() / ".local/share/Vexil/errors.log";
    return fs::exists(log) ? Sandbox::ReadFile(log) : "";
  }

  std::vector<std::string> record;
  std::string failAt;
  TRecordingMainForm form{record};
  std::shared_ptr<TRecordingHints> hints = std::make_shared<TRecordingHints>();
  std::unique_ptr<TMainController> controller;
};

TEST_F(StartupSequenceTest, TheStepsRunInTheirOrderAndWithoutASignInTheWizardIsAskedFor) {
  EXPECT_TRUE(Start({"-debug"}));
  const std::vector<std::string> expectedOrder = {"Timers",
                                                  "form:FolderStatusTimer(True)",
                                                  "form:ActiveStatusTimer(False)",
                                                  "form:AvgSpeedTimer(False)",
                                                  "HandleParamStr",
                                                  "CheckIfRun",
                                                  "ClearSyncFolderPath",
                                                  "TDownload",
                                                  "TUpload",
                                                  "TSync",
                                                  "LogPaths",
                                                  "Options",
                                                  "Autorun",
                                                  "UpdateNotice",
                                                  "SetTranslation",
                                                  "form:SetTranslation",
                                                  "SetControls",
                                                  "form:SetControls",
                                                  "TrayIcon",
                                                  "SignIn",
                                                  "SendSession"};
  std::ptrdiff_t last = -1;
  for (const std::string& entry : expectedOrder) {
    SCOPED_TRACE(entry);
    const std::ptrdiff_t at = At(entry);
    EXPECT_GT(at, last);
    last = at;
  }
  EXPECT_EQ(record.back(), "SendSession");
  EXPECT_NE(gSync.Get(), nullptr);
  EXPECT_EQ(Desktop().Path.logFile, (sandbox.Home() / ".local/share/Vexil/errors.log").string());
  // The language at start reaches every window, then the wizard is asked for.
  const auto messages = form.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].msg, WM_CHANGE_LANGUAGE);
  EXPECT_EQ(messages[1].msg, WM_OPEN_LOGIN_FORM);
  EXPECT_EQ(messages[1].wParam, 0u);
  EXPECT_EQ(messages[1].lParam, 0);
  EXPECT_LT(At("ProcLangs"), At("form:FindLangs"));
  EXPECT_LT(At("form:FindLangs"), At("TrayWindow"));
  EXPECT_TRUE(hints->hints.empty());
}

TEST_F(StartupSequenceTest, RunOnStartupWritesTheAutostartEntryAndTheOption) {
  EXPECT_TRUE(Start({"-debug", "-runOnStartup"}));
  EXPECT_TRUE(fs::exists(AutostartEntryPath("Vexil")));
  EXPECT_TRUE(UserOptions().General.RunOnWinStartup);
  const std::string options = Sandbox::ReadFile(sandbox.Home() / ".local/share/Vexil/options.xml");
  EXPECT_NE(options.find("<RunOnWinStartup>-1</RunOnWinStartup>"), std::string::npos);
}

// The tray icon is added unless the run follows an installation or update.
TEST_F(StartupSequenceTest, TheTrayIconIsAddedUnlessTheRunFollowsAnInstallOrUpdate) {
  struct TCountingTrayIcon : TRecordingTrayIcon {
    void AddTrayIcon() override { ++added; }
    int added = 0;
  };
  const auto tray = std::make_shared<TCountingTrayIcon>();
  gInterfaceController.Get()->Forms.Bind<ICorvaneTrayIcon>(kTrayIconForm, [tray] { return tray; });
  for (const char* after : {"-install", "-update"}) {
    SCOPED_TRACE(after);
    EXPECT_TRUE(Start({"-debug", "-norestart", after}));
    EXPECT_EQ(tray->added, 0);
    ReleaseInstanceMutex();
    gSync.Free();
  }
  EXPECT_TRUE(Start({"-debug"}));
  EXPECT_EQ(tray->added, 1);
}

TEST_F(StartupSequenceTest, AfterAnUpdateTheUpdatedNoticeNamesTheVersion) {
  // The restart that follows an update meets no file manager of the machine.
  SetExplorerShell({});
  EXPECT_TRUE(Start({"-debug", "-update"}));
  ASSERT_EQ(hints->hints.size(), 1u);
  EXPECT_EQ(hints->hints[0].first, "Vexil has been successfully updated to v4.0.12.0");
  EXPECT_EQ(hints->hints[0].second, htInfo);
  EXPECT_TRUE(Desktop().Params.afterInstall);
}

TEST_F(StartupSequenceTest, AnotherInstanceEndsTheSequenceRightAfterTheCheck) {
  const auto other = NamedMutex::Create(kInstanceMutexName);
  ASSERT_TRUE(other && other->Owned());
  EXPECT_FALSE(Start({"-debug"}));
  EXPECT_EQ(record.back(), "CheckIfRun");
  EXPECT_TRUE(controller->Terminated());
  EXPECT_EQ(gSync.Get(), nullptr);
  EXPECT_TRUE(form.Messages().empty());
}

TEST_F(StartupSequenceTest, AFailingStepIsLoggedAndStartUpStillAnswersTrue) {
  failAt = "Options";
  EXPECT_TRUE(Start({"-debug"}));
  EXPECT_EQ(record.back(), "Options");
  EXPECT_TRUE(Eventually(
      [&] { return LogText().find("TMainController.OnFormCreate") != std::string::npos; }));
}

// What start-up wires into the lower layers: the registry follows whoever
// is signed in, the connection gate's flags reach the application status,
// and a fatal signal leaves its line in the log.
TEST_F(StartupSequenceTest, TheLowerLayersAreWiredToTheSignedInAccountAndTheLog) {
  const std::shared_ptr<IRegistry> registry = Desktop().Registry;
  ASSERT_NE(registry, nullptr);
  gAccount.Get()->SetLogin("ann@example.com");
  registry->SetUserFlag("NoUpdateAsk", true);
  gAccount.Get()->SetLogin("bob@example.com");
  EXPECT_FALSE(registry->GetUserFlag("NoUpdateAsk"));
  gAccount.Get()->SetLogin("ann@example.com");
  EXPECT_TRUE(registry->GetUserFlag("NoUpdateAsk"));

  SetWaitForLogin(TReloginType::rlRelogin, 0);
  EXPECT_EQ(Desktop().AppStatus(), TApplicationStatus::asWaitForLogin);
  SetPausedFlag(true);
  ResetWaitForLogin();
  EXPECT_EQ(Desktop().AppStatus(), TApplicationStatus::asPaused);
  SetPausedFlag(false);

  EXPECT_TRUE(StackHookInstalled());
  Desktop().Path.logFile = (sandbox.Home() / "crash.log").string();
  Log().SetLogFileName(Desktop().Path.logFile);
  Log().AddText("before the crash", "T.M");
  ASSERT_TRUE(Eventually([&] { return fs::exists(Desktop().Path.logFile); }));
  const pid_t child = fork();
  if (child == 0) {
    raise(SIGSEGV);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_NE(Sandbox::ReadFile(Desktop().Path.logFile).find("|||FatalSignal|||SIGSEGV|||"),
            std::string::npos);
}

TEST_F(StartupSequenceTest, TheLogUploadsToTheServiceOfHostTxtAsTheSignedInLogin) {
  std::mutex mutex;
  std::multimap<std::string, std::string> received;
  LoopbackServer server([&](httplib::Server& routes) {
    routes.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      for (const auto& [name, field] : req.files) received.emplace(name, field.content);
      res.set_content("OK", "text/plain");
    });
  });
  EXPECT_TRUE(Start({}));  // not in debug mode, which uploads nothing
  Desktop().SetServer("127.0.0.1", std::to_string(server.Port()));
  gAccount.Get()->SetLogin("ann@example.com");
  Log().AddText("something worth sending", "T.M");
  ASSERT_TRUE(
      Eventually([&] { return LogText().find("something worth sending") != std::string::npos; }));
  Log().SendSession();
  // The start-up's own session upload may reach the service too.
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(mutex);
    const auto [first, last] = received.equal_range("login");
    return std::any_of(first, last, [](const auto& f) { return f.second == "ann@example.com"; });
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(received.count("version"), received.count("login"));
  const auto [first, last] = received.equal_range("version");
  for (auto it = first; it != last; ++it) EXPECT_EQ(it->second.rfind("sync", 0), 0u);
}

}  // namespace
}  // namespace vexil::test

namespace vexil::test {
namespace {

// A window of the main loop, as the main controller's window.
class TLoopForm : public TQuietSyncForm {
 public:
  explicit TLoopForm(WindowHandle handle) : handle_(handle) {}
  void SetVisible(bool) override {}
  bool IsFormVisible() override { return false; }
  WindowHandle GetHandle() override { return handle_; }

 private:
  WindowHandle handle_;
};

// The controller reaches its window only while one is attached, and only a
// main window answers as one.
TEST_F(StartupSequenceTest, FormRaisesWithoutAMainWindowAndShowingRaisesTheWindow) {
  controller = std::make_unique<TMainController>(std::vector<std::string>{});
  const auto formError = [&] {
    try {
      controller->Form();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no exception");
  };
  EXPECT_THROW(controller->Form(), TMyException);
  EXPECT_EQ(formError(), "Main form not found");
  TLoopForm other(0);
  controller->AttachForm(&other);
  EXPECT_EQ(formError(), "TMainController.GetMainForm fail");
  controller->DetachForm(&other);

  controller->AttachForm(&form);
  EXPECT_EQ(&controller->Form(), static_cast<IMainForm*>(&form));
  controller->OnFormShow();
  EXPECT_EQ(record, std::vector<std::string>{"form:Show"});
  controller->DetachForm(&form);
  controller->OnFormShow();  // without a window: nothing, and nothing escapes
  EXPECT_EQ(record.size(), 1u);
}

TEST_F(StartupSequenceTest, TheHistoryTimerChecksTheServerOnlyWhenSignedInWithAFolderAndNotPaused) {
  controller = std::make_unique<TMainController>(std::vector<std::string>{});
  controller->AttachForm(&form);
  gSync.Set(std::make_unique<TSync>());
  const auto checkStarted = [] { return Sync().CheckSiteHistoryThread->exists; };

  controller->OnCheckSiteHistoryTimer();
  EXPECT_FALSE(checkStarted()) << "signed out";
  Desktop().FLoggedIn = true;
  controller->OnCheckSiteHistoryTimer();
  EXPECT_FALSE(checkStarted()) << "no sync folder";
  auto* folder = new TSyncFolder();
  folder->ID = 1;
  Sync().List.Add(folder);
  SetPausedFlag(true);
  controller->OnCheckSiteHistoryTimer();
  EXPECT_FALSE(checkStarted()) << "paused";
  EXPECT_TRUE(form.historyEnabled.empty());

  SetPausedFlag(false);
  ASSERT_FALSE(Desktop().GetPaused());
  controller->OnCheckSiteHistoryTimer();
  EXPECT_TRUE(checkStarted());
  EXPECT_EQ(form.historyEnabled, std::vector<bool>{false}) << "the timer waits for the check";

  // Failed items are retried once 20 whole minutes passed since the last restart.
  constexpr TDateTime kMinute = 1.0 / (24 * 60);
  TActiveTasks& active = Sync().ActiveTasks;
  TOwnedRef<TSharedObject> entry(new TSTaskError);
  static_cast<TSTaskError*>(entry.get())->lastCheck = Now();  // retried on its own later
  active.AddTask(TSyncHistoryTaskAction::shtaNone, std::move(entry));
  const TDateTime recent = Now() - 19 * kMinute;
  active.lastRestart = recent;
  controller->OnCheckSiteHistoryTimer();
  EXPECT_EQ(gThreadCount.RestartErrors.load(), 0) << "not due";
  EXPECT_EQ(active.lastRestart.load(), recent);
  active.lastRestart = Now() - 20 * kMinute;
  controller->OnCheckSiteHistoryTimer();
  EXPECT_TRUE(Eventually([&] { return active.lastRestart.load() > recent + kMinute; }));
  EXPECT_TRUE(Eventually([] { return gThreadCount.RestartErrors.load() == 0; }));

  auto options = std::make_unique<TUserOptions>();
  options->Sync.RepeatAnalyze = 3;
  gUserOptions.Set(std::move(options));
  controller->OnCheckSiteHistoryFinished();
  EXPECT_EQ(form.historyInterval, 3000);
  EXPECT_EQ(form.historyEnabled.back(), true);
  Desktop().stopProcess = true;
  controller->DetachForm(&form);
  // The folder's own sweeper ends with the run before the program's clock goes.
  Desktop().FLoggedIn = false;
  EXPECT_TRUE(Eventually([] { return gThreadCount.IgnoreEventsAutoClean.load() == 0; }));
  // The check started a folder analysis, which reads the desktop to its end.
  EXPECT_TRUE(Eventually([] {
    return gThreadCount.CheckSiteHistory.load() == 0 && gThreadCount.AnalyzeSFolder.load() == 0;
  }));
}

TEST(MainLoopSynchronizer, AWorkersWorkRunsOnTheMainThreadAndIsDroppedOnceTheLoopStopped) {
  // The main window's loop is the test's own: the process's main loop,
  // once stopped, stays stopped for every later test of the binary.
  MessageLoop loop;
  const WindowHandle window =
      Bus().CreateWindow(loop, [](Message& m) { return MainController().WindowProc(m); });
  TLoopForm form(window);
  MainController().AttachForm(&form);
  InstallMainLoopSynchronizer();
  loop.ProcessPending();  // this thread drives the main window's loop

  std::thread::id ranOn;
  std::thread worker([&] { Synchronize([&] { ranOn = std::this_thread::get_id(); }); });
  EXPECT_TRUE(Eventually([&] {
    loop.ProcessPending();
    return ranOn != std::thread::id();
  }));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  loop.Quit();
  std::atomic<bool> ran{false};
  std::thread late([&] { Synchronize([&] { ran = true; }); });
  late.join();  // gives up at once instead of waiting for a loop that is gone
  EXPECT_FALSE(ran);

  MainController().DetachForm(&form);
  Bus().DestroyWindow(window);
  RemoveMainLoopSynchronizer();
  FreeMainController();
}

class MainThreadWaitTest : public SandboxTest {
 protected:
  MainThreadWaitTest() {
    CreateGlobals();
    StartLog();
    gDesktop.Set(std::make_unique<TDesktop>());
    Desktop().Path.myUserDir = sandbox.Dir("data").string();
  }
  ~MainThreadWaitTest() override {
    RemoveMainLoopSynchronizer();
    gDesktop.Free();
    FreeGlobals();
    StopLog();
  }
};

// A worker inside an immediate transaction on a real sync.db waits for the
// main thread, whose handler reads and writes that database: each wait of
// a worker for the main thread gives the worker's transaction up meanwhile,
// so both finish, and the worker's levels are back for the rest of its work.
TEST_F(MainThreadWaitTest, AWorkerInsideATransactionIsAnsweredByAMainThreadUsingItsDatabase) {
  CreateGlobalDB("sync.db");
  const auto db = GlobalDB()->GetConnection(TTableList::tlConfig);
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x TEXT)"));
  const auto mainWork = [db] {
    db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
    const bool wrote = db->ExecSQL("INSERT INTO t VALUES ('main')");
    const int rows = db->ExecInt("SELECT count(*) FROM t");
    return db->EndTransaction() && wrote ? rows : -1;
  };
  constexpr std::uint32_t kAsk = WM_USER + 77;
  const WindowHandle window = Bus().CreateWindow(MainLoop(), [&](Message& m) -> LResult {
    if (m.msg == kAsk) return mainWork();
    return MainController().WindowProc(m);
  });
  TLoopForm form(window);
  MainController().AttachForm(&form);
  CreateInterfaceController();
  InstallMainLoopSynchronizer();
  EXPECT_TRUE(WaitOutsideTransactionsSlot().Get()) << "start-up fills the slot";
  MainLoop().ProcessPending();  // this thread drives the main loop

  struct TCase {
    const char* name;
    std::function<int()> waitForMain;
  };
  const TCase cases[] = {
      {"message sent to the main window",
       [&] { return static_cast<int>(InterfaceController()->SendMessage(window, kAsk, 0, 0)); }},
      {"work run on the main thread",
       [&] {
         int rows = -1;
         Synchronize([&] { rows = mainWork(); });
         return rows;
       }},
  };
  int expectedRows = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> done{false};
    int answer = 0;
    int levelsAfter = 0;
    bool committed = false;
    std::thread worker([&] {
      db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
      db->ExecSQL("INSERT INTO t VALUES ('worker')");
      answer = c.waitForMain();
      levelsAfter = db->TransactionLevels();
      db->ExecSQL("INSERT INTO t VALUES ('after')");
      committed = db->EndTransaction();
      done = true;
    });
    EXPECT_TRUE(Eventually([&] {
      MainLoop().ProcessPending();
      return done.load();
    }));
    worker.join();
    expectedRows += 3;
    EXPECT_EQ(answer, expectedRows - 1) << "the main thread saw the worker's first write";
    EXPECT_EQ(levelsAfter, 1);
    EXPECT_TRUE(committed);
    EXPECT_EQ(db->ExecInt("SELECT count(*) FROM t"), expectedRows);
  }

  MainController().DetachForm(&form);
  Bus().DestroyWindow(window);
  SetThreadSynchronizer(nullptr);
  WaitOutsideTransactionsSlot().Set(nullptr);
  FreeInterfaceController();
  FreeMainController();
  FreeGlobalDB();
  DBResetAll(true);
}

}  // namespace
}  // namespace vexil::test
