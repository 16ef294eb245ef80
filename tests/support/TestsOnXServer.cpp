/*
 * Runs chosen tests of a program again, one child process per test, against a display and a
 * session bus started for the call. PassOnXServer brings up both, asks the program itself through
 * TestsOf which tests the filter matches, and then builds one shell command per test. Display and
 * bus are shared by all the children and live until the function returns. Failures are gathered,
 * so one bad test doesn't stop the rest.
 */
#include "tests/support/TestsOnXServer.h"

#include <sstream>
#include <vector>

#include "tests/support/PrivateDbus.h"
#include "tests/support/RunCommand.h"
#include "tests/support/XDisplayScreen.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& Text) {
  std::string quoted = "'";
  // A single quote can't be escaped inside single quotes, so it closes the text, adds an escaped
  // quote and reopens: it's becomes 'it'\''s'.
  for (char c : Text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The full names of the tests of `Program` that `Filter` matches.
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
    // Reading one word drops the indent and the trailing remark: "  Fits/0  # GetParam() = 3"
    // below "Window." gives "Window.Fits/0".
    words >> name;
    tests.push_back(suite + name);
  }
  return tests;
}

}  // namespace

::testing::AssertionResult PassOnXServer(const fs::path& Program, const std::string& Filter,
                                         const fs::path& DisplayDir) {
  XDisplayScreen display(DisplayDir, 1280, 1024);
  if (!display.Ready()) return ::testing::AssertionFailure() << "Xvfb did not start";
  PrivateDbus session;
  if (session.Address().empty()) return ::testing::AssertionFailure() << "no session bus";
  const std::vector<std::string> tests = TestsOf(Program, Filter);
  if (tests.empty()) return ::testing::AssertionFailure() << "no test matched " << Filter;
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  bool failed = false;
  // A child gets a termination signal after 60 seconds and is killed 5 seconds later if it still
  // runs.
  for (const std::string& test : tests) {
    // The child's own bound stays inside the calling test's time-out.
    const TCommandResult run =
        RunCommand("env DISPLAY=" + Quoted(display.Display()) +
                   " QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=" + Quoted(session.Address()) +
                   " TMPDIR=" + Quoted(kTempAtStart.string()) + " timeout -k 5 60 " +
                   Quoted(Program.string()) + " --gtest_filter=" + Quoted(test));
    // A good exit alone isn't enough: a run in which no test ran, or the test skipped itself, also
    // exits with success but doesn't report one passed test.
    if (run.succeeded && run.output.find("[  PASSED  ] 1 test.") != std::string::npos) continue;
    // Switched only at the first failure; doing it again would discard the reports gathered so
    // far.
    if (!failed) result = ::testing::AssertionFailure();
    failed = true;
    result << test << " on the X server " << display.Display() << ":\n" << run.output << "\n";
  }
  return result;
}

}  // namespace vexil::test
