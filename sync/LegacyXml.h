#pragma once

#include <pugixml.hpp>

#include <charconv>
#include <stdexcept>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/Desktop.h"

namespace vexil {

// Reading of the XML state files of older versions: child elements by name,
// a missing one as empty text. A value that does not read raises
// std::invalid_argument, so that the caller skips that one entry.
namespace LegacyXml {

inline bool HasText(const pugi::xml_node& entry, const char* element) {
  return *entry.child_value(element) != '\0';
}

// A decimal number of type N, the whole text.
template <class N>
N ReadNumber(const std::string& text, const char* what) {
  N number = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || failed != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument(std::string("bad ") + what);
  }
  return number;
}

template <class N>
N ReadNumber(const pugi::xml_node& entry, const char* element) {
  return ReadNumber<N>(std::string(entry.child_value(element)), element);
}

// An enumeration stored as its ordinal, from 0 to `last`.
template <class E>
E ReadOrdinal(const pugi::xml_node& entry, const char* element, E last) {
  const int value = ReadNumber<int>(entry, element);
  if (value < 0 || value > static_cast<int>(last)) {
    throw std::invalid_argument(std::string("bad ") + element);
  }
  return static_cast<E>(value);
}

// A date-time in the application's format settings.
inline TDateTime ReadDateTime(const pugi::xml_node& entry, const char* element,
                              const TFormatSettings& format) {
  TDateTime value = 0;
  if (!TryStrToDateTime(entry.child_value(element), value, format.DateSeparator,
                        format.TimeSeparator)) {
    throw std::invalid_argument(std::string("bad ") + element);
  }
  return value;
}

}  // namespace LegacyXml
}  // namespace vexil
