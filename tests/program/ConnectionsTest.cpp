// The program's calls to the service share the connections the service
// keeps alive, between requests and threads: a burst of small files up from
// one computer and down to the other opens about one connection per file
// transfer (each asks the service to close its connection when it ends)
// and one for a few of the other calls, not one for every call.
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
// The other calls for each connection they open at most. A connection idle
// for longer than a kept one may be is not used again, so the count grows
// with the machine's load (about 1 in 24 on a quiet machine, 1 in 12 under
// a load four times its cores); a program that keeps none opens one for
// every call.
constexpr std::int64_t kCallsPerConnection = 3;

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
  const std::int64_t connections = std::stoll(service.Admin("/admin/connections")["logged"]);
  const auto calls = static_cast<std::int64_t>(requests.size()) - transfers;
  RecordProperty("connections", std::to_string(connections));
  std::printf("%lld connections for %lld transfers and %lld other calls\n",
              static_cast<long long>(connections), static_cast<long long>(transfers),
              static_cast<long long>(calls));
  ASSERT_GE(transfers, 2 * kFiles) << "each file went up once and down once";
  ASSERT_GT(calls, 2 * kFiles) << "the calls around the transfers";
  EXPECT_LE(connections, transfers + calls / kCallsPerConnection)
      << transfers << " transfers and " << calls << " other calls";
}

}  // namespace
}  // namespace vexil::test
