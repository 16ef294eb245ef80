#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/RunCommand.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {

struct TSeenCase {
  const char* test;
  bool listed;
};

class ThreadsSeenTest : public ::testing::TestWithParam<TSeenCase> {};

// The fixture program runs one test as CTest runs it; the list then names
// that test only if a thread ran for it, in the program or in a process it
// started, and no mark file is left beside it.
TEST_P(ThreadsSeenTest, ListsTheTestOnlyIfAThreadRanForIt) {
  Sandbox sandbox;
  const std::filesystem::path list = sandbox.Root() / "seen.txt";
  const TCommandResult run =
      RunCommand("VEXIL_THREADS_SEEN='" + list.string() + "' '" + VEXIL_THREADS_SEEN_FIXTURE +
                 "' --gtest_filter=Fixture." + GetParam().test);
  ASSERT_TRUE(run.succeeded) << run.output;
  const std::string expected =
      GetParam().listed ? std::string("threadsseen_fixture\tFixture.") + GetParam().test + "\n"
                        : "";
  EXPECT_EQ(std::filesystem::exists(list) ? Sandbox::ReadFile(list) : "", expected);
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.Root())) {
    EXPECT_EQ(entry.path().filename().string().find("seen.txt.mark"), std::string::npos)
        << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ThreadsSeenTest,
                         ::testing::Values(TSeenCase{"MainThreadOnly", false},
                                           TSeenCase{"JoinsAThread", true},
                                           TSeenCase{"StartsAProcessThatStartsAThread", true},
                                           TSeenCase{"StartsAProcessWithoutThreads", false}),
                         [](const auto& info) { return std::string(info.param.test); });

}  // namespace
}  // namespace vexil::test
