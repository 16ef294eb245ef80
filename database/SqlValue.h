#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "foundation/DateTime.h"

namespace vexil {

// SQL NULL as a parameter or column value.
struct TSqlNull {
  friend bool operator==(TSqlNull, TSqlNull) { return true; }
};
// A date-time that is bound as the date text of the databases.
struct TSqlDate {
  TDateTime value = 0;
  friend bool operator==(TSqlDate, TSqlDate) = default;
};

// A parameter of a prepared view or a column value read by name: the kinds a
// statement can take. The default value is empty, which no view accepts.
class TSqlValue {
 public:
  using Storage =
      std::variant<std::monostate, TSqlNull, std::int64_t, double, TSqlDate, bool, std::string>;

  TSqlValue() = default;
  TSqlValue(TSqlNull) : FValue(TSqlNull{}) {}
  TSqlValue(bool value) : FValue(value) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  TSqlValue(I value) : FValue(static_cast<std::int64_t>(value)) {}
  TSqlValue(float value) : FValue(static_cast<double>(value)) {}
  TSqlValue(double value) : FValue(value) {}
  TSqlValue(TSqlDate value) : FValue(value) {}
  TSqlValue(std::string value) : FValue(std::move(value)) {}
  TSqlValue(std::string_view value) : FValue(std::string(value)) {}
  TSqlValue(const char* value) : FValue(std::string(value)) {}

  const Storage& Value() const { return FValue; }
  bool IsEmpty() const { return std::holds_alternative<std::monostate>(FValue); }
  bool IsNull() const { return std::holds_alternative<TSqlNull>(FValue); }
  friend bool operator==(const TSqlValue&, const TSqlValue&) = default;

 private:
  Storage FValue;
};

// The values of a statement's parameters, in the order of the parameters.
using TSqlParams = std::vector<TSqlValue>;

}  // namespace vexil
