/*
 * Turns one log line into a date and message row, and a list of rows back into plain text under a
 * version line.
 */
#include "app/viewlog/LogLines.h"

namespace vexil {

TLogRow SplitLogLine(std::string_view ALine) {
  // At most one '\r' goes, so "a|||b\r" gives the message "b".
  if (!ALine.empty() && ALine.back() == '\r') ALine.remove_suffix(1);
  const std::size_t split = ALine.find("|||");
  if (split == std::string_view::npos) return {"", std::string(ALine)};
  return {std::string(ALine.substr(0, split)), std::string(ALine.substr(split + 3))};
}

std::string LogCopyText(const std::string& AVersion, const std::vector<TLogRow>& ARows) {
  if (ARows.empty()) return "";
  std::string text = AVersion + "\n";
  for (std::size_t i = 0; i < ARows.size(); ++i) {
    if (i > 0) text += "\n";
    text += ARows[i].date + "      " + ARows[i].message;
  }
  return text;
}

}  // namespace vexil
