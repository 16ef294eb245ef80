/*
 * Turns numbers and texts into formatted strings. Formatter walks the format once, copying plain
 * text and passing each specifier's argument to a conversion chosen by its type letter. It moves a
 * cursor through the format and an index through the arguments, so the order in which width,
 * precision and value are read matters. Floating-point values first become 18 decimal digits and
 * an exponent, and are rounded and laid out from those.
 */
#include "foundation/Format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vexil {

namespace {

constexpr char kDecimalSeparator = '.';
constexpr char kThousandSeparator = ',';
// Significant digits of a long double, as the number is first written out.
constexpr int kFloatDigits = 18;

// |value| = 0.digits x 10^exponent; digits has no leading zero ("" is zero).
struct Decimal {
  std::string digits;
  int exponent = 0;
  bool negative = false;

  // Positions outside the held digits read as 0, which restores stripped zeros: for 1234.5 (digits
  // 12345, exponent 4) power -1 is index 4, the 5, and power -2 gives 0.
  char DigitAt(int power) const {
    const int index = exponent - 1 - power;
    return index >= 0 && index < static_cast<int>(digits.size()) ? digits[index] : '0';
  }
};

Decimal ToDecimal(long double value) {
  Decimal d;
  d.negative = std::signbit(value);
  if (value == 0) {
    return d;
  }
  char buffer[64];
  // Seventeen decimals after the leading digit make 18 significant ones. 1234.5 comes out with
  // e+03, so the exponent becomes 4 to fit the 0.digits form.
  std::snprintf(buffer, sizeof buffer, "%.*Le", kFloatDigits - 1, std::fabs(value));
  const std::string text = buffer;  // "d.ddd...e+XX"
  const size_t e = text.find('e');
  d.digits = text.substr(0, 1) + text.substr(2, e - 2);
  d.exponent = std::atoi(text.c_str() + e + 1) + 1;
  return d;
}

// Keeps `count` significant digits, rounding half away from zero.
void RoundTo(Decimal& d, int count) {
  if (count >= static_cast<int>(d.digits.size())) {
    return;
  }
  // The value is below a tenth of the last place kept, so it rounds to zero: 0.0001 at 2 decimals
  // has exponent -3 and count -1.
  if (count < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[count] >= '5';
  d.digits.resize(count);
  // A carry runs left through the nines; when it passes the first digit, or count is 0, a new
  // leading 1 raises the exponent. 9.996 at 2 decimals goes from 999 to 1000 with exponent 2 and
  // prints 10.00.
  if (up) {
    int i = count - 1;
    while (i >= 0 && d.digits[i] == '9') {
      d.digits[i--] = '0';
    }
    if (i >= 0) {
      ++d.digits[i];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  // A value rounded to nothing ends with no digits, which Sign and General read as zero; -0.001 at
  // 2 decimals thus prints 0.00 without a minus.
  while (!d.digits.empty() && d.digits.back() == '0') {
    d.digits.pop_back();
  }
}

std::string Sign(const Decimal& d) {
  return d.negative && !d.digits.empty() ? "-" : "";
}

std::string GroupThousands(const std::string& digits) {
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped += kThousandSeparator;
    }
    grouped += digits[i];
  }
  return grouped;
}

// Must run before ToDecimal, whose parsing needs the e of a finite number's text.
std::optional<std::string> NonFinite(long double value) {
  if (std::isnan(value)) {
    return "NAN";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-INF" : "INF";
  }
  return std::nullopt;
}

std::string Fixed(long double value, int decimals, bool thousands) {
  if (auto special = NonFinite(value)) {
    return *special;
  }
  Decimal d = ToDecimal(value);
  // Digits before the point plus decimals give the significant digits to keep: 1234.5 at 0
  // decimals keeps 4 and becomes 1235.
  RoundTo(d, d.exponent + decimals);
  std::string whole;
  for (int power = std::max(d.exponent, 1) - 1; power >= 0; --power) {
    whole += d.DigitAt(power);
  }
  std::string text = Sign(d) + (thousands ? GroupThousands(whole) : whole);
  if (decimals > 0) {
    text += kDecimalSeparator;
    for (int power = -1; power >= -decimals; --power) {
      text += d.DigitAt(power);
    }
  }
  return text;
}

std::string Exponent(long double value, int precision) {
  if (auto special = NonFinite(value)) {
    return *special;
  }
  Decimal d = ToDecimal(value);
  RoundTo(d, precision);
  // 1234.5 at precision 3 gives 1.23E+003. Zero has no digits, so DigitAt supplies 0 and the
  // exponent is set to 0 below.
  std::string text = Sign(d) + d.DigitAt(d.exponent - 1);
  if (precision > 1) {
    text += kDecimalSeparator;
    for (int i = 1; i < precision; ++i) {
      text += d.DigitAt(d.exponent - 1 - i);
    }
  }
  const int exponent = d.digits.empty() ? 0 : d.exponent - 1;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return text + buffer;
}

std::string General(long double value, int precision) {
  if (auto special = NonFinite(value)) {
    return *special;
  }
  Decimal d = ToDecimal(value);
  RoundTo(d, precision);
  if (d.digits.empty()) {
    return "0";
  }
  // The exponent is tested after rounding, the small limit on the unrounded value. At precision 3,
  // 1234567 has exponent 7 and prints 1.23E6.
  if (d.exponent > precision || std::fabs(value) < 0.00001L) {
    std::string text = Sign(d) + d.digits.substr(0, 1);
    if (d.digits.size() > 1) {
      text += kDecimalSeparator + d.digits.substr(1);
    }
    return text + "E" + std::to_string(d.exponent - 1);
  }
  std::string text = Sign(d);
  for (int power = std::max(d.exponent, 1) - 1; power >= 0; --power) {
    text += d.DigitAt(power);
  }
  // Digits left over after the whole part: 12.5 has 3 digits and exponent 2, so 1 decimal; 0.05
  // has 1 digit and exponent -1, so 2.
  const int decimals = static_cast<int>(d.digits.size()) - d.exponent;
  if (decimals > 0) {
    text += kDecimalSeparator;
    for (int power = -1; power >= -decimals; --power) {
      text += d.DigitAt(power);
    }
  }
  return text;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a multi-byte character
// counts once.
size_t CodePoints(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  return count;
}

// The first `count` code points of text.
std::string_view FirstCodePoints(std::string_view text, size_t count) {
  size_t i = 0;
  for (; i < text.size(); ++i) {
    // count falls only at a byte that starts a code point, so the cut does not split a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count-- == 0) {
      break;
    }
  }
  return text.substr(0, i);
}

std::string Integer(const TFormatArg::Integer& arg, char type, int precision) {
  std::string digits;
  bool negative = false;
  if (type == 'd') {
    negative = arg.value < 0;
    // Unsigned arithmetic keeps the most negative value representable.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(arg.value) : arg.value;
    digits = std::to_string(magnitude);
  } else {
    // A narrow argument is cut to 32 bits: -1 as an int shows 4294967295 under u, while a 64-bit
    // -1 shows 18446744073709551615.
    const uint64_t bits =
        arg.wide ? static_cast<uint64_t>(arg.value) : static_cast<uint32_t>(arg.value);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, type == 'x' ? "%llX" : "%llu",
                  static_cast<unsigned long long>(bits));
    digits = buffer;
  }
  // The zeros go in before the sign is added, so -42 at precision 5 gives -00042; a precision of
  // -1 changes nothing.
  if (precision > static_cast<int>(digits.size())) {
    digits.insert(0, precision - digits.size(), '0');
  }
  return (negative ? "-" : "") + digits;
}

class Formatter {
 public:
  Formatter(std::string_view format, std::span<const TFormatArg> args)
      : format_(format), args_(args) {}

