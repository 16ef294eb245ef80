// The file-based test interface: the event files it writes for a driver,
// the command texts it understands, and the monitor that takes the driver's
// command files, on the fake clock.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "app/stats/SyncTestCommand.h"
#include "app/stats/SyncTester.h"
#include "app/stats/SyncTesterMonitor.h"
#include "foundation/UserOptions.h"
#include "foundation/tests/LogTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/SyncTesterDriver.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace SyncTestCommand;

class SyncTesterTest : public SandboxTest {
 protected:
  // Initialised after the SandboxTest base is built, so the path is asked for when the sandbox is
  // already in place.
  fs::path folder = TSyncTesterDriver::ClientFolder();
};

// The tester lives in an inner block because its destructor sends an event too. The folder is
// checked only afterwards, which covers construction, SendEvent and destruction.
TEST_F(SyncTesterTest, TheFolderIsTheApplicationDataOneAndNeverMadeByTheClient) {
  EXPECT_EQ(TSyncTester::DefaultFolder(),
            (sandbox.Home() / ".local/share/Vexil/SyncTester").string());
  {
    TSyncTester tester;
    EXPECT_FALSE(tester.IsRuning());
    tester.SendEvent("STATUS_SYNC_START");
  }
  EXPECT_FALSE(fs::exists(folder));
}

// Three events are sent by hand and the fourth, STATUS_APP_CLOSE, comes from the destructor at the
// end of the block, so the files are counted only after it.
TEST_F(SyncTesterTest, EachEventIsOneWholeFileNamedByANewGuid) {
  TSyncTesterDriver driver;
  {
    TSyncTester tester;
    ASSERT_TRUE(tester.IsRuning());
    // Several in one millisecond, and from several threads.
    tester.SendEvent("STATUS_SYNC_START");
    tester.SendEvent("STATUS_SYNC_START");
    std::thread other([&] { tester.SendEvent("STATUS_SYNC_FINISH"); });
    // Joined inside the block: the other thread uses the tester by reference and must be done
    // before it is destroyed.
    other.join();
  }
  const std::regex pattern("[0-9A-F]{8}_[0-9A-F]{4}_[0-9A-F]{4}_[0-9A-F]{4}_[0-9A-F]{12}\\.event");
  const std::vector<std::string> names = driver.EventNames();
  ASSERT_EQ(names.size(), 4u);
  for (const std::string& name : names) {
    // 32 hex digits and 4 underscores make 36 characters, and the extension adds 6, which gives
    // 42.
    EXPECT_EQ(name.size(), 42u) << name;
    EXPECT_TRUE(std::regex_match(name, pattern)) << name;
  }
  std::vector<std::string> texts = driver.Events();
  // The names are fresh GUIDs and say nothing about the order of sending, so the texts are sorted
  // before they are compared.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"STATUS_APP_CLOSE", "STATUS_SYNC_FINISH",
                                             "STATUS_SYNC_START", "STATUS_SYNC_START"}))
      << "the text alone, no line end; the last one as the writer goes";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 5) << "the flag file and the events: no temporary file stays";
}

TEST_F(SyncTesterTest, WithoutTheDriversFlagFileNothingIsWritten) {
  TSyncTesterDriver driver;
  const struct {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"flag file removed", [&] { driver.Withdraw(); }},
      {"a folder in the flag file's place", [&] { fs::create_directory(driver.FlagFile()); }},
  };
  // The cases share one driver and build on each other: the first removes the flag file, which
  // frees its path for the directory that the second one creates. remove_all copes with both a
  // missing path and a directory.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    {
      TSyncTester tester;
      EXPECT_FALSE(tester.IsRuning());
      tester.SendEvent("STATUS_SYNC_FINISH");
    }
    EXPECT_TRUE(driver.Events().empty());
    fs::remove_all(driver.FlagFile());
  }
}

