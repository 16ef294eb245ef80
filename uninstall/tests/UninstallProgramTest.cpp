/*
 * Checks the uninstaller's logic without real windows: the language read from the registry, the
 * ping, the self-removal, the program block and the lock against a second setup run. The tests
 * work in the fixture's sandbox and registry, with a local service, a fake clock and scripted
 * dialogs in place of the network, real waiting and a user. Wizards are plain lambdas that count
 * or record their calls, so a test can tell whether the program block got as far as running one.
 * Environment variables and parsed options are shared by the whole process, so some tests put them
 * back at their end.
 */
#include "uninstall/UninstallProgram.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "setup/SetupCommandLine.h"
#include "setup/SetupExit.h"
#include "setup/SetupLock.h"
#include "setup/SetupRegistry.h"
#include "setup/SetupStartup.h"
#include "setup/tests/SetupTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;

// The service lists its requests one per line with fields parted by tabs: the path comes first and
// the query last. The prefix includes a tab, so rfind finds one in the lines that pass, and the
// text after it is the query, in the order of arrival.
std::vector<std::string> Queries(vexil::test::LocalServiceLauncher& service) {
  std::vector<std::string> queries;
  std::istringstream lines(service.Get("/admin/requests"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("/desktop_stats.jsp\t"))
      queries.push_back(line.substr(line.rfind('\t') + 1));
  }
  return queries;
}

using UninstallProgramTest = SetupTest;

// Besides a plain match this covers a missing value, an unknown key, which falls back to English,
// and "DE", which shows that the case of the key does not matter.
TEST_F(UninstallProgramTest, TheInstalledLanguageGivesTheTexts) {
  const struct {
    const char* key;
    TLang lang;
  } cases[] = {{"ru", TLang::lRussian},
               {"", TLang::lEnglish},
               {"xx", TLang::lEnglish},
               {"DE", TLang::lGerman}};
  for (const auto& c : cases) {
    // An empty key in the table stands for no value at all, so the value the previous case wrote
    // has to be deleted.
    if (*c.key) {
      RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "Install_Lang_Key", c.key);
    } else {
      RegDeleteValue(kHkeyLocalMachine, "Software\\Vexil", "Install_Lang_Key");
    }
    EXPECT_EQ(GetInstalledLang(), c.lang) << c.key;
  }
}

TEST_F(UninstallProgramTest, ThePingSaysUninstalledAndCarriesTheGuidOnlyWhileItIsThere) {
  vexil::test::LocalServiceLauncher service;
  setenv("VEXIL_STATS_SITE", service.BaseUrl().c_str(), 1);
  // Sent before the guid is written, so the first expected query ends after langdesk; the second
  // ping, sent after it, carries the guid.
  SendUninstallPing("en", "");
  RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "guid", "{0123}");
  SendUninstallPing("ru", "");
  EXPECT_EQ(Queries(service),
            (std::vector<std::string>{"install=false&build=Sync100&tb=&langdesk=en&",
                                      "install=false&build=Sync100&tb=&langdesk=ru&guid={0123}"}));
  unsetenv("VEXIL_STATS_SITE");
  // Read, never made.
  RegDeleteValue(kHkeyLocalMachine, "Software\\Vexil", "guid");
  // Called for its side effects alone: building the address without a guid must not create one in
  // the registry.
  UninstallPingUrl("en", "");
  EXPECT_FALSE(Registry(RegRoot::LocalMachine).ValueExists("Software\\Vexil", "guid"));
}

TEST_F(UninstallProgramTest, TheProgramRemovesItselfAndItsFolderOnlyWhenEmpty) {
  // Stands in for the program clock, so the waits between tries can be measured exactly at the end
  // of the test.
  vexil::test::FakeClock clock;
  const fs::path folder = sandbox.Dir("opt/Vexil");
  const fs::path self = sandbox.WriteFile("opt/Vexil/Uninstall", "program");
  Folders().installDir = folder.string() + "/";
  SelfDelete(self.string());
  EXPECT_FALSE(fs::exists(folder));
  const fs::path other = sandbox.WriteFile("opt2/Vexil/Uninstall", "program");
  // A second file in the folder: the program's own file must still go, but the folder must stay.
  sandbox.WriteFile("opt2/Vexil/someone's file", "x");
  Folders().installDir = other.parent_path().string() + "/";
  SelfDelete(other.string());
  EXPECT_FALSE(fs::exists(other));
  EXPECT_TRUE(fs::exists(other.parent_path()));
  // A copy started from another folder: the copy goes, its empty folder stays.
  const fs::path copy = sandbox.WriteFile("Downloads/Uninstall", "program");
  // installDir still names opt2/Vexil here, so the Downloads folder stays although it is empty
  // after the removal.
  SelfDelete(copy.string());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(copy.parent_path()));
  // A file that cannot go: tried a bounded number of times, then given up.
  const fs::path stuck = sandbox.Dir("stuck/Uninstall");  // a folder: unlink never succeeds
  const auto before = clock.SteadyNow();
  SelfDelete(stuck.string());
  EXPECT_TRUE(fs::exists(stuck));
  // 5000 ms is ten waits of 500 ms. An exact comparison works because the fake clock does not run
  // on by itself.
  EXPECT_EQ(clock.SteadyNow() - before, std::chrono::milliseconds(5000));
}

