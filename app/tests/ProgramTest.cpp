// The client program as a whole: started for real in a sandbox against the
// stand-in service, ended by a stop signal.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "app/tests/ProgramRun.h"
#include "foundation/AppRegistry.h"
#include "platform/WindowEndpoint.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/Slowdown.h"
#include "tests/support/SyncTrees.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProgramTest : public ServicePerSuite<SandboxTest> {
 protected:
  void SetUp() override {
    static int accounts = 0;
    login_ = "user" + std::to_string(++accounts) + "@example.com";
    Service().CreateAccount(login_, "demo");
    ProgramRun::WriteHost(sandbox, Service().Port());
  }
  fs::path UserDir() const { return ClientDataDir(sandbox) / login_; }
  bool LogHas(const std::string& text) const {
    return ClientLog(sandbox).find(text) != std::string::npos;
  }
  // Stops the program as Ctrl+C does; its exit status.
  static int Interrupt(ProgramRun& run) {
    run.Signal(SIGINT);
    return run.Wait(20s);
  }

  bool Requested(const std::string& path) {
    for (const std::string& r : Service().Requests()) {
      if (r.rfind(path, 0) == 0) return true;
    }
    return false;
  }
  // A signed-in test run with a sync folder of the account's root; the
  // history requests name the server with its port, as the demo run does.
  void WriteSyncParams(const fs::path& folder) {
    std::ofstream(ProgramRun::ProgramDir(sandbox) / "host.txt")
        << "127.0.0.1:" << Service().Port() << "\n";
    ProgramRun::WriteParams(sandbox, {"-test", "-login=" + login_, "-password=demo",
                                      "-sync_folder=" + folder.string()});
  }

  std::string login_;
};

TEST_F(ProgramTest, AStopSignalWhileIdleEndsAfterTheFinishChecksAndLeavesNoCheckFile) {
  const fs::path folder = sandbox.Home() / "Vexil";
  WriteSyncParams(folder);
  ProgramRun run(sandbox);
  ASSERT_TRUE(Eventually([&] { return LogHas("Sync folder: " + folder.string()); }, 30s));
  ASSERT_TRUE(Eventually([&] { return fs::exists(UserDir() / "sync.db.chk"); }, 30s));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_FALSE(LogHas("Force exit"));
  EXPECT_TRUE(LogHas("Program end"));
  EXPECT_FALSE(fs::exists(UserDir() / "sync.db.chk")) << ClientLog(sandbox);
}

TEST_F(ProgramTest, AStopSignalDuringAStalledUploadForcesTheExitAndTheNextStartResumesIt) {
  const fs::path folder = sandbox.Home() / "Vexil";
  fs::create_directories(folder);
  sandbox.WriteFile("home/Vexil/report.bin", std::string(300000, 'r'));
  Service().ScriptFault("/upload", "delay", 1, "", 8000);
  WriteSyncParams(folder);
  {
    ProgramRun run(sandbox);
    ASSERT_TRUE(Eventually([&] { return Requested("/upload"); }, 20s)) << [&] {
      std::string all;
      for (const std::string& r : Service().Requests()) all += r + "\n";
      return all + ClientLog(sandbox);
    }();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(30s), 0);
  }
  EXPECT_TRUE(LogHas("Force exit: UActive.Count = 1; DActive.Count = 0"));
  EXPECT_TRUE(LogHas("Program end"));

  ProgramRun::WriteParams(sandbox, {});
  ProgramRun again(sandbox);
  EXPECT_TRUE(Eventually(
      [&] { return SameTrees(LocalTree(folder), ServiceTree(Service(), login_)); }, 60s));
  EXPECT_EQ(Interrupt(again), 0);
}

// The service holds the history check's request past the exit's bound: the
// program names the worker in its log and leaves without freeing what the
// worker still reaches (no crash at exit); the next start carries on from
// what the first one kept.
TEST_F(ProgramTest, AWorkerHeldPastTheExitsBoundIsNamedAndTheProgramStillEndsCleanly) {
  const fs::path folder = sandbox.Home() / "Vexil";
  // Held just short of the request's own read time-out (30 s).
  Service().ScriptFault("/rest/history", "delay", 1, "", 29000);
  WriteSyncParams(folder);
  {
    ProgramRun run(sandbox);
    ASSERT_TRUE(Eventually([&] { return Requested("/rest/history/"); }, 30s));
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(30s), 0) << ClientLog(sandbox);
  }
  // The folder's analysis at the start and the history check both ask.
  EXPECT_TRUE(LogHas("Program end with workers still running: AnalyzeSFolder=1") ||
              LogHas("Program end with workers still running: CheckSiteHistory=1"))
      << ClientLog(sandbox);

  sandbox.WriteFile("home/Vexil/after.txt", "written after the held exit");
  ProgramRun::WriteParams(sandbox, {});
  ProgramRun again(sandbox);
  EXPECT_TRUE(Eventually(
      [&] { return SameTrees(LocalTree(folder), ServiceTree(Service(), login_)); }, 60s));
  EXPECT_EQ(Interrupt(again), 0);
}