// KindOf compares only the start of the text, with case and from the very first character. UNJOINX
// therefore still counts as Unjoin, while a leading space or small letters give None. LoggedWord
// stops at the first space, line end, bar or semicolon, which keeps a password that follows out of
// the log; with a leading space the word is empty.
TEST(SyncTestCommandTest, ThePrefixesAreTestedInOrderAndOnlyTheCommandWordIsLogged) {
  const struct {
    std::string cmd;
    TKind kind;
    std::string logged;
  } cases[] = {
      {"SYNCTEST_UNJOIN", TKind::Unjoin, "SYNCTEST_UNJOIN"},
      {"SYNCTEST_UNJOINX", TKind::Unjoin, "SYNCTEST_UNJOINX"},
      {"SYNCTEST_CLOSE_APP now", TKind::CloseApp, "SYNCTEST_CLOSE_APP"},
      {"SYNCTEST_LOGIN|-login=a@b.c;-password=secret", TKind::Login, "SYNCTEST_LOGIN"},
      {"SYNCTEST_LOGIN -password=secret", TKind::Login, "SYNCTEST_LOGIN"},
      {"SYNCTEST_LOGIN;-password=secret", TKind::Login, "SYNCTEST_LOGIN"},
      {"SYNCTEST_LOGIN\n-password=secret", TKind::Login, "SYNCTEST_LOGIN"},
      {"synctest_unjoin", TKind::None, "synctest_unjoin"},
      {"SYNCTEST_OTHER", TKind::None, "SYNCTEST_OTHER"},
      {" SYNCTEST_UNJOIN", TKind::None, ""},
      {"", TKind::None, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(KindOf(c.cmd), c.kind);
    EXPECT_EQ(LoggedWord(c.cmd), c.logged);
  }
}

// Everything up to the first bar is dropped, and later bars are plain text. Semicolons, spaces and
// line ends separate entries, and empty entries vanish. Inside quotes separators are kept and a
// doubled quote stands for one, so "-password=""q;1""" becomes -password="q;1". An unclosed quote
// runs to the end. Without a bar the whole text is split, and the command word itself becomes the
// first entry.
TEST(SyncTestCommandTest, LoginEntriesSplitAtSeparatorsUnlessQuoted) {
  using Entries = std::vector<std::string>;
  const struct {
    std::string cmd;
    Entries entries;
  } cases[] = {
      {"SYNCTEST_LOGIN|-login=a@b.c;-password=pw", {"-login=a@b.c", "-password=pw"}},
      {"SYNCTEST_LOGIN|-login=a b\r\n-signup;;", {"-login=a", "b", "-signup"}},
      {"SYNCTEST_LOGIN|\"-password=p; w\";-login=x", {"-password=p; w", "-login=x"}},
      {"SYNCTEST_LOGIN|\"-password=\"\"q;1\"\"\"", {"-password=\"q;1\""}},
      {"SYNCTEST_LOGIN|-login=x;\"-password=open; quote", {"-login=x", "-password=open; quote"}},
      {"SYNCTEST_LOGIN -login=x", {"SYNCTEST_LOGIN", "-login=x"}},
      {"SYNCTEST_LOGIN anything|-a|-b", {"-a|-b"}},
      {"SYNCTEST_LOGIN|", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(LoginEntries(c.cmd), c.entries);
  }
}

TEST(SyncTestCommandTest, AValueReplacesItsParameterAndASwitchIsAddedOnce) {
  TParamList params;
  for (const char* line : {"-test", "-LOGIN=old@b.c", "-password=old", "-signup"}) params.Add(line);
  ApplyLoginEntries({"-login=new@b.c", "-password=\"p; w\"", "-sync_folder=/home/u/Sync", "-signup",
                     "-debug", "-debug", "-noHistory="},
                    params);
  std::vector<std::string> lines;
  for (int i = 0; i < params.Count(); ++i) lines.push_back(params[i]);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"-test", "-login=new@b.c", "-password=p; w", "-signup",
                                      "-sync_folder=/home/u/Sync", "-debug", "-noHistory="}));
}

// The monitor with a recording command runner, on the fake clock (every
// sleep passes at once and moves time on).
class SyncTesterMonitorTest : public LogTest {
 protected:
  SyncTesterMonitorTest() { Log().SetLogFileName(logFile); }
  // The runner captures this and uses lock, runs and the clock, so the monitor has to be gone
  // before any of them is destroyed.
  ~SyncTesterMonitorTest() override { monitor.reset(); }

  // May be called again in one test: the new monitor is built first, then the assignment destroys
  // the previous one, and only then is the new one started.
  void Start(bool testMode) {
    monitor = std::make_unique<TSyncTesterMonitor>(TSyncTesterDriver::ClientFolder().string(),
                                                   testMode, [this](const std::string& cmd) {
                                                     // The runner can be called while the test polls
                                                     // Commands, so both take the lock.
                                                     std::lock_guard guard(lock);
                                                     runs.push_back({cmd, clock.SteadyNow()});
                                                   });
    monitor->Start();
  }
  std::vector<std::string> Commands() {
    std::lock_guard guard(lock);
    std::vector<std::string> texts;
    for (const auto& run : runs) texts.push_back(run.cmd);
    return texts;
  }
  // Lets the monitor run through `time` of the fake clock.
  void RunFor(std::chrono::milliseconds time) {
    const auto until = clock.SteadyNow() + time;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(Eventually([&] { return clock.SteadyNow() >= until; }));
  }

  struct TRun {
    std::string cmd;
    IClock::SteadyTime at;
  };
  std::mutex lock;
  std::vector<TRun> runs;
  std::unique_ptr<TSyncTesterMonitor> monitor;
};