  std::string Run() {
    std::string out;
    while (pos_ < format_.size()) {
      const size_t percent = format_.find('%', pos_);
      out += format_.substr(pos_, percent - pos_);
      if (percent == std::string_view::npos) {
        break;
      }
      pos_ = percent + 1;
      if (Peek() == '%') {
        out += '%';
        ++pos_;
      } else {
        out += Specifier();
      }
    }
    return out;
  }

 private:
  [[noreturn]] void Fail() const {
    throw EConvertError("Format '" + std::string(format_) +
                        "' invalid or incompatible with argument");
  }

  char Peek() const { return pos_ < format_.size() ? format_[pos_] : '\0'; }

  const TFormatArg& NextArg() {
    if (next_ >= args_.size()) {
      throw EConvertError("No argument for format '" + std::string(format_) + "'");
    }
    return args_[next_++];
  }

  // A number written in the format, or "*" for the next (integer) argument.
  std::optional<int64_t> Number() {
    if (Peek() == '*') {
      ++pos_;
      const auto* arg = std::get_if<TFormatArg::Integer>(&NextArg().value());
      if (!arg) {
        Fail();
      }
      return arg->value;
    }
    if (Peek() < '0' || Peek() > '9') {
      return std::nullopt;
    }
    int64_t value = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      // The cap of 16777216 keeps a long run of digits from overflowing.
      value = std::min<int64_t>(value * 10 + (format_[pos_++] - '0'), 1 << 24);
    }
    return value;
  }

