// What the running program opens on the desktop reaches the stand-in opener
// of its computer, first on the program's PATH, and never an opener the
// machine itself has: a real one would start the machine's file manager on
// the test's display.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/RecordingOpener.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::vector<std::string>>;

class ProgramDesktopOpenerTest : public ProgramScenario {};

// The wizard of the first start ends with "open the sync folder" ticked:
// the folder goes to alpha's stand-in, the opener the test's own PATH has
// (as a machine's would be) gets nothing.
TEST_F(ProgramDesktopOpenerTest, TheSyncFolderTheWizardOpensReachesTheComputersStandIn) {
  const RecordingOpener machines(sandbox);
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  EXPECT_EQ(alpha.Opener().WaitForCalls(1, 60s), (Calls{{alpha.Root().string() + "/"}}))
      << alpha.LogTail();
  EXPECT_EQ(alpha.Stop(), 0);
  EXPECT_EQ(alpha.Opener().Calls().size(), 1u);
  EXPECT_TRUE(machines.Calls().empty());
  EXPECT_TRUE(beta.Opener().Calls().empty());
}

}  // namespace
}  // namespace vexil::test