TEST_F(UninstallProgramTest, TheProgramBlocksThreeOutcomes) {
  vexil::test::ScriptedDialogs dialogs;
  std::vector<std::vector<std::string>> elevated;
  bool wizard = false;
  TUninstallProgram program;
  program.runWizard = [&] {
    wizard = true;
    return true;
  };
  // Would record a start through pkexec; the list staying empty shows that the administrator's run
  // took the direct way.
  program.runElevated = [&](const std::vector<std::string>& argv) {
    elevated.push_back(argv);
    return 126;  // refused: nothing shown
  };
  // An administrator (root here) gets the wizard; "/stealth" and "/uservar=" do nothing.
  EXPECT_EQ(RunUninstaller({"/stealth", "/uservar=/tmp/x"}, "/opt/Vexil/Uninstall", program), 0);
  EXPECT_TRUE(wizard);
  EXPECT_TRUE(elevated.empty());
  EXPECT_EQ(dialogs.Count(), 0u);
  // Clears the options this run parsed, so that they do not reach a later test.
  ParseCommandLine({});
}

// Two setup runs at once on one install root: while another one holds it,
// the installer and the uninstaller refuse at once with their message (a
// silent run with its exit code alone, waiting for nobody) and change
// nothing; once it has ended, they run.
TEST_F(UninstallProgramTest, OnlyOneSetupRunAtATimeOnAnInstallRoot) {
  // Takes the arguments now and the wizard later, so that the table below can hold both programs
  // as one kind of function. The arguments are captured by value because the returned function
  // outlives this call.
  const auto installer = [](std::vector<std::string> args) {
    return [args](const std::function<bool()>& wizard) {
      TSetupProgram program;
      program.runWizard = wizard;
      return RunInstaller(args, "/opt/Setup/Dorlan", program);
    };
  };
  const auto uninstaller = [](std::vector<std::string> args) {
    return [args](const std::function<bool()>& wizard) {
      TUninstallProgram program;
      program.runWizard = wizard;
      return RunUninstaller(args, "/opt/Vexil/Uninstall", program);
    };
  };
  const struct {
    const char* name;
    bool silent;
    std::function<int(const std::function<bool()>& wizard)> run;
    int exitAfter;  // once the other run has ended
    int wizardsAfter;
  } programs[] = {
      {"the installer", false, installer({"/stealth"}), kSetupDone, 1},
      // With nothing installed there is nothing to update.
      {"the silent installer", true, installer({"/silent"}), kSetupNothingToUpdate, 0},
      {"the uninstaller", false, uninstaller({}), kSetupDone, 1},
      {"the silent uninstaller", true, uninstaller({"/silent"}), kSetupDone, 1},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.name);
    // Without a fresh root, what one program left in the registry could change the outcome of the
    // next one.
    vexil::test::Sandbox own;  // a root of its own for each program
    setenv("VEXIL_INSTALL_ROOT", (own.Dir("root")).c_str(), 1);
    ASSERT_TRUE(InitPaths(TPathsMode::Own));
    // A marker value: finding it unchanged after the refused run shows that the run did not get as
    // far as removing the product's keys.
    RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd", "/opt/Vexil/Vexil");
    // A flock lock belongs to the open file description, not to the process. This separate open of
    // the root therefore conflicts with the lock the program tries to take, and can play the other
    // run within a single process.
    const int other = open(own.Dir("root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "another run holds the root";
    vexil::test::ScriptedDialogs dialogs;
    // The answer is scripted for the runs that show a message; a silent run must finish without
    // asking, which the dialog count below checks.
    if (!program.silent) dialogs.Answer(1);
    int wizards = 0;
    const auto wizard = [&wizards] {
      ++wizards;
      return true;
    };
    EXPECT_EQ(program.run(wizard), kSetupAnotherRunning);
    EXPECT_EQ(wizards, 0);
    ASSERT_EQ(dialogs.Count(), program.silent ? 0u : 1u);
    if (!program.silent) {
      EXPECT_EQ(dialogs.Last().text, kAnotherSetupRunning);
    }
    EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd"), "/opt/Vexil/Vexil")
        << "nothing changed";
    // Closing the descriptor releases the lock, as the other run's end would.
    close(other);
    // The same program once more with nothing else changed, so the lock alone explains the
    // difference. The counter was 0 after the refusal, so it now holds this run's wizards.
    EXPECT_EQ(program.run(wizard), program.exitAfter);
    EXPECT_EQ(wizards, program.wizardsAfter);
    // The next program in the table must start without this one's options.
    ParseCommandLine({});
  }
}

}  // namespace
}  // namespace vexil::setup::test
