// What the running program opens on the desktop reaches the stand-in opener
// of its computer, first on the program's PATH, and never an opener the
// machine itself has: a real one would start the machine's file manager on
// the test's display.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Registry.h"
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

// The file manager's premium command opens the service's payment page. The
// page carries the referral part of the install source that the installer
// recorded on the machine, read as the page opens, so a source recorded
// while the program runs counts at once: none while no source is recorded
// or the source is not "adwords", "?ref=adwords" for that one.
TEST_F(ProgramDesktopOpenerTest, ThePaymentPageCarriesTheReferralOfTheRecordedInstallSource) {
  // The machine's hive is the test's own, where it records as the installer.
  const char* machine = std::getenv("VEXIL_MACHINE_DIR");
  ASSERT_NE(machine, nullptr);
  alpha.SetEnvironment("VEXIL_MACHINE_DIR", machine);
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  // The first start opens the sync folder.
  ASSERT_EQ(alpha.Opener().WaitForCalls(1, 60s).size(), 1u) << alpha.LogTail();
  const struct {
    const char* source;  // nullptr: none recorded
    const char* page;
  } cases[] = {
      {nullptr, "/payment.jsp"},
      {"web", "/payment.jsp"},
      {"adwords", "/payment.jsp?ref=adwords"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source != nullptr ? c.source : "no source");
    if (c.source != nullptr) {
      Registry(RegRoot::LocalMachine).WriteString("Software\\Vexil", "Source", c.source);
    }
    const Calls before = alpha.Opener().Calls();
    ASSERT_TRUE(alpha.SendToMainWindow(alpha.Root().string() + "|b"));
    Calls after = alpha.Opener().WaitForCalls(before.size() + 1, 60s);
    // The calls come in no order: the new one is what `before` lacks.
    for (const auto& call : before) {
      if (const auto at = std::find(after.begin(), after.end(), call); at != after.end()) {
        after.erase(at);
      }
    }
    ASSERT_EQ(after.size(), 1u) << alpha.LogTail();
    ASSERT_EQ(after.front().size(), 1u);
    const std::string& page = after.front().front();
    EXPECT_TRUE(page.starts_with("http")) << page;
    EXPECT_TRUE(page.ends_with(c.page)) << page;
  }
  EXPECT_EQ(alpha.Stop(), 0);
}

}  // namespace
}  // namespace vexil::test
