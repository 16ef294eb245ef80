#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "foundation/SyncDates.h"
#include "model/SyncedItemRow.h"

namespace vexil {

// The equality rules of the analyses.

inline bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// MD5 texts are hexadecimal digits: equal without regard to case.
inline bool Md5Equal(std::string_view a, std::string_view b) {
  return AsciiEqualNoCase(a, b);
}

// A server file equals its known item: equal dates, sizes and MD5s.
inline bool SameFile(const TSyncTask& item, const TSyncTask& entry) {
  return DatesEqual(item.date, entry.date) && item.size == entry.size &&
         Md5Equal(item.md5, entry.md5);
}

// The name ends in ".lnk" in any case.
inline bool IsLnk(std::string_view name) {
  return name.size() >= 4 && AsciiEqualNoCase(name.substr(name.size() - 4), ".lnk");
}

}  // namespace vexil
