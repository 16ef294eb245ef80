/*
 * Covers building, formatting and parsing of TDateTime, a number that counts days with the time of
 * day as its fraction. Formatting and parsing both take the date and time separators as optional
 * arguments. The current time comes from a replaceable clock, so it can be tested with fixed
 * values.
 */
#include "foundation/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/FakeClock.h"

namespace vexil {
namespace {

// Day 0 is 30 December 1899, which puts 1 January 1970 at 25569; noon adds 0.5.
TEST(DateTimeTest, DayNumbersAndFraction) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDateTime(1970, 1, 1), 25569);
  EXPECT_EQ(EncodeDateTime(2026, 12, 16, 12), EncodeDateTime(2026, 12, 16) + 0.5);
}

// "mm" means minutes after an hour and the month elsewhere: "h:mm" gives 9:05, "yyyy-mm-dd" gives
// 2026-03-07. "nn" is minutes in either place.
TEST(DateTimeTest, FormatsByPattern) {
  const TDateTime t = EncodeDateTime(2026, 3, 7, 9, 5, 4, 12);
  const struct {
    const char* format;
    const char* text;
  } cases[] = {
      {"dd.MM.yyyy", "07.03.2026"},
      {"d/m/yy", "7.3.26"},
      {"h:mm:ss", "9:05:04"},
      {"hh:nn:ss.zzz", "09:05:04.012"},
      {"yyyy-mm-dd hh:nn:ss", "2026-03-07 09:05:04"},
      {"dd.MM.yyyy h:mm", "07.03.2026 9:05"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime(c.format, t), c.text) << c.format;
  }
  // "/" and ":" in a pattern stand for the separators passed in, so "d/m h:n" prints 7-3 9.5.
  EXPECT_EQ(FormatDateTime("d/m h:n", t, '-', '.'), "7-3 9.5");
  // Just before midnight does not round up into the next day's date.
  EXPECT_EQ(FormatDateTime("dd.MM.yyyy hh:nn:ss", EncodeDateTime(2026, 3, 7, 23, 59, 59, 999)),
            "07.03.2026 23:59:59");
  EXPECT_THROW(FormatDateTime("dd", -1), std::out_of_range);
  EXPECT_THROW(FormatDateTime("dd", 1e9), std::out_of_range);
}

TEST(DateTimeTest, ReadsTheProgramsDateAndTimeForm) {
  const struct {
    const char* text;
    bool reads;
    TDateTime value;
  } cases[] = {
      {"07.03.2026 9:05:04", true, EncodeDateTime(2026, 3, 7, 9, 5, 4)},
      {"7.3.2026 23:59", true, EncodeDateTime(2026, 3, 7, 23, 59)},
      {"07.03.2026", true, EncodeDateTime(2026, 3, 7)},
      {"29.02.2024 0:00:00", true, EncodeDateTime(2024, 2, 29)},
      {"", false, 0},
      {"29.02.2026 0:00:00", false, 0},
      {"07.13.2026", false, 0},
      {"07.03.2026 24:00", false, 0},
      {"07.03.2026 9:05:04 x", false, 0},
      {"07/03/2026", false, 0},
      {"07.03.2026 9", false, 0},
  };
  for (const auto& c : cases) {
    // Starting at -1 shows that a failed parse leaves the caller's variable as it was.
    TDateTime value = -1;
    EXPECT_EQ(TryStrToDateTime(c.text, value), c.reads) << c.text;
    EXPECT_EQ(value, c.reads ? c.value : -1) << c.text;
  }
  TDateTime value = 0;
  EXPECT_TRUE(TryStrToDateTime("7-3-2026 9.05", value, '-', '.'));
  EXPECT_EQ(value, EncodeDateTime(2026, 3, 7, 9, 5));
}

TEST(DateTimeTest, NowIsTheClocksLocalTime) {
  test::FakeClock clock;
  clock.SetLocalNow(2026, 12, 16, 21, 30);
  EXPECT_EQ(FormatDateTime("dd.MM.yyyy hh:nn:ss", Now()), "16.12.2026 21:30:00");
  clock.Advance(std::chrono::minutes(45));
  EXPECT_EQ(FormatDateTime("dd.MM.yyyy hh:nn", Now()), "16.12.2026 22:15");
}

}  // namespace
}  // namespace vexil
