#pragma once

#include <string>
#include <string_view>

namespace vexil {

// The one case fold of the program: every comparison made without regard to
// case (the database collation and its "upper" function, the ignore list,
// paths of the overlay) goes through it, so that all of them agree and the
// order of database indexes never changes.
//
// The result is the upper-case form of the full Unicode case fold of the
// UTF-8 text (so "straße" and "STRASSE" give the same key). Invalid UTF-8
// bytes are kept as U+FFFD.
std::string CaseFold(std::string_view text);

// Compares two texts by their folded forms: <0, 0 or >0.
int CaseCompare(std::string_view a, std::string_view b);

inline bool SameText(std::string_view a, std::string_view b) {
  return CaseCompare(a, b) == 0;
}

}  // namespace vexil
