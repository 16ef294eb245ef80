#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace vexil {

// A format that does not fit its arguments.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One argument of a format: an integer, a floating-point number or a text.
class TFormatArg {
 public:
  template <class T>
  requires std::is_integral_v<T> &&
      (!std::is_same_v<T, bool>)&&(!std::is_same_v<T, char>)TFormatArg(T value)
      : value_(Integer{static_cast<int64_t>(value), sizeof(T) > 4}) {}
  TFormatArg(double value) : value_(static_cast<long double>(value)) {}
  TFormatArg(long double value) : value_(value) {}
  TFormatArg(char value) : value_(std::string(1, value)) {}
  TFormatArg(const char* value) : value_(std::string(value ? value : "")) {}
  TFormatArg(std::string_view value) : value_(std::string(value)) {}
  TFormatArg(const std::string& value) : value_(value) {}
  // A Boolean is no format argument; refuse it instead of reading it as 0/1.
  TFormatArg(bool) = delete;

  struct Integer {
    int64_t value;
    bool wide;  // 64-bit: shown in full by %u and %x
  };
  using Value = std::variant<Integer, long double, std::string>;
  const Value& value() const { return value_; }

 private:
  Value value_;
};

// The program's printf-like formatting in the form its texts are written in:
// "%" [index ":"] ["-"] [width] ["." precision] type, with the types d, u, x,
// e, f, g, n and s ("*" takes a width or precision from the arguments; "%%"
// is a percent sign). Numbers use "." for decimals and "," between
// thousands. Raises EConvertError when the format is invalid or does not fit
// its arguments.
std::string Format(std::string_view format, std::span<const TFormatArg> args);
inline std::string Format(std::string_view format, std::initializer_list<TFormatArg> args) {
  return Format(format, std::span<const TFormatArg>(args.begin(), args.size()));
}

// The platform's float-to-text: up to 15 significant digits, without
// trailing zeros, in exponent form when the number is very large or small.
std::string FloatToStr(long double value);

// A number with thousands separators and exactly `decimals` decimals, rounded
// half away from zero.
std::string FormatNumber(long double value, int decimals);

}  // namespace vexil