// The summary thread waits for its next wake and the MD5 re-check walks the
// files when the stop comes: both end before the program does.
TEST_F(ProgramTest, AStopSignalWhileTheSummaryWaitsAndTheMD5ReCheckRunsEndsCleanly) {
  const fs::path folder = sandbox.Home() / "Vexil";
  fs::create_directories(folder);
  for (int i = 0; i < 40; ++i) {
    sandbox.WriteFile("home/Vexil/file" + std::to_string(i) + ".txt", "text " + std::to_string(i));
  }
  WriteSyncParams(folder);
  ProgramRun run(sandbox);
  ASSERT_TRUE(Eventually(
      [&] { return SameTrees(LocalTree(folder), ServiceTree(Service(), login_)); }, 60s));
  ASSERT_TRUE(Eventually([&] { return LogHas("CheckMD5Thread: Start"); }, 30s));
  ASSERT_FALSE(LogHas("CheckMD5Thread: Finish")) << "the walk takes half a second a file";
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_TRUE(LogHas("Program end"));
  EXPECT_FALSE(LogHas("Program end with workers still running"));
  EXPECT_FALSE(LogHas("CheckMD5Thread: Finish"));
}

TEST_F(ProgramTest, ATestRunSignsInSavesTheSignInAndEndsOnCtrlC) {
  ProgramRun::WriteParams(sandbox, {"", "-test", "-login=" + login_, "-password=demo"});
  {
    ProgramRun run(sandbox);
    ASSERT_TRUE(Eventually([&] { return LogHas("Sync folder: "); }, 30s));
    EXPECT_TRUE(fs::exists(UserDir() / "sync.db"));
    EXPECT_EQ(Interrupt(run), 0);
  }
  const std::string log = ClientLog(sandbox);
  EXPECT_NE(log.find("API Server: 127.0.0.1:" + std::to_string(Service().Port())),
            std::string::npos);
  EXPECT_NE(log.find("Params[-1]: -test"), std::string::npos);
  EXPECT_NE(log.find("Params[-1]: -password="), std::string::npos);
  EXPECT_EQ(log.find("-password=demo"), std::string::npos);
  EXPECT_NE(log.find("Program end"), std::string::npos);
  const std::string options = Sandbox::ReadFile(ClientDataDir(sandbox) / "options.xml");
  EXPECT_NE(options.find("<RememberMe>-1</RememberMe>"), std::string::npos);
  EXPECT_EQ(options.find("demo<"), std::string::npos);
  // Without the wizard's page the computer's own name is this computer's.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_NE(options.find(std::string("<computerName>") + host + "</computerName>"),
            std::string::npos)
      << options;
  struct stat info {};
  ASSERT_EQ(stat((ClientDataDir(sandbox) / "options.xml").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);

  // The next run signs in from the saved options alone, once, and knows the
  // account's folders (the locations its windows show) without the wizard.
  ProgramRun::WriteParams(sandbox, {});
  Service().Admin("/admin/requests/clear");
  ProgramRun again(sandbox);
  ASSERT_TRUE(Eventually(
      [&] { return ClientLog(sandbox).find("Open page=9", log.size()) != std::string::npos; },
      30s));
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Wait(20s), 0);
  int logins = 0;
  int listings = 0;
  for (const std::string& r : Service().Requests()) {
    logins += r.find("\tlogin\t") != std::string::npos;
    listings += r.find("\tgetAllFolders\t") != std::string::npos;
  }
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(listings, 1);
}

// Without a display the program picks the offscreen platform itself; its
// main window answers as class "TfMain" with caption "Vexil" (the shell
// extension's lookup), and the session's end by SIGHUP ends the run normally.
TEST_F(ProgramTest, WithoutADisplayTheMainWindowAnswersAsTfMainVexilAndSighupEndsTheRun) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    sandbox.UnsetEnv(name);
  }
  ProgramRun::WriteParams(sandbox, {"-test", "-login=" + login_, "-password=demo"});
  ProgramRun run(sandbox);
  ASSERT_TRUE(Eventually([&] { return LogHas("Sync folder: "); }, 30s));
  EXPECT_TRUE(FindWindowEndpoint("TfMain", "Vexil"));
  EXPECT_FALSE(FindWindowEndpoint("TfMain", "vexil"));
  run.Signal(SIGHUP);
  EXPECT_EQ(run.Wait(20s), 0) << ClientLog(sandbox);
  EXPECT_TRUE(LogHas("Program end"));
  EXPECT_FALSE(FindWindowEndpoint("TfMain"));
}

