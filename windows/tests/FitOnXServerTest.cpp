// The grabs' fit check, run again on a real X server: the tests of one
// window, at a desktop font one point larger and at the default font, run
// in a child of their test program on an Xvfb display of their own (the xcb
// platform, the machine's font configuration as the desktop's programs read
// it, a session bus of their own), and keep their grabs as
// screens/<window class>-<state>-x11.png with kept dumps of their own. A
// failure shows the child's report, which names the window, the control and
// both widths.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/PrivateDbus.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Sandbox.h"
#include "tests/support/XDisplayScreen.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// The temporary folder this program started with, before a sandbox took
// its place: a child's sandbox lies where an offscreen run's does, so a
// path the window cuts to its room is cut alike.
const fs::path kStartTemp = fs::temp_directory_path();

struct TWindowCheck {
  const char* window;
  const char* tests;              // the child's filter: the window's tests that grab it
  const char* program = nullptr;  // the test program that holds them; none: this one
};

std::string Quoted(const std::string& Text) {
  std::string quoted = "'";
  for (char c : Text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The full names of the tests of this program that `Filter` matches.
std::vector<std::string> TestsOf(const fs::path& Program, const std::string& Filter) {
  const TCommandResult listed = RunCommand(Quoted(Program.string()) + " --gtest_list_tests" +
                                           " --gtest_filter=" + Quoted(Filter));
  std::vector<std::string> tests;
  std::istringstream lines(listed.output);
  std::string line, suite;
  while (std::getline(lines, line)) {
    if (line.empty() || line.rfind("Running main", 0) == 0) continue;
    if (line[0] != ' ') {
      suite = line;  // "Suite." above its tests
      continue;
    }
    std::istringstream words(line);  // "  Test  # GetParam() = ..."
    std::string name;
    words >> name;
    tests.push_back(suite + name);
  }
  return tests;
}

class FitOnXServerTest : public ::testing::TestWithParam<TWindowCheck> {
 protected:
  Sandbox sandbox;
};

TEST_P(FitOnXServerTest, ShowsEveryTextWhole) {
#if defined(__SANITIZE_THREAD__)
  // The fit is a matter of fonts and places, which the ASan phase checks on
  // the same X server; the xcb platform's event thread is not instrumented.
  GTEST_SKIP() << "the X server's fit check runs in the ASan phase";
#endif
  const TWindowCheck& check = GetParam();
  XDisplayScreen display(sandbox.Dir("display"), 1280, 1024);
  ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
  PrivateDbus session;
  ASSERT_FALSE(session.Address().empty());
  const fs::path self =
      check.program != nullptr ? fs::path(check.program) : fs::read_symlink("/proc/self/exe");
  // Each test in a child of its own, as CTest runs them offscreen: what one
  // test leaves in the stand-in service never shows in the next one's dump.
  const std::vector<std::string> tests = TestsOf(self, check.tests);
  EXPECT_FALSE(tests.empty()) << check.window << ": no test matched " << check.tests;
  for (const std::string& test : tests) {
    // The child's own bound stays inside this test's time-out.
    const TCommandResult run =
        RunCommand("env DISPLAY=" + Quoted(display.Display()) +
                   " QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=" + Quoted(session.Address()) +
                   " TMPDIR=" + Quoted(kStartTemp.string()) + " timeout -k 5 60 " +
                   Quoted(self.string()) + " --gtest_filter=" + Quoted(test));
    EXPECT_TRUE(run.succeeded && run.output.find("[  PASSED  ] 1 test.") != std::string::npos)
        << test << " on the X server " << display.Display() << ":\n"
        << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FitOnXServerTest,
    ::testing::Values(
        TWindowCheck{"FolderPropertiesLargerFont", "Faces/FolderPropertiesLargerFontTest.*"},
        TWindowCheck{"FolderPropertiesDefaultFont", "FolderPropertiesWindowTest.*"},
        TWindowCheck{"SearchFilesLargerFont", "Pages/SearchFilesLargerFontTest.*"},
        TWindowCheck{"SearchFilesDefaultFont", "SearchFilesWindowTest.*"},
        TWindowCheck{"TrayWinLargerFont", "States/TrayWinLargerFontTest.*"},
        TWindowCheck{"TrayWinDefaultFont", "TrayWinTest.*"},
        TWindowCheck{"SelectFoldersLargerFont", "SelectFoldersLargerFontTest.*"},
        TWindowCheck{"SelectFoldersDefaultFont", "SelectFoldersWindowTest.*"},
        TWindowCheck{"FilePropertiesLargerFont", "States/FilePropertiesLargerFontTest.*"},
        TWindowCheck{"FilePropertiesDefaultFont", "FilePropertiesWindowTest.*"},
        TWindowCheck{"FileShareLargerFont", "States/FileShareLargerFontTest.*"},
        TWindowCheck{"FileShareDefaultFont", "FileShareWindowTest.*"},
        TWindowCheck{"RecycleLargerFont", "RecycleLargerFontTest.*"},
        TWindowCheck{"RecycleDefaultFont", "RecycleWindowTest.*"},
        TWindowCheck{"SyncHistoryLargerFont", "SyncHistoryLargerFontTest.*"},
        TWindowCheck{"SyncHistoryDefaultFont", "SyncHistoryWindowTest.*"},
        TWindowCheck{"FileVersionsLargerFont", "FileVersionsLargerFontTest.*"},
        TWindowCheck{"FileVersionsDefaultFont", "FileVersionsWindowTest.*"},
        TWindowCheck{"TasksLargerFont", "TasksLargerFontTest.*"},
        TWindowCheck{"TasksDefaultFont",
                     "TasksWindowTest.TheErrorList*:TasksWindowTest.TransfersIn*:"
                     "TasksWindowTest.RetryAll*"},
        TWindowCheck{"ChangePasswordLargerFont", "ChangePasswordLargerFontTest.*"},
        TWindowCheck{"ChangePasswordDefaultFont", "ChangePasswordWindowTest.*"},
        TWindowCheck{"ViewLogLargerFont", "ViewLogLargerFontTest.*"},
        TWindowCheck{"ViewLogDefaultFont", "ViewLogWindowTest.TheNewestLine*"},
        TWindowCheck{"ProcessingLargerFont", "ProcessingLargerFontTest.*"},
        TWindowCheck{"ProcessingDefaultFont", "ProcessingWindowTest.With*"},
        TWindowCheck{"MainFormLargerFont", "States/MainFormLargerFontTest.*", VEXIL_APP_TESTS},
        TWindowCheck{"MainFormDefaultFont",
                     "MainFormTest.EachPageIsGrabbedWithALinkedAccount"
                     ":MainFormTest.TheAccountPageShowsTheAccountJoinedOrNot"
                     ":MainFormTest.ALongLoginIsCut*"
                     ":MainFormTest.TheUpgradeLinkOfAnAccountSignedInAfter*"
                     ":PreferencesWindowTest.ApplyOkAndCancel*",
                     VEXIL_APP_TESTS},
        TWindowCheck{"LoginLargerFont", "States/LoginLargerFontTest.*"},
        TWindowCheck{"LoginDefaultFont",
                     "LoginWindowTest.ANewUser*:LoginWindowTest.EveryPageTakes*:"
                     "LoginWindowTest.TheBackground*:LoginWindowTest.TheBusyPicture*:"
                     "LoginWindowTest.TheErrorLine*:LoginWindowTest.TheComputerName*:"
                     "LoginWindowTest.IntroductionTexts*:LoginWindowTest.ALongDefault*"}),
    [](const ::testing::TestParamInfo<TWindowCheck>& info) { return info.param.window; });

}  // namespace
}  // namespace vexil::test
