#include "foundation/LogFormat.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <deque>

#include "platform/Clock.h"
#include "platform/Utf8.h"

namespace vexil {
namespace {

constexpr size_t kMaxFieldChars = 500;
constexpr size_t kMaxKeptLines = 1000;
constexpr const char* kSeparator = "|||";

long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

const long long kEpochOffset = DaysFromCivil(1899, 12, 30);

bool ReadNumber(std::string_view& text, size_t minDigits, size_t maxDigits, int& value) {
  size_t n = 0;
  while (n < text.size() && n < maxDigits && text[n] >= '0' && text[n] <= '9') ++n;
  if (n < minDigits) return false;
  std::from_chars(text.data(), text.data() + n, value);
  text.remove_prefix(n);
  return true;
}

bool ReadChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

double LogNow() {
  const auto wall = Clock().WallNow();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch());
  const std::time_t seconds = static_cast<std::time_t>(std::floor(ms.count() / 1000.0));
  std::tm local{};
  localtime_r(&seconds, &local);
  const long long days =
      DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday)) -
      kEpochOffset;
  const double secondOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                             static_cast<double>(ms.count() - seconds * 1000LL) / 1000.0;
  return static_cast<double>(days) + secondOfDay / 86400.0;
}

std::string FormatLogDate(double time) {
  long long days = static_cast<long long>(std::floor(time));
  // Only the very moment of midnight goes without its time; the rest of that
  // second shows as 0:00:00.
  const bool midnight = time == static_cast<double>(days);
  long long seconds =
      static_cast<long long>(std::floor((time - static_cast<double>(days)) * 86400.0 + 1e-6));
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  long long y;
  unsigned m, d;
  CivilFromDays(days + kEpochOffset, y, m, d);
  char buffer[48];
  int n = std::snprintf(buffer, sizeof(buffer), "%02u.%02u.%04lld", d, m, y);
  if (!midnight) {
    std::snprintf(buffer + n, sizeof(buffer) - n, " %lld:%02lld:%02lld", seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
  }
  return buffer;
}

std::optional<double> ParseLogDate(std::string_view text) {
  int d = 0, m = 0, y = 0, h = 0, mi = 0, s = 0;
  if (!ReadNumber(text, 1, 2, d) || !ReadChar(text, '.') || !ReadNumber(text, 1, 2, m) ||
      !ReadChar(text, '.') || !ReadNumber(text, 4, 4, y)) {
    return std::nullopt;
  }
  if (!text.empty()) {
    if (!ReadChar(text, ' ') || !ReadNumber(text, 1, 2, h) || !ReadChar(text, ':') ||
        !ReadNumber(text, 2, 2, mi) || !ReadChar(text, ':') || !ReadNumber(text, 2, 2, s) ||
        !text.empty()) {
      return std::nullopt;
    }
  }
  if (m < 1 || m > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return std::nullopt;
  const long long days = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
  unsigned checkM, checkD;
  long long checkY;
  CivilFromDays(days, checkY, checkM, checkD);
  if (checkD != static_cast<unsigned>(d)) return std::nullopt;  // 31.02. and the like
  return static_cast<double>(days - kEpochOffset) + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
}

std::string MaskPasswords(std::string text) {
  static const std::string kSwitch = "-password=";
  for (size_t at = text.find(kSwitch); at != std::string::npos;
       at = text.find(kSwitch, at + kSwitch.size())) {
    const size_t value = at + kSwitch.size();
    size_t end = text.find_first_of(" \t\r\n\"", value);
    if (end == std::string::npos) end = text.size();
    text.replace(value, end - value, "***");
  }
  return text;
}

std::string CleanLogField(const std::string& raw) {
  const std::string text = MaskPasswords(raw);
  std::string result(Utf8FirstChars(text, kMaxFieldChars));
  if (result.size() < text.size()) result += "...";
  for (char& c : result) {
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == '|') c = ' ';
  }
  return result;
}

std::string FormatLogLine(const RLogItem& item) {
  std::string line = item.sendToServer ? "" : "!";
  line += FormatLogDate(item.time);
  line += kSeparator;
  line += "[c]";
  for (const std::string* field :
       {&item.methodName, &item.exceptionType, &item.exceptionText, &item.AddOn}) {
    line += kSeparator;
    line += *field;
  }
  return line;
}

std::optional<std::vector<std::string>> TrimLogLines(std::istream& in, double now) {
  const double startOfToday = std::floor(now);
  std::deque<std::string> kept;
  double date = now;
  bool first = true;
  std::string line;
  while (std::getline(in, line)) {
    if (const auto sep = line.find(kSeparator); sep != std::string::npos) {
      std::string_view dateText(line.data(), sep);
      if (!dateText.empty() && dateText.front() == '!') dateText.remove_prefix(1);
      const auto parsed = ParseLogDate(dateText);
      if (!parsed) {
        first = false;
        continue;
      }
      date = *parsed;
    }
    const bool recent = std::floor(startOfToday - date) < 2;
    if (first && recent) return std::nullopt;
    first = false;
    if (!recent) continue;
    kept.push_back(line);
    if (kept.size() > kMaxKeptLines) kept.pop_front();
  }
  if (first) return std::nullopt;  // an empty file
  return std::vector<std::string>(kept.begin(), kept.end());
}

}  // namespace vexil
