/*
 * Defines the descriptors of the scalar wire types and turns dateTime and base64Binary values into
 * wire text and back. The dateTime reader is a chain of small helpers sharing one cursor, `pos`,
 * each going on where the last one stopped. Base64 goes through OpenSSL's block functions, with
 * whitespace and padding handled around them. Text that the readers reject is quoted in a
 * TSoapParseError.
 */
#include "serverapi/SoapTypes.h"

#include <openssl/evp.h>

#include <charconv>
#include <cstdio>

#include "serverapi/SoapErrors.h"

namespace vexil {

// The extern declarations in the header give these constants external linkage, so each has one
// address program-wide. SoapCodec.h relies on that: it compares argument and result types by
// descriptor address.
constexpr TWireType kXsString{.name = "string", .kind = TWireKind::String};
constexpr TWireType kXsLong{.name = "long", .kind = TWireKind::Long};
constexpr TWireType kXsInt{.name = "int", .kind = TWireKind::Int};
constexpr TWireType kXsBoolean{.name = "boolean", .kind = TWireKind::Boolean};
constexpr TWireType kXsFloat{.name = "float", .kind = TWireKind::Float};
constexpr TWireType kXsDateTime{.name = "dateTime", .kind = TWireKind::DateTime};
constexpr TWireType kXsBase64Binary{.name = "base64Binary", .kind = TWireKind::Base64};

// FromValue ends here once no entry of `enumNames` matches, so its output keeps its earlier value.
void ThrowBadEnumName(const TWireType& type, const std::string& name) {
  throw TSoapParseError("'" + name + "' is not a valid " + std::string(type.name) + " value");
}

std::string FormatDateTime(TXSDateTime value) {
  using namespace std::chrono;
  // Rounding down rather than toward zero keeps the time of day from going negative before 1970:
  // one millisecond before the epoch gives 1969-12-31T23:59:59.999Z.
  const sys_days day = floor<days>(value);
  const year_month_day date(day);
  const hh_mm_ss time(value - day);
  char text[40];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ldZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
      static_cast<long>(time.seconds().count()), static_cast<long>(time.subseconds().count()));
  return text;
}

namespace {

// Reads exactly `width` decimal digits at `pos`.
bool Digits(std::string_view text, std::size_t& pos, std::size_t width, int& out) {
  if (pos + width > text.size()) return false;
  const char* first = text.data() + pos;
  const auto [end, error] = std::from_chars(first, first + width, out);
  // A number that stops short of the width fails too, as "7:" does for width 2; `pos` moves only
  // on success.
  if (error != std::errc() || end != first + width) return false;
  pos += width;
  return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Offset of the zone in minutes east of UTC; no zone counts as UTC.
bool Zone(std::string_view text, std::size_t& pos, int& minutes) {
  minutes = 0;
  if (pos == text.size()) return true;
  // The zone must be the last thing in the text, so anything after the "Z" fails.
  if (text[pos] == 'Z') return ++pos == text.size();
  const char sign = text[pos++];
  int hours = 0, mins = 0;
  if ((sign != '+' && sign != '-') || !Digits(text, pos, 2, hours) || !Expect(text, pos, ':') ||
      !Digits(text, pos, 2, mins) || pos != text.size() || hours > 14 || mins > 59) {
    return false;
  }
  // The sign covers hours and minutes together: "-05:30" gives -330.
  minutes = (sign == '-' ? -1 : 1) * (hours * 60 + mins);
  return true;
}

std::optional<TXSDateTime> TryParseDateTime(std::string_view text) {
  using namespace std::chrono;
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, zone = 0;
  if (!Digits(text, pos, 4, y) || !Expect(text, pos, '-') || !Digits(text, pos, 2, mo) ||
      !Expect(text, pos, '-') || !Digits(text, pos, 2, d) || !Expect(text, pos, 'T') ||
      !Digits(text, pos, 2, h) || !Expect(text, pos, ':') || !Digits(text, pos, 2, mi) ||
      !Expect(text, pos, ':') || !Digits(text, pos, 2, s)) {
    return std::nullopt;
  }
  int millis = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int scale = 100;
    const std::size_t start = pos;
    // Each digit weighs a tenth of the one before, so ".25" gives 200 + 50 = 250. From the fourth
    // digit on the scale is 0, so finer fractions are cut off, not rounded.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, scale /= 10) {
      millis += (text[pos] - '0') * scale;
    }
    // A point needs at least one digit after it.
    if (pos == start) return std::nullopt;
  }
  const year_month_day date{year(y), month(mo), day(d)};
  // `ok()` turns down dates the calendar lacks, such as February 30; a leap second written as 60
  // is refused as well.
  if (!date.ok() || h > 23 || mi > 59 || s > 59 || !Zone(text, pos, zone)) return std::nullopt;
  // Subtracting the offset gives UTC: 01:00 at +02:00 has `zone` 120 and becomes 23:00 of the day
  // before.
  return TXSDateTime(sys_days(date)) + hours(h) + minutes(mi - zone) + seconds(s) +
         milliseconds(millis);
}

}  // namespace

TXSDateTime ParseDateTime(std::string_view text) {
  if (auto value = TryParseDateTime(text)) return *value;
  throw TSoapParseError("'" + std::string(text) + "' is not a valid dateTime value");
}

std::string EncodeBase64(const TByteDynArray& bytes) {
  // Every started group of three bytes takes four characters, so 4 bytes need 8.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

TByteDynArray DecodeBase64(std::string_view text) {
  std::string compact;
  for (char c : text) {
    // Whitespace goes first because base64 in XML may be wrapped over lines, and the length check
    // below must count only encoded characters.
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact.push_back(c);
  }
  if (compact.size() % 4 != 0) {
    throw TSoapParseError("'" + std::string(text) + "' is not a valid base64Binary value");
  }
  TByteDynArray bytes(compact.size() / 4 * 3);
  const int length =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                      static_cast<int>(compact.size()));
  if (length < 0) {
    throw TSoapParseError("'" + std::string(text) + "' is not a valid base64Binary value");
  }
  // The block decoder counts the padding as zero bytes.
  std::size_t size = static_cast<std::size_t>(length);
  // "TQ==" decodes to 3 bytes; its two "=" bring the size down to 1.
  for (auto it = compact.rbegin(); it != compact.rend() && *it == '='; ++it) --size;
  bytes.resize(size);
  return bytes;
}

}  // namespace vexil