  std::string Specifier() {
    // The first number may be an argument index or the width; only a following colon tells. An
    // index moves next_ for the specifiers after it too, so %1:s followed by %s uses arguments 1
    // and 2.
    std::optional<int64_t> width = Number();
    if (Peek() == ':') {
      ++pos_;
      next_ = width ? static_cast<size_t>(std::max<int64_t>(*width, 0)) : 0;
      width.reset();
    }
    bool left = false;
    if (!width && Peek() == '-') {
      left = true;
      ++pos_;
    }
    if (!width) {
      width = Number();
    }
    std::optional<int64_t> precision;
    if (Peek() == '.') {
      ++pos_;
      precision = Number().value_or(0);
    }
    const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek())));
    if (pos_ >= format_.size()) {
      Fail();
    }
    ++pos_;
    // Stars for width and precision have already taken their arguments, so the value comes after
    // them.
    const std::string text = Convert(type, NextArg(), precision);
    const size_t length = CodePoints(text);
    const size_t padTo = static_cast<size_t>(std::max<int64_t>(width.value_or(0), 0));
    if (length >= padTo) {
      return text;
    }
    const std::string pad(padTo - length, ' ');
    return left ? text + pad : pad + text;
  }

  std::string Convert(char type, const TFormatArg& arg, std::optional<int64_t> precision) {
    const auto* integer = std::get_if<TFormatArg::Integer>(&arg.value());
    const auto* number = std::get_if<long double>(&arg.value());
    const auto* text = std::get_if<std::string>(&arg.value());
    // -1 stands for no precision, and a negative one taken from a star ends up the same.
    const int digits = static_cast<int>(std::clamp<int64_t>(precision.value_or(-1), -1, 1 << 16));
    switch (type) {
      case 'd':
      case 'u':
      case 'x':
        if (!integer) Fail();
        return Integer(*integer, type, digits);
      case 'f':
      case 'n':
        if (!number) Fail();
        return Fixed(*number, std::min(digits < 0 ? 2 : digits, kFloatDigits), type == 'n');
      case 'e':
        if (!number) Fail();
        return Exponent(*number, std::clamp(digits < 0 ? 15 : digits, 1, kFloatDigits));
      case 'g':
        if (!number) Fail();
        return General(*number, std::clamp(digits < 0 ? 15 : digits, 1, kFloatDigits));
      case 's':
        if (!text) Fail();
        return std::string(digits < 0 ? *text : FirstCodePoints(*text, digits));
      default:
        Fail();
    }
  }

  std::string_view format_;
  std::span<const TFormatArg> args_;
  size_t pos_ = 0;
  size_t next_ = 0;
};

}  // namespace

std::string Format(std::string_view format, std::span<const TFormatArg> args) {
  return Formatter(format, args).Run();
}

std::string FloatToStr(long double value) {
  return General(value, 15);
}

std::string FormatNumber(long double value, int decimals) {
  return Fixed(value, decimals, true);
}

}  // namespace vexil