TEST_F(ProgramTest, WithoutASyncFolderTheSyncFolderSwitchMakesOneForTheAccountsRoot) {
  const fs::path folder = sandbox.Home() / "Vexil";
  ProgramRun::WriteParams(
      sandbox, {"-test", "-login=" + login_, "-password=demo", "-sync_folder=" + folder.string()});
  ProgramRun run(sandbox);
  ASSERT_TRUE(Eventually([&] { return LogHas("Sync folder: " + folder.string()); }, 30s));
  EXPECT_TRUE(fs::is_directory(folder));
  int marked = 0;
  for (const std::string& r : Service().Requests()) {
    marked += r.find("\tmarkSynchronized\t") != std::string::npos;
  }
  EXPECT_EQ(marked, 1);
  // The session's log went to the service (no "-debug").
  bool uploaded = false;
  for (const std::string& r : Service().Requests()) {
    uploaded |= r.rfind("/dev/logsoaperror.jsp", 0) == 0;
  }
  EXPECT_TRUE(uploaded);
  EXPECT_EQ(Interrupt(run), 0);
}

// The wizard's test run signs in once with a wrong password: the refusal
// stops it, nothing of the account is made and the sign-in is not tried
// again.
TEST_F(ProgramTest, AWrongPasswordInTheWizardIsRefusedOnce) {
  ProgramRun::WriteParams(sandbox, {"-test", "-login=" + login_, "-password=wrong"});
  ProgramRun run(sandbox);
  const auto logins = [&] {
    int count = 0;
    for (const std::string& r : Service().Requests()) {
      count += r.find("\tlogin\t") != std::string::npos;
    }
    return count;
  };
  ASSERT_TRUE(Eventually([&] { return logins() == 1; }, 30s));
  EXPECT_FALSE(Eventually([&] { return logins() > 1; }, 3s));
  EXPECT_FALSE(fs::exists(UserDir() / "sync.db"));
  EXPECT_EQ(Interrupt(run), 0);
}

TEST_F(ProgramTest, ASecondStartOpensTheFirstSyncFolderAndEndsAtOnce) {
  ProgramRun::WriteParams(sandbox, {"-test", "-login=" + login_, "-password=demo"});
  ProgramRun first(sandbox);
  ASSERT_TRUE(Eventually([&] { return LogHas("Sync folder: "); }, 30s));
  const fs::path folder = sandbox.Dir("home/Vexil");
  TAppRegistry([] { return std::string(); }).SetSyncFolderPath(folder.string(), 7);

  RecordingOpener opener(sandbox);
  const std::size_t logSize = ClientLog(sandbox).size();
  ProgramRun second(sandbox, {"-debug"});
  EXPECT_EQ(second.Wait(20s), 0);
  const auto calls = opener.WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::vector<std::string>{folder.string()});
  // None of the later steps ran: the registered folder is still there, and
  // the second start never wrote to the log.
  EXPECT_EQ(TAppRegistry([] { return std::string(); }).GetSyncFolderPath(0), folder.string());
  EXPECT_EQ(ClientLog(sandbox).find("Params[1]: -debug", logSize), std::string::npos);
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(Interrupt(first), 0);
}

TEST_F(ProgramTest, AnUnusableRuntimeFolderCountsAsAnotherInstance) {
  const fs::path runtime = sandbox.Dir("open-runtime");
  fs::create_directories(runtime / "Vexil");
  fs::permissions(runtime / "Vexil", fs::perms::all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ProgramRun::WriteParams(sandbox, {"-test", "-login=" + login_, "-password=demo"});
  ProgramRun run(sandbox);
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_FALSE(fs::exists(UserDir()));
}

TEST_F(ProgramTest, WithTheServiceDownTheProgramWaitsAndStillEndsAtOnce) {
  ProgramRun::WriteHost(sandbox, 1);  // nothing listens there
  ProgramRun::WriteParams(sandbox, {"-test", "-login=" + login_, "-password=demo"});
  ProgramRun run(sandbox);
  ASSERT_TRUE(Eventually([&] { return LogHas("Open page=0"); }, 30s));
  EXPECT_EQ(Interrupt(run), 0);
  EXPECT_FALSE(fs::exists(UserDir()));
}

// The service holds the sign-in until the test lets it go, which it does
// only after the program's end: a program that waited for the answer would
// never end, and one that left its sign-in running would end only after
// its bound for the workers, with the line that names them.
TEST_F(ProgramTest, AStopSignalDuringTheSignInEndsTheRunWithoutWaitingForTheService) {
  Service().ScriptFault("login", "hold");
  ProgramRun::WriteParams(sandbox, {"-test", "-login=" + login_, "-password=demo"});
  ProgramRun run(sandbox);
  ASSERT_TRUE(Eventually([&] { return Service().HeldRequests() == 1; }, 30s, 100ms));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(Stretched(30s)), 0) << "the held sign-in was not given up";
  EXPECT_TRUE(LogHas("Program end"));
  EXPECT_FALSE(LogHas("Program end with workers still running"));
  Service().ReleaseHeld();
}

}  // namespace
}  // namespace vexil::test
