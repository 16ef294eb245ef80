#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexil {

// How the log viewer reads and copies the program's log. Plain values.

// One entry: the text before the first "|||" is its date and time, all after
// it its message (further "|||" kept); a line without one is all message.
struct TLogRow {
  std::string date;
  std::string message;
  bool operator==(const TLogRow&) const = default;
};
TLogRow SplitLogLine(std::string_view ALine);

// What Copy puts on the clipboard: the version line, then each row as its
// date, six blanks and its message, one line each ("\n" between lines, none
// after the last); nothing at all for no rows.
std::string LogCopyText(const std::string& AVersion, const std::vector<TLogRow>& ARows);

}  // namespace vexil
