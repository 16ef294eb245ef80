/*
 * Checks the setup's small system helpers: fixed answers about the platform, a shutdown that hands
 * its flags to a replaceable handler, and a backward character search.
 */
#include "setup/SetupSystem.h"

#include <vector>

#include <gtest/gtest.h>

namespace vexil::setup::test {
namespace {

TEST(SetupSystemTest, ThisSystemIs64BitAndOfTheNewerGeneration) {
  EXPECT_TRUE(IsWow64());
  EXPECT_EQ(GetWinBit(), TWinBit::wb64);
  EXPECT_TRUE(IsVistaOrLater());
}

TEST(SetupSystemTest, TheShutdownGoesToItsSeamAndFailsWithoutOne) {
  EXPECT_FALSE(ShutdownWindows(2));
  std::vector<unsigned> asked;
  SetShutdownHandler([&](unsigned flags) {
    asked.push_back(flags);
    return true;
  });
  EXPECT_TRUE(ShutdownWindows(6));
  SetShutdownHandler(nullptr);
  EXPECT_EQ(asked, std::vector<unsigned>{6});
}

// Positions count from 1, and -1 means not found. Start 0 searches from the end; another start is
// itself left out, so in "a.B.b" start 5 passes over the last b and finds 3.
TEST(SetupSystemTest, LastCharPosSearchesBackwardsWithoutRegardToCase) {
  const struct {
    const char* text;
    char ch;
    int start;
    int expected;
  } cases[] = {
      {"/opt/Vexil/Vexil.so", '/', 0, 11},
      {"a.B.b", 'b', 0, 5},
      {"a.B.b", 'b', 5, 3},
      {"abc", 'x', 0, -1},
      {"", 'a', 0, -1},
      {"abc", 'a', 1, -1},
      {"abc", 'c', 99, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastCharPos(c.text, c.ch, c.start), c.expected) << c.text << " " << c.start;
  }
}

}  // namespace
}  // namespace vexil::setup::test
