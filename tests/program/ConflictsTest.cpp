// Both computers edit one file within a second while both run: whichever
// uploads second finds the service holding a version it never saw, keeps
// its own as a conflicted copy and takes the service's; no edit is lost.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

class ProgramConflictsTest : public ProgramScenario, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgramConflictsTest, EditsOfOneFileWithinASecondKeepBothVersions) {
  WriteFile(alpha.Root(), "shared.txt", "as both had it");
  // Their debug texts tell, on a failure, what each did with the file.
  for (TProgramComputer* computer : {&alpha, &beta}) computer->AddSwitch("-debug");
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  TProgramComputer& first = GetParam() ? alpha : beta;
  TProgramComputer& second = GetParam() ? beta : alpha;

  const std::string firstEdit = ContentOf("the first edit", 1111);
  const std::string secondEdit = ContentOf("the second edit", 1222);
  WriteFile(first.Root(), "shared.txt", firstEdit);
  // The second edit follows within the second; the pause is the scenario,
  // not a wait for the programs.
  std::this_thread::sleep_for(300ms);
  WriteFile(second.Root(), "shared.txt", secondEdit);
  const std::string firstMd5 = first.Local().at("shared.txt").md5;
  const std::string secondMd5 = second.Local().at("shared.txt").md5;

  // Each edit stays on the service once: one under the name, the other
  // beside it as a conflicted copy.
  const auto both = [&] {
    const Tree onService = ServiceNow();
    const auto files = std::count_if(onService.begin(), onService.end(),
                                     [](const auto& item) { return item.second.kind == 'f'; });
    return PathsWithMd5(onService, firstMd5).size() == 1 &&
           PathsWithMd5(onService, secondMd5).size() == 1 && files == 2;
  };
  ASSERT_TRUE(Eventually(both, 120s, 500ms)) << TreesAndLogLines("shared");
  const Tree onService = ServiceNow();
  const std::string copy = PathsWithMd5(onService, firstMd5).front() == "shared.txt"
                               ? PathsWithMd5(onService, secondMd5).front()
                               : PathsWithMd5(onService, firstMd5).front();
  EXPECT_NE(copy.find("shared (conflicted by "), std::string::npos) << copy;
  EXPECT_TRUE(onService.contains("shared.txt"));
  // The loser's own folder holds both (the winner takes the copy up with
  // the service's history).
  const bool firstWon = PathsWithMd5(onService, firstMd5).front() == "shared.txt";
  TProgramComputer& loser = firstWon ? second : first;
  EXPECT_TRUE(Eventually(
      [&] {
        const Tree there = loser.Local();
        return there.contains(copy) && there.contains("shared.txt") &&
               there.at("shared.txt").md5 == onService.at("shared.txt").md5;
      },
      60s, 250ms))
      << TreesAndLogLines("shared");
}

INSTANTIATE_TEST_SUITE_P(, ProgramConflictsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "AlphaFirst" : "BetaFirst");
                         });

}  // namespace
}  // namespace vexil::test
