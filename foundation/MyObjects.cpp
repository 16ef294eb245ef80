/*
 * Frees a settings group's items, and reads and writes name/value lines through one shared lookup,
 * so both work on the same first match.
 */
#include "foundation/MyObjects.h"

#include <algorithm>

namespace vexil {

TMyUserSettings::~TMyUserSettings() {
  // TMyList's own destructor leaves its items alone, so they are deleted here.
  settings.ClearItems();
}

namespace {

// A line's name is the text before its first separator; a line without the
// separator has no name and is never found.
bool HasName(std::string_view line, std::string_view name, char separator) {
  const std::size_t end = line.find(separator);
  return end != std::string_view::npos && line.substr(0, end) == name;
}

std::vector<std::string>::const_iterator FindName(const std::vector<std::string>& lines,
                                                  std::string_view name, char separator) {
  return std::find_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return HasName(line, name, separator); });
}

}  // namespace

std::string TStringListHelper::GetValue(const std::vector<std::string>& lines,
                                        std::string_view name, char separator) {
  const auto it = FindName(lines, name, separator);
  // Skips the name and one separator: "a=b=c" with name "a" starts at 2 and gives "b=c"; "a="
  // gives an empty string.
  return it == lines.end() ? std::string() : it->substr(name.size() + 1);
}

void TStringListHelper::SetValue(std::vector<std::string>& lines, std::string_view name,
                                 std::string_view value, char separator) {
  // Built before the vector changes, so name and value may view text inside it.
  std::string line(name);
  line += separator;
  line += value;
  const auto found = FindName(lines, name, separator);
  if (found == lines.end()) {
    lines.push_back(std::move(line));
  } else {
    lines[static_cast<std::size_t>(found - lines.begin())] = std::move(line);
  }
}

}  // namespace vexil
