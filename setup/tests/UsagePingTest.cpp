/*
 * Sends usage pings to a service running locally and reads back what it received. VEXIL_STATS_SITE
 * points the code under test at that service, so it must be set before a ping is sent. The guid is
 * checked both in the registry and in the queries.
 */
#include "setup/UsagePing.h"

#include <regex>
#include <sstream>

#include "setup/SetupRegistry.h"
#include "setup/tests/SetupTestSupport.h"
#include "tests/support/LocalServiceLauncher.h"

namespace vexil::setup::test {
namespace {

// The queries of the usage pings the service has received, in order.
std::vector<std::string> PingQueries(vexil::test::LocalServiceLauncher& service) {
  std::vector<std::string> queries;
  // Each request is one line of tab-separated fields, the path first and the query last.
  std::istringstream lines(service.Get("/admin/requests"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("/desktop_stats.jsp\t")) {
      // The prefix matched above contains a tab, so rfind always finds one.
      queries.push_back(line.substr(line.rfind('\t') + 1));
    }
  }
  return queries;
}

class UsagePingTest : public SetupTest {
 protected:
  // `service` is a member and thus already constructed here, so its address is known.
  UsagePingTest() { setenv("VEXIL_STATS_SITE", service.BaseUrl().c_str(), 1); }
  ~UsagePingTest() override { unsetenv("VEXIL_STATS_SITE"); }

  vexil::test::LocalServiceLauncher service;
};

TEST_F(UsagePingTest, ThePingCarriesTheRunAndAGuidMadeOnceForTheMachine) {
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "guid"), "");
  SendUsagePing("en", "", false);
  const std::string guid = RegReadString(kHkeyLocalMachine, "Software\\Vexil", "guid");
  // The pattern is a version 4 GUID in braces and capitals: the third group starts with 4, the
  // fourth with 8, 9, A or B.
  ASSERT_TRUE(std::regex_match(
      guid,
      std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
      << guid;
  SendUsagePing("de", "tb 1&x=y", true);
  const auto queries = PingQueries(service);
  // The build is named after the product's one version.
  EXPECT_EQ(BuildLabel(),
            std::regex_replace(std::string("Sync") + build::kVersionText, std::regex("\\."), ""));
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[0],
            "install=true&build=" + BuildLabel() + "&tb=&langdesk=en&updated=False&guid=" + guid);
  EXPECT_EQ(queries[1], "install=true&build=" + BuildLabel() +
                            "&tb=tb%201%26x%3Dy&langdesk=de&updated=True&guid=" + guid)
      << "the same guid, and outside values cannot add fields";
}

TEST_F(UsagePingTest, AFailingOrMissingServiceChangesNothingForTheCaller) {
  service.ScriptFault("/desktop_stats.jsp", "http500");
  SendUsagePing("en", "", false);
  // The failed request is counted once, so there was no second try.
  EXPECT_EQ(PingQueries(service).size(), 1u);
  setenv("VEXIL_STATS_SITE", "http://127.0.0.1:1", 1);
  SendUsagePing("en", "", false);
  EXPECT_NE(CreateGuidString(), CreateGuidString());
}

}  // namespace
}  // namespace vexil::setup::test