// The files are sent out of order, and names are compared as text, not as numbers: "1.cmd" comes
// after "010.cmd" and runs last. An empty file is a command too and reaches the runner as an empty
// text.
TEST_F(SyncTesterMonitorTest, PendingCommandsRunInNameOrderAtMostOneEach500Ms) {
  TSyncTesterDriver driver;
  driver.SendAs("1.cmd", "fourth");
  driver.SendAs("010.cmd", "third");
  driver.SendAs("002.cmd", "second");
  driver.SendAs("001.cmd", "first");
  driver.SendAs("000.cmd", "");
  Start(true);
  ASSERT_TRUE(Eventually([&] { return Commands().size() == 5; }));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"", "first", "second", "third", "fourth"}));
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const auto gap = runs[i].at - runs[i - 1].at;
    // The gap is measured on the fake clock. The lower bound is the limit itself; the upper one
    // shows that a waiting command is taken at the next chance and not a whole round later.
    EXPECT_GE(gap, 500ms);
    EXPECT_LT(gap, 600ms);
  }
  EXPECT_TRUE(driver.PendingCommands().empty());
}

// One command file goes through all the stages: no test run, no flag file, a directory in the
// flag's place, and at last a real flag. It must survive the first three untouched and be taken
// and deleted in the fourth, by the same monitor that was idle before.
TEST_F(SyncTesterMonitorTest, NothingIsReadOutsideATestRunOrWhileTheDriverIsAway) {
  TSyncTesterDriver driver;
  const fs::path command = driver.Send("SYNCTEST_CLOSE_APP");
  Start(false);
  ASSERT_TRUE(Eventually([&] { return monitor->Finished(); })) << "ends at once";

  driver.Withdraw();
  Start(true);
  RunFor(5s);
  fs::create_directory(driver.FlagFile());
  RunFor(5s);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(fs::exists(command));

  // The directory has to go first, since the flag file takes the same path.
  fs::remove(driver.FlagFile());
  driver.Announce();
  ASSERT_TRUE(Eventually([&] { return Commands().size() == 1; }));
  EXPECT_FALSE(fs::exists(command));
}

TEST_F(SyncTesterMonitorTest, OnlyRegularFilesOfTheUserAreTakenAndABadOneIsStillDeleted) {
  TSyncTesterDriver driver;
  const fs::path target = sandbox.WriteFile("elsewhere.txt", "SYNCTEST_UNJOIN");
  fs::create_directory(driver.Folder() / "001.cmd");
  fs::create_symlink(target, driver.Folder() / "002.cmd");
  // The limit is 64 KiB, or 65536 bytes. This file has one byte more, while the next one meets it
  // exactly: 14 letters of the command and 65522 spaces.
  const fs::path tooBig = driver.SendAs("003.cmd", std::string(64 * 1024 + 1, 'x'));
  const fs::path fits =
      driver.SendAs("004.cmd", "SYNCTEST_LOGIN" + std::string(64 * 1024 - 14, ' '));
  driver.SendAs("005.cmd", "last");
  Start(true);
  // "005.cmd" is the last name in order, so once its text has arrived the four before it have been
  // dealt with, and the checks below need no further wait.
  ASSERT_TRUE(Eventually([&] { return Commands().size() == 2; }));
  EXPECT_EQ(Commands().back(), "last");
  EXPECT_EQ(Commands().front().size(), 64u * 1024);
  EXPECT_FALSE(fs::exists(tooBig)) << "deleted although it was not read";
  EXPECT_FALSE(fs::exists(fits));
  EXPECT_TRUE(fs::is_directory(driver.Folder() / "001.cmd")) << "left where it is";
  EXPECT_TRUE(fs::is_symlink(driver.Folder() / "002.cmd"));
  EXPECT_EQ(Sandbox::ReadFile(target), "SYNCTEST_UNJOIN");
  // One such line is expected for the whole run, although three of the five entries were not run.
  const auto lines = WaitForText("TSyncTesterMonitor.Execute(1)");
  EXPECT_EQ(CountOf(lines, "TSyncTesterMonitor.Execute(1)"), 1);
}

