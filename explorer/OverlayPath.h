#pragma once

#include <string>
#include <string_view>
#include <vector>

// The form of the paths in the overlay state file, shared by its writers and
// its readers. Paths are stored exactly as the file system spells them (case
// tells files apart here); a folder carries a trailing "/", a file none.
namespace vexil::OverlayPath {

// Paths the overlay never stores: empty or not absolute.
bool Ignored(std::string_view path);
// path with a trailing "/" (unchanged when it has one).
std::string WithSlash(std::string_view path);
// path without trailing "/" (the root "/" stays).
std::string WithoutSlash(std::string_view path);
// The stored form: with a trailing "/" when the path is an existing folder
// now (links followed), otherwise as given.
std::string NormalForm(std::string_view path);
// What an exclusion row must equal to cover the path: the path itself, then
// every folder above it, nearest first, each with its trailing "/" (a row
// covers what lies below it only when it is a folder row).
std::vector<std::string> ExclusionKeys(std::string_view path);
// The smallest text above every text that starts with `prefix` (byte order),
// so that "key >= prefix AND key < PrefixEnd(prefix)" selects the keys that
// start with it and can use the key's index. `prefix` is not empty.
std::string PrefixEnd(std::string_view prefix);
// The SQL condition "column starts with what `low` stands for" as a range
// on the column, between two SQL expressions (parameters): `high` must stand
// for PrefixEnd of what `low` stands for; with strictlyBelow the prefix
// itself does not match.
std::string RangeCondition(const std::string& column, const std::string& low,
                           const std::string& high, bool strictlyBelow = false);

}  // namespace vexil::OverlayPath
