/*
 * Throws different exceptions through CatchAndLog and checks the answer and the log. A failure
 * gives the fallback value, success the function's own result. TExitException and TUnjoinException
 * leave no trace; others are logged with helper name, type and text, or go to the platform's sink
 * while no log exists.
 */
#include "foundation/CatchAndLog.h"

#include "foundation/tests/LogTestSupport.h"
#include "tests/support/PlatformLogCapture.h"

namespace vexil {
namespace {

// Throwing `e` uses the static type E, so the argument must be passed as its exact type, not as a
// base class.
template <class E>
int FailWith(E e) {
  return CatchAndLog("TMyProc.Helper", -1, [&]() -> int { throw e; });
}

using CatchAndLogLogTest = test::LogTest;

TEST_F(CatchAndLogLogTest, HelpersAnswerNeutrallyAndLogAllButSilentAborts) {
  desktop->FLoggedIn = true;
  Log().SetLogFileName(logFile);
  EXPECT_EQ(FailWith(TExitException()), -1);
  EXPECT_EQ(FailWith(TUnjoinException()), -1);
  EXPECT_EQ(FailWith(TMoveFileException("/a.txt")), -1);
  EXPECT_EQ(FailWith(std::runtime_error("plain")), -1);
  EXPECT_EQ(CatchAndLog("TMyProc.Helper", -1, [] { return 7; }), 7);
  StopLog();
  const auto lines = ReadLines(logFile);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("|||TMyProc.Helper|||TMoveFileException|||/a.txt|||"), std::string::npos);
  EXPECT_NE(lines[1].find("|||TMyProc.Helper|||runtime_error|||plain|||"), std::string::npos);
}

TEST(CatchAndLogTest, BeforeTheLogExistsFailuresGoToThePlatformSinkButSilentOnesDoNot) {
  test::PlatformLogCapture capture;
  EXPECT_EQ(FailWith(TExitException()), -1);
  EXPECT_EQ(FailWith(TMyException("early")), -1);
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"TMyProc.Helper: early"});
}

}  // namespace
}  // namespace vexil
