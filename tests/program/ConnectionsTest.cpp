// The program's calls to the service share the connections the service
// keeps alive, between requests and threads: in a burst of small files up
// from one computer and down to the other, calls that follow each other
// within the time the program keeps an idle connection (a second) go over
// one connection, not one connection each.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

constexpr int kFiles = 300;
// The calls one connection carries at least. How many connections the burst
// opens grows with the machine's load (a connection idle for longer than the
// program keeps one is not used again: about 1 in 24 calls on a quiet
// machine, 1 in 12 under a load four times its cores), so it is not
// bounded here; but a burst's calls come in runs far closer than a second,
// while a program that keeps no connection carries one call on each.
constexpr std::int64_t kCallsOnOneConnection = 10;

bool IsTransfer(const std::string& request) {
  return request.starts_with("/upload") || request.starts_with("/download") ||
         request.starts_with("/direct");
}

using ProgramConnectionsTest = ProgramScenario;

TEST_F(ProgramConnectionsTest, ABurstOfSmallFilesSharesTheConnectionsOfItsCalls) {
  ASSERT_TRUE(StartBoth());
  service.Admin("/admin/requests/clear");
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "Burst/d" + std::to_string(i / 50) + "/f" + std::to_string(i) + ".txt";
    WriteFile(alpha.Root(), name, ContentOf(name, 100 + i % 300));
  }
  ASSERT_TRUE(Converged(300s));

  const std::vector<std::string> requests = service.Requests();
  const auto transfers = std::count_if(requests.begin(), requests.end(), IsTransfer);
  const auto counts = service.Admin("/admin/connections");
  const std::int64_t connections = std::stoll(counts.at("logged"));
  const std::int64_t busiest = std::stoll(counts.at("busiest"));
  const auto calls = static_cast<std::int64_t>(requests.size()) - transfers;
  RecordProperty("connections", std::to_string(connections));
  std::printf("%lld connections for %lld transfers and %lld other calls, at most %lld on one\n",
              static_cast<long long>(connections), static_cast<long long>(transfers),
              static_cast<long long>(calls), static_cast<long long>(busiest));
  ASSERT_GE(transfers, 2 * kFiles) << "each file went up once and down once";
  ASSERT_GT(calls, 2 * kFiles) << "the calls around the transfers";
  EXPECT_GE(busiest, kCallsOnOneConnection) << connections << " connections for " << transfers
                                            << " transfers and " << calls << " other calls";
}

}  // namespace
}  // namespace vexil::test
