/*
 * Checks how programs are started and how targets reach xdg-open. RecordingOpener notes the
 * arguments of its calls, so the tests compare what would have been opened.
 */
#include "platform/Opener.h"

#include <gtest/gtest.h>

#include "tests/support/PlatformLogCapture.h"
#include "tests/support/RecordingOpener.h"

namespace vexil {
namespace {

using Calls = std::vector<std::vector<std::string>>;

TEST(Opener, TargetReachesXdgOpenUnchangedAsOneArgument) {
  test::Sandbox sandbox;
  test::RecordingOpener opener(sandbox);
  // Full of shell syntax: a shell in between would run the touch and split the text at the
  // semicolon and the bar. One call with one equal argument shows there is none.
  const std::string url = "https://example.test/a?b=1&c=$(touch x);`id`|more \"q\" 'p'";
  ASSERT_TRUE(OpenWithDesktop(url));
  EXPECT_EQ(opener.WaitForCalls(1), (Calls{{url}}));
  EXPECT_FALSE(std::filesystem::exists(sandbox.Root() / "x"));
}

TEST(Opener, EmptyTargetStartsNothing) {
  test::Sandbox sandbox;
  test::RecordingOpener opener(sandbox);
  EXPECT_FALSE(OpenWithDesktop(""));
  ASSERT_TRUE(StartProgram({"true"}));  // a later start is still seen on its own
  EXPECT_TRUE(opener.Calls().empty());
}

TEST(Opener, MissingProgramIsReportedNotRun) {
  test::PlatformLogCapture log;
  EXPECT_FALSE(StartProgram({"vexil-no-such-program-here"}));
  EXPECT_FALSE(StartProgram({}));
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
}  // namespace vexil
