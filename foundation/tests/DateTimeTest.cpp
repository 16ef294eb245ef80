#include "foundation/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/FakeClock.h"

namespace vexil {
namespace {

TEST(DateTimeTest, DayNumbersAndFraction) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDateTime(1970, 1, 1), 25569);
  EXPECT_EQ(EncodeDateTime(2026, 12, 16, 12), EncodeDateTime(2026, 12, 16) + 0.5);
}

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
  EXPECT_EQ(FormatDateTime("d/m h:n", t, '-', '.'), "7-3 9.5");
  // Just before midnight does not round up into the next day's date.
  EXPECT_EQ(FormatDateTime("dd.MM.yyyy hh:nn:ss", EncodeDateTime(2026, 3, 7, 23, 59, 59, 999)),
            "07.03.2026 23:59:59");
  EXPECT_THROW(FormatDateTime("dd", -1), std::out_of_range);
  EXPECT_THROW(FormatDateTime("dd", 1e9), std::out_of_range);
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
