/*
 * Converts between date-times and the date text kept in the databases. Parsing moves one position
 * through the text: each helper reads its part, advances `pos` and fails at the first mismatch.
 * The caller's value is assigned only once the whole text has matched, so a failed parse leaves it
 * unchanged.
 */
#include "database/SqlDateText.h"

#include <charconv>
#include <chrono>

namespace vexil {
namespace {

// Reads 1 to `maxDigits` digits at `pos`.
bool ReadNumber(std::string_view text, size_t& pos, size_t maxDigits, int& value) {
  const size_t start = pos;
  // The callers allow four digits at most, so the number fits an int. Fewer digits pass too:
  // "2024-3-5" is read as 5 March 2024.
  while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
    ++pos;
  }
  if (pos == start) return false;
  std::from_chars(text.data() + start, text.data() + pos, value);
  return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

bool ValidDate(int y, int m, int d) {
  using namespace std::chrono;
  // The calendar check knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not.
  return y >= 1 &&
         year_month_day{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}
             .ok();
}

bool ReadTime(std::string_view text, size_t& pos, int& h, int& n, int& s) {
  if (!ReadNumber(text, pos, 2, h) || !Expect(text, pos, ':') || !ReadNumber(text, pos, 2, n)) {
    return false;
  }
  // "12:30" leaves the seconds at 0, but anything after the minutes must be a colon and seconds.
  if (pos < text.size() && !(Expect(text, pos, ':') && ReadNumber(text, pos, 2, s))) return false;
  return h < 24 && n < 60 && s < 60;
}

}  // namespace

std::string DateTimeToSQLStr(TDateTime Value) {
  if (Value == 0) return {};
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", Value, '-', ':');
}

bool TrySQLStrToDateTime(std::string_view Text, TDateTime& Value) {
  size_t pos = 0;
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
  if (!ReadNumber(Text, pos, 4, y) || !Expect(Text, pos, '-') || !ReadNumber(Text, pos, 2, m) ||
      !Expect(Text, pos, '-') || !ReadNumber(Text, pos, 2, d) || !ValidDate(y, m, d)) {
    return false;
  }
  if (pos < Text.size() && !(Expect(Text, pos, ' ') && ReadTime(Text, pos, h, n, s))) {
    return false;
  }
  // Rejects leftovers, such as the fraction in "12:30:15.5".
  if (pos != Text.size()) return false;
  Value = EncodeDateTime(y, m, d, h, n, s);
  return true;
}

TDateTime SQLStrToDateTimeDef(std::string_view Text, TDateTime Default) {
  TDateTime value = 0;
  return TrySQLStrToDateTime(Text, value) ? value : Default;
}

}  // namespace vexil
