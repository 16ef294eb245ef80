// The real client in a test run, steered through its file-based test
// interface by the driver: it signs in to a stand-in account, takes the
// driver's commands one after the other and ends on the exit command,
// leaving the closing event.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/tests/ProgramRun.h"
#include "foundation/AppRegistry.h"
#include "platform/Registry.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/SyncTesterDriver.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SyncTesterProgramTest : public ServicePerSuite<SandboxTest> {
 protected:
  SyncTesterProgramTest() {
    static int accounts = 0;
    login_ = "tester" + std::to_string(++accounts) + "@example.com";
    Service().CreateAccount(login_, "demo");
    ProgramRun::WriteHost(sandbox, Service().Port());
  }
  bool LogHas(const std::string& text) const {
    return ClientLog(sandbox).find(text) != std::string::npos;
  }
  int LogCount(const std::string& text) const {
    const std::string log = ClientLog(sandbox);
    int count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
      ++count;
    return count;
  }

  // A folder holding one note and the run's parameters that sync it. The
  // history requests name the server with its port, as the demo run does.
  fs::path PrepareSyncedNote() {
    const fs::path folder = sandbox.Home() / "Vexil";
    sandbox.WriteFile("home/Vexil/notes.txt", "notes");
    std::ofstream(ProgramRun::ProgramDir(sandbox) / "host.txt")
        << "127.0.0.1:" << Service().Port() << "\n";
    ProgramRun::WriteParams(sandbox, {"-test", "-login=" + login_, "-password=demo",
                                      "-sync_folder=" + folder.string()});
    return folder;
  }

  std::string login_;
};

TEST_F(SyncTesterProgramTest, ATestRunTakesTheDriversCommandsInOrderAndEndsOnTheExitCommand) {
  ProgramRun::WriteParams(sandbox, {"-test", "-login=" + login_, "-password=demo"});
  TSyncTesterDriver driver;
  ProgramRun run(sandbox);
  ASSERT_TRUE(Eventually([&] { return LogHas("Sync folder: "); }, 30s)) << "signed in";

  driver.Send("SYNCTEST_LOGIN|-login=other@example.com;\"-password=se cret;2\"");
  driver.Send("SYNCTEST_LOGIN -password=plain3");
  driver.Send("SYNCTEST_NOTHING|-password=plain4");
  ASSERT_TRUE(Eventually([&] { return LogCount("SYNCTEST_") == 3; }, 20s));
  EXPECT_TRUE(driver.PendingCommands().empty());
  EXPECT_TRUE(run.Running());

  driver.Send("SYNCTEST_CLOSE_APP");
  EXPECT_EQ(run.Wait(30s), 0);
  EXPECT_TRUE(driver.WaitForEvent("STATUS_APP_CLOSE", 1s));
  EXPECT_TRUE(driver.PendingCommands().empty());
  const std::string log = ClientLog(sandbox);
  for (const char* secret : {"se cret", "plain3", "plain4", "other@example.com"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(log.find("Program end"), std::string::npos);
}

TEST_F(SyncTesterProgramTest, TheFirstSyncIsReportedAndTheUnjoinRemovesTheAccountsKey) {
  const fs::path folder = PrepareSyncedNote();
  const std::string accountKey = "\\SOFTWARE\\Vexil\\" + TAppRegistry::LoginKey(login_);
  ASSERT_TRUE(Registry(RegRoot::CurrentUser).WriteString(accountKey, "Kept", "an earlier run"));
  TSyncTesterDriver driver;
  ProgramRun run(sandbox);

  EXPECT_TRUE(driver.WaitForEvent("STATUS_SYNC_START", 30s)) << ClientLog(sandbox);
  EXPECT_TRUE(driver.WaitForEvent("STATUS_SYNC_FINISH", 60s));
  EXPECT_TRUE(Registry(RegRoot::CurrentUser).KeyExists(accountKey));

  driver.Send("SYNCTEST_UNJOIN");
  EXPECT_TRUE(
      Eventually([&] { return !Registry(RegRoot::CurrentUser).KeyExists(accountKey); }, 30s));
  EXPECT_TRUE(fs::exists(folder / "notes.txt")) << "unlinking deletes no synced file";
  driver.Send("SYNCTEST_CLOSE_APP");
  EXPECT_EQ(run.Wait(30s), 0);
}

TEST_F(SyncTesterProgramTest, WithoutTheDriverTheProgramWritesNoEventAndReadsNoCommand) {
  ProgramRun::WriteParams(sandbox, {"-test", "-login=" + login_, "-password=demo"});
  std::filesystem::path command;
  {
    TSyncTesterDriver driver;
    driver.Withdraw();
    command = driver.Send("SYNCTEST_CLOSE_APP");
  }
  ProgramRun run(sandbox);
  ASSERT_TRUE(Eventually([&] { return LogHas("Sync folder: "); }, 30s));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_TRUE(fs::exists(command));
  int events = 0;
  for (const auto& entry : fs::directory_iterator(command.parent_path()))
    events += entry.path().extension() == ".event";
  EXPECT_EQ(events, 0) << "not even the closing one";
}

// The exit asked for while the unjoin still runs: the program ends, and the
// unjoin's end brings up no sign-in wizard that would ask whether to leave.
TEST_F(SyncTesterProgramTest, AnExitRightAfterTheUnjoinEndsTheProgramWithoutTheSignInWizard) {
  const fs::path folder = PrepareSyncedNote();
  TSyncTesterDriver driver;
  ProgramRun run(sandbox);
  ASSERT_TRUE(driver.WaitForEvent("STATUS_SYNC_FINISH", 60s)) << ClientLog(sandbox);

  driver.Send("SYNCTEST_UNJOIN");
  driver.Send("SYNCTEST_CLOSE_APP");
  EXPECT_EQ(run.Wait(30s), 0) << ClientLog(sandbox);
  EXPECT_FALSE(LogHas("Are you sure you want to exit?"));
  EXPECT_TRUE(LogHas("Program end"));
  EXPECT_TRUE(fs::exists(folder / "notes.txt")) << "unlinking deletes no synced file";
}

}  // namespace
}  // namespace vexil::test
