/*
 * Runs Format over two tables, one of expected texts and one of formats that must raise
 * EConvertError, then checks FloatToStr and FormatNumber directly.
 */
#include "foundation/Format.h"

#include <gtest/gtest.h>

#include <limits>

namespace vexil {
namespace {

// Holds its arguments in a vector, because the span handed to Format only views them. The text is
// left empty in rows that must raise.
struct FormatCase {
  const char* format;
  std::vector<TFormatArg> args;
  const char* text;
};

std::string FormatOf(const FormatCase& c) {
  return Format(c.format, std::span<const TFormatArg>(c.args));
}

// An index also moves the position: after "%0:s" a plain "%s" takes argument 1, "b". A star takes
// its number from the arguments, so 5 and 42 give a width of 5. Hex length follows the argument's
// type: -1 gives 8 digits as int, 16 as int64_t. Surplus arguments are ignored.
TEST(FormatTest, WritesEachType) {
  const FormatCase cases[] = {
      {"%s and %d", {"a", 5}, "a and 5"},
      {"%5d|%-5d|%.3d|%.3d", {42, 42, 7, -7}, "   42|42   |007|-007"},
      {"%d", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
      {"%x %x %x", {255, -1, int64_t{-1}}, "FF FFFFFFFF FFFFFFFFFFFFFFFF"},
      {"%.4x", {10}, "000A"},
      {"%u %u", {-1, 7u}, "4294967295 7"},
      {"%.2f|%f|%.0f", {3.14159, 1.0, 2.5}, "3.14|1.00|3"},
      {"%.2f", {2.125}, "2.13"},  // an exact half goes away from zero
      {"%.2f", {-2.125}, "-2.13"},
      {"%.1f", {0.96}, "1.0"},
      {"%n|%.1n|%.0n", {1234567.891, 1048575 / 1024.0, 999.5}, "1,234,567.89|1,024.0|1,000"},
      {"%e|%.3e", {1234.5, 0.000123456}, "1.23450000000000E+003|1.23E-004"},
      {"%g|%g|%g", {0.5, 1e20, 123.456}, "0.5|1E20|123.456"},
      {"%5s|%-5s|%.2s", {"äöü", "ab", "äöü"}, "  äöü|ab   |äö"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d|%-*.*f", {5, 42, 6, 1, 2.25}, "   42|2.3   "},
      {"100%% of %s", {'x'}, "100% of x"},
      {"%d", {1, 2}, "1"},
      {"%S %D", {"up", 3}, "up 3"},
      {"", {}, ""},
      {"no specifiers", {}, "no specifiers"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatOf(c), c.text) << c.format;
  }
}

// Arguments are not converted between kinds: "%f" refuses the integer 1 and "%d" refuses 1.5. An
// unfinished specifier or an index beyond the list raises too.
TEST(FormatTest, BadFormatsRaise) {
  const FormatCase cases[] = {
      {"%d", {"x"}, ""},     {"%s", {1}, ""},      {"%f", {1}, ""}, {"%d", {1.5}, ""},
      {"%d %d", {1}, ""},    {"%", {1}, ""},       {"%5", {1}, ""}, {"%q", {1}, ""},
      {"%*d", {"x", 1}, ""}, {"%2:d", {1, 2}, ""}, {"%s", {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(FormatOf(c), EConvertError) << c.format;
  }
}

// FloatToStr keeps 15 significant digits, so 1e15, which would need 16, switches to an exponent.
// FormatNumber rounds 1023.999 up to "1,024.0" and 1.25 to "1.3".
TEST(FormatTest, FloatToText) {
  const struct {
    long double value;
    const char* text;
  } cases[] = {
      {100, "100"},
      {0.1L, "0.1"},
      {-2.5, "-2.5"},
      {1.0L / 3, "0.333333333333333"},
      {123456789012345.0L, "123456789012345"},
      {1e15L, "1E15"},
      {0.000001L, "1E-6"},
      {0, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToStr(c.value), c.text);
  }
  EXPECT_EQ(FormatNumber(1048575 / 1024.0L, 1), "1,024.0");
  EXPECT_EQ(FormatNumber(1280 / 1024.0L, 1), "1.3");
}

}  // namespace
}  // namespace vexil
