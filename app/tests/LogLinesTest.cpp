// How the log viewer splits and copies log lines, as tables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/viewlog/LogLines.h"

namespace vexil::test {
namespace {

// Only the first "|||" cuts the line, so later ones stay in the message. A line without one is all
// message with an empty date, and a lone "|" counts as text. A leading "!" and a trailing CR are
// dropped.
TEST(LogLinesTest, TheDateIsWhatStandsBeforeTheFirstSeparator) {
  const std::vector<std::pair<std::string, TLogRow>> cases = {
      {"19.12.2025 10:00:01|||T.M|||TMyException|||boom",
       {"19.12.2025 10:00:01", "T.M|||TMyException|||boom"}},
      {"!19.12.2025 10:00:01|||x", {"!19.12.2025 10:00:01", "x"}},
      {"no separator at all", {"", "no separator at all"}},
      {"|||only a message", {"", "only a message"}},
      {"half-written|", {"", "half-written|"}},
      {"date|||", {"date", ""}},
      {"line with CR|||text\r", {"line with CR", "text"}},
      {"", {"", ""}},
  };
  for (const auto& [line, row] : cases) EXPECT_EQ(SplitLogLine(line), row) << line;
}

TEST(LogLinesTest, ACopyStartsWithTheVersionAndJoinsTheRowsByLineFeeds) {
  EXPECT_EQ(LogCopyText("v1.2.3.4", {}), "") << "no rows, nothing to copy";
  // Six spaces part date and message. They stay when the date is empty, as the "m2" row shows, and
  // no line feed follows the last row.
  EXPECT_EQ(LogCopyText("v1.2.3.4", {{"d1", "m1"}}), "v1.2.3.4\nd1      m1");
  EXPECT_EQ(LogCopyText("v1.2.3.4", {{"d1", "m1"}, {"", "m2"}, {"d3", "m3"}}),
            "v1.2.3.4\nd1      m1\n      m2\nd3      m3");
}

}  // namespace
}  // namespace vexil::test
