/*
 * Converts between a day count with a fraction and calendar fields, and between that count and
 * text. Formatting splits the value once through Decode and then walks the pattern; parsing reads
 * fields with FieldReader, checks them and hands them to EncodeDateTime, which Now uses too.
 * EncodeDateTime checks nothing itself, so the range checks sit in Decode and TryStrToDateTime.
 */
#include "foundation/DateTime.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include "platform/Clock.h"

namespace vexil {

namespace {

using namespace std::chrono;

constexpr sys_days kDayZero = sys_days{year{1899} / December / 30};
constexpr double kMillisecondsPerDay = 86400000.0;

struct Parts {
  int year, month, day, hour, minute, second, millisecond;
};

Parts Decode(TDateTime value) {
  // The test is negated so that NaN, for which both comparisons are false, is refused as well.
  if (!(value >= 0 && value < 2958466.0)) {  // 30.12.1899 .. 31.12.9999
    throw std::out_of_range("date out of range");
  }
  // Rounding to whole milliseconds comes before the split, so a fraction a hair under midnight
  // carries into the next day instead of giving 60 seconds. 1.5 becomes 129600000 ms, which is day
  // 1 (31.12.1899) and 43200000 ms, 12:00.
  const auto ms = static_cast<int64_t>(std::llround(value * kMillisecondsPerDay));
  const int64_t dayNumber = ms / 86400000;
  int64_t inDay = ms % 86400000;
  const year_month_day date{kDayZero + days{dayNumber}};
  Parts p{};
  p.year = static_cast<int>(date.year());
  p.month = static_cast<int>(static_cast<unsigned>(date.month()));
  p.day = static_cast<int>(static_cast<unsigned>(date.day()));
  p.hour = static_cast<int>(inDay / 3600000);
  inDay %= 3600000;
  p.minute = static_cast<int>(inDay / 60000);
  inDay %= 60000;
  p.second = static_cast<int>(inDay / 1000);
  p.millisecond = static_cast<int>(inDay % 1000);
  return p;
}

// Appends `value` (never negative: Decode's fields) with at least `digits`
// digits, zeros in front. Dates are written for every row the database
// stores, so this formats in place instead of through printf.
void AppendNumber(std::string& out, int value, int digits) {
  char buffer[16];
  char* end = buffer + sizeof buffer;
  char* first = end;
  // The digits come out lowest first, so the buffer fills from its end; the loop runs at least
  // once, so that 0 still gives a digit.
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (end - first < digits) *--first = '0';
  out.append(first, end);
}

}  // namespace

TDateTime Now() {
  const auto wall = Clock().WallNow();
  const std::time_t seconds = system_clock::to_time_t(wall);
  std::tm local{};
  localtime_r(&seconds, &local);
  const int ms = static_cast<int>(
      duration_cast<milliseconds>(wall - system_clock::from_time_t(seconds)).count());
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, ms);
}

// The fields are summed unchecked: hour 24 lands on the next day, and day 31 of a 30-day month on
// the 1st of the following one. 1.1.1900 6:00 gives 2 + 0.25 = 2.25.
TDateTime EncodeDateTime(int y, int m, int d, int hour, int minute, int second, int millisecond) {
  const sys_days date{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
  const double dayNumber = static_cast<double>((date - kDayZero).count());
  const double time = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
  return dayNumber + time / kMillisecondsPerDay;
}

std::string FormatDateTime(std::string_view format, TDateTime value, char dateSeparator,
                           char timeSeparator) {
  const Parts p = Decode(value);
  std::string out;
  out.reserve(format.size() + 8);
  bool afterHour = false;
  for (size_t i = 0; i < format.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    size_t run = 1;
    while (i + run < format.size() &&
           std::tolower(static_cast<unsigned char>(format[i + run])) == c) {
      ++run;
    }
    const int width = run >= 2 ? 2 : 1;
    switch (c) {
      case 'd':
        AppendNumber(out, p.day, width);
        break;
      case 'm':
        AppendNumber(out, afterHour ? p.minute : p.month, width);
        break;
      case 'n':
        AppendNumber(out, p.minute, width);
        break;
      case 'y':
        AppendNumber(out, run >= 4 ? p.year : p.year % 100, run >= 4 ? 4 : 2);
        break;
      case 'h':
        AppendNumber(out, p.hour, width);
        break;
      case 's':
        AppendNumber(out, p.second, width);
        break;
      case 'z':
        AppendNumber(out, p.millisecond, 3);
        break;
      case '/':
        out.append(run, dateSeparator);
        break;
      case ':':
        out.append(run, timeSeparator);
        break;
      default:
        out.append(format.substr(i, run));
        break;
    }
    // Only letters change the flag, so the colon in "h:mm" keeps it and mm means minutes, while in
    // "dd.MM.yyyy" no h came before and MM is the month.
    if (std::isalpha(static_cast<unsigned char>(c))) {
      afterHour = c == 'h';
    }
    i += run;
  }
  return out;
}

namespace {

// Reads the digits of one field of a date text, at most `maxDigits` of them.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}
  // Stops after maxDigits and leaves further digits unread, so "123.1.2026" reads 12 and then
  // fails on the separator; the callers' limits of 2 and 4 also keep the int from overflowing.
  bool Number(int maxDigits, int& value) {
    int digits = 0;
    value = 0;
    while (pos_ < text_.size() && digits < maxDigits &&
           std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      value = value * 10 + (text_[pos_++] - '0');
      ++digits;
    }
    return digits > 0;
  }
  bool Skip(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool AtEnd() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool TryStrToDateTime(std::string_view text, TDateTime& value, char dateSeparator,
                      char timeSeparator) {
  FieldReader in(text);
  int d = 0, m = 0, y = 0, hour = 0, minute = 0, second = 0;
  if (!in.Number(2, d) || !in.Skip(dateSeparator) || !in.Number(2, m) || !in.Skip(dateSeparator) ||
      !in.Number(4, y)) {
    return false;
  }
  // The blank commits to a time: a date with only a trailing blank is refused, and so is a second
  // time separator without seconds after it.
  if (in.Skip(' ')) {
    if (!in.Number(2, hour) || !in.Skip(timeSeparator) || !in.Number(2, minute)) return false;
    if (in.Skip(timeSeparator) && !in.Number(2, second)) return false;
  }
  const year_month_day date{year{y}, month{static_cast<unsigned>(m)},
                            day{static_cast<unsigned>(d)}};
  // AtEnd refuses leftover text, ok() a day such as 29.2.2025, and the lower year limit refuses
  // two-digit years, since "26" is read as the year 26.
  if (!in.AtEnd() || !date.ok() || y < 1900 || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  value = EncodeDateTime(y, m, d, hour, minute, second);
  return true;
}

}  // namespace vexil