// Write permission for the group is enough to stop the reading. Five seconds of the fake clock
// give room for many rounds, yet the log line must come only once. When the folder belongs to the
// owner alone again, the running monitor takes the pending command without a restart.
TEST_F(SyncTesterMonitorTest, AFolderOthersMayWriteToIsNotReadAndSaidOnce) {
  TSyncTesterDriver driver;
  const fs::path command = driver.Send("SYNCTEST_UNJOIN");
  fs::permissions(driver.Folder(), fs::perms::group_write, fs::perm_options::add);
  Start(true);
  RunFor(5s);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(fs::exists(command));
  const auto lines = LogUpToNow();
  EXPECT_EQ(CountOf(lines, "Commands are not read"), 1);

  fs::permissions(driver.Folder(), fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_TRUE(Eventually([&] { return Commands().size() == 1; }));
}

TEST_F(SyncTesterMonitorTest, TheMonitorWaitsForTheApplicationStateAndEndsWhenItGoes) {
  TSyncTesterDriver driver;
  gDesktop.Free();
  // The fixture's pointer refers to the state just freed, so it is cleared as well.
  desktop = nullptr;
  driver.Send("early");
  Start(true);
  RunFor(3s);
  EXPECT_TRUE(Commands().empty());
  EXPECT_FALSE(monitor->Finished());
  gDesktop.Set(std::make_unique<TDesktop>());
  ASSERT_TRUE(Eventually([&] { return Commands().size() == 1; }));
  // Freeing the state ends the monitor's run by itself; the monitor object stays alive, so
  // Finished can still be asked.
  gDesktop.Free();
  EXPECT_TRUE(Eventually([&] { return monitor->Finished(); }));
}

// The controller's side: new sign-in parameters reach the application
// state and the reloaded options, and the log never shows them.
class OnTestProcTest : public LogTest {
 protected:
  // The stored options hold one login and the command line another, so the test can tell which of
  // them wins. The controller is a member and is complete before this body reads its FCmdParams.
  OnTestProcTest() {
    Log().SetLogFileName(logFile);
    auto options = std::make_unique<TUserOptions>();
    options->Path = sandbox.Dir("options").string();
    options->Login = "stored@b.c";
    options->Password = "stored";
    options->RememberMe = true;
    options->Save();
    options->Login.clear();
    options->Password.clear();
    gUserOptions.Set(std::move(options));
    LoadParamStr(controller.FCmdParams, desktop->Params);
  }
  // The options were put into the global by the constructor, so they are freed here before the
  // base classes take the sandbox down.
  ~OnTestProcTest() override { gUserOptions.Free(); }

  TMainController controller{{"-test", "-login=first@b.c", "-password=first"}};
};

// The cases run on one controller and each starts from what the former left. In the first, the
// unquoted space ends the folder at /s/My; the third quotes it and gets /s/My Sync. The second
// names only a password, so login and folder stay. LOGINX works as a login because only the prefix
// counts, and the unknown and empty commands change nothing.
TEST_F(OnTestProcTest, ALoginCommandSetsWhatTheNextSignInUsesAndLogsNoParameter) {
  const struct {
    std::string cmd, login, password, syncFolder;
  } cases[] = {
      {"SYNCTEST_LOGIN|-login=new@b.c;\"-password=p; w\";-sync_folder=/s/My Sync", "new@b.c",
       "p; w", "/s/My"},
      {"SYNCTEST_LOGIN -password=plain2", "new@b.c", "plain2", "/s/My"},
      {"SYNCTEST_LOGINX|-login=third@b.c;\"-sync_folder=/s/My Sync\"", "third@b.c", "plain2",
       "/s/My Sync"},
      {"SYNCTEST_FOO|-login=ignored@b.c;-password=ignored3", "third@b.c", "plain2", "/s/My Sync"},
      {"", "third@b.c", "plain2", "/s/My Sync"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    controller.OnTestProc(c.cmd);
    EXPECT_EQ(desktop->Params.login, c.login);
    EXPECT_EQ(desktop->Params.password, c.password);
    EXPECT_EQ(desktop->Params.syncFolder, c.syncFolder);
    // The -test switch from the controller's own parameters must outlast each login command.
    EXPECT_TRUE(desktop->Params.testMode);
    // options.xml holds another login; the parameters come first.
    EXPECT_EQ(UserOptions().Login, c.login);
    EXPECT_EQ(UserOptions().Password, c.password);
    EXPECT_TRUE(UserOptions().RememberMe) << "the rest comes from the stored options";
  }
  const auto lines = LogUpToNow();
  // One line for each of the five calls, the empty command included. SYNCTEST_LOGIN is found in
  // three of them because SYNCTEST_LOGINX contains it.
  EXPECT_EQ(CountOf(lines, "SyncTester"), 5);
  EXPECT_EQ(CountOf(lines, "SYNCTEST_LOGIN"), 3);
  EXPECT_EQ(CountOf(lines, "SYNCTEST_LOGINX"), 1);
  EXPECT_EQ(CountOf(lines, "SYNCTEST_FOO"), 1);
  for (const char* secret : {"p; w", "plain2", "ignored3", "new@b.c"}) {
    EXPECT_EQ(CountOf(lines, secret), 0) << secret;
  }
}

}  // namespace
}  // namespace vexil::test
