/*
 * Checks the text form of the log: cleaning one field, writing and reading dates, joining a line,
 * and choosing which lines survive a trim. Times are doubles that count days, so the tests move by
 * whole days or parts of one with plain arithmetic. The trim tests build their input with
 * FormatLogLine through Line() and pass `now` themselves, so the results do not depend on the
 * clock.
 */
#include "foundation/LogFormat.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vexil {
namespace {

TEST(LogFormatTest, FieldsAreCutAndFreedOfSeparatorsAndLineBreaks) {
  struct Case {
    std::string in, out;
  };
  const std::string a600(600, 'a'), a500(500, 'a');
  std::string umlauts;
  for (int i = 0; i < 501; ++i) umlauts += "ä";
  // Each separator, line break, tab or NUL becomes one blank of its own, so "\r\n" leaves two and
  // "|||" three. Exactly 500 characters stay whole; "..." is added only when something was cut.
  // The value after -password= is masked, while the login stays readable.
  const Case cases[] = {
      {"plain", "plain"},
      {"two\nlines\r\nand|pipe", "two lines  and pipe"},
      {std::string("nul\0tab\t", 8), "nul tab "},
      {"a|||b", "a   b"},
      {a600, a500 + "..."},
      {a500, a500},
      // Characters, not bytes: 501 two-byte characters are cut to 500.
      {umlauts, umlauts.substr(0, 1000) + "..."},
      // The cut comes first: a "|" beyond it does not appear.
      {a500 + "|", a500 + "..."},
      {"run -login=ann -password=s3cr3t -debug", "run -login=ann -password=*** -debug"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanLogField(c.in), c.out) << c.in.substr(0, 40);
}

TEST(LogFormatTest, LineHasTheFieldsInOrderAndTheNoUploadMark) {
  RLogItem item;
  item.time = *ParseLogDate("05.03.2013 9:07:45");
  item.methodName = "TSyncTask.Save";
  item.exceptionType = "TDBException";
  item.exceptionText = "locked";
  item.AddOn = "extra";
  EXPECT_EQ(FormatLogLine(item),
            "05.03.2013 9:07:45|||[c]|||TSyncTask.Save|||TDBException|||locked|||extra");
  // Turns on the leading "!". The empty add-on still leaves its separator at the end, so the
  // number of fields stays the same.
  item.sendToServer = false;
  item.time = *ParseLogDate("05.03.2013");
  item.AddOn = "";
  EXPECT_EQ(FormatLogLine(item), "!05.03.2013|||[c]|||TSyncTask.Save|||TDBException|||locked|||");
}

TEST(LogFormatTest, DatesRoundTripAndBadTextsDoNotParse) {
  for (const char* text : {"05.03.2013 9:07:45", "31.12.1999 23:59:59", "01.01.2027",
                           "29.02.2024 0:00:01", "16.12.2026 12:00:00"}) {
    const auto parsed = ParseLogDate(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(FormatLogDate(*parsed), text);
  }
  // A four-digit year, two-digit minutes and seconds, and a date that exists are required, and
  // nothing may follow the time.
  for (const char* bad : {"", "garbage", "5.3.13", "31.02.2013", "05.03.2013 25:00:00",
                          "05.03.2013 9:7:45", "05.03.2013 9:07:45 x", "05-03-2013"}) {
    EXPECT_FALSE(ParseLogDate(bad)) << bad;
  }
  // Day 0 of the count is 30.12.1899.
  EXPECT_DOUBLE_EQ(*ParseLogDate("30.12.1899"), 0.0);
}

// Only the exact moment of midnight goes without its time.
TEST(LogFormatTest, TheTimeIsLeftOutOnlyAtExactlyMidnight) {
  const double day = *ParseLogDate("05.03.2013");
  const double second = 1.0 / 86400;
  EXPECT_EQ(FormatLogDate(day), "05.03.2013");
  // Seconds are cut, not rounded: half a second past midnight shows 0:00:00, and one and a half
  // show 0:00:01.
  EXPECT_EQ(FormatLogDate(day + 0.5 * second), "05.03.2013 0:00:00");
  EXPECT_EQ(FormatLogDate(day + 0.001 * second), "05.03.2013 0:00:00");
  EXPECT_EQ(FormatLogDate(day + 1.5 * second), "05.03.2013 0:00:01");
}

std::string Line(double time, const std::string& text, bool upload = true) {
  RLogItem item;
  item.time = time;
  item.methodName = "M";
  item.exceptionType = item.exceptionText = "<no>";
  item.AddOn = text;
  item.sendToServer = upload;
  return FormatLogLine(item);
}

TEST(LogFormatTest, TrimKeepsWhatIsLessThanTwoWholeDaysOlderThanToday) {
  const double now = *ParseLogDate("16.12.2026 10:30:00");
  const double today = *ParseLogDate("16.12.2026");
  // An old first line is needed in front, because a recent one would stop the trim before the
  // tested line is looked at.
  const std::string old = Line(today - 3, "old");
  struct Case {
    double time;
    bool kept;
  };
  // The limit counts from midnight today, not from `now`: the line at today - 1.999 is over 48
  // hours older than 10:30 and still stays, while exactly today - 2 goes.
  const Case cases[] = {
      {today - 1.999, true},  // 0:00:01 on the day before yesterday
      {today - 2.0, false},  {today - 2.5, false}, {today - 0.5, true},
      {now, true},           {now + 1, true},
  };
  for (const auto& c : cases) {
    std::istringstream in(old + "\n" + Line(c.time, "x") + "\n");
    const auto kept = TrimLogLines(in, now);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), c.kept ? 1u : 0u) << FormatLogDate(c.time);
  }
}

TEST(LogFormatTest, TrimLeavesARecentLogAndDropsWhatItCannotRead) {
  const double now = *ParseLogDate("16.12.2026 10:30:00");
  {
    std::istringstream in(Line(now - 0.5, "recent") + "\n" + Line(now - 5, "old") + "\n");
    EXPECT_FALSE(TrimLogLines(in, now)) << "a recent first line keeps the file as it is";
  }
  {
    // An empty log gives no result either, so the caller has nothing to rewrite.
    std::istringstream in("");
    EXPECT_FALSE(TrimLogLines(in, now));
  }
  // A line without a date shares the fate of the entry above it, so "continued old" goes and
  // "continued new" stays. An entry with an unreadable date is dropped, and the "!" in front of
  // the new one does not hinder reading its date.
  std::istringstream in(Line(now - 5, "old") + "\ncontinued old\n" + "xx.12.2026|||bad date\n" +
                        Line(now, "new", false) + "\ncontinued new\n");
  const auto kept = TrimLogLines(in, now);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ((*kept)[0], Line(now, "new", false));
  EXPECT_EQ((*kept)[1], "continued new");
}

TEST(LogFormatTest, TrimKeepsAtMostTheLastThousandLines) {
  const double now = *ParseLogDate("16.12.2026 10:30:00");
  std::string text = Line(now - 4, "old") + "\n";
  // Of the 1500 recent lines, 0 to 499 fall away, which leaves 500 to 1499.
  for (int i = 0; i < 1500; ++i) text += Line(now - 0.1, std::to_string(i)) + "\n";
  std::istringstream in(text);
  const auto kept = TrimLogLines(in, now);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 1000u);
  EXPECT_EQ(kept->front(), Line(now - 0.1, "500"));
  EXPECT_EQ(kept->back(), Line(now - 0.1, "1499"));
}

}  // namespace
}  // namespace vexil
