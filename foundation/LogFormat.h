#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Log.h"

namespace vexil {

// The local time of the program's clock as days since 30.12.1899.
double LogNow();
// "dd.MM.yyyy h:mm:ss"; the time is left out at exactly midnight.
std::string FormatLogDate(double time);
// The reverse of FormatLogDate; nothing for any other text.
std::optional<double> ParseLogDate(std::string_view text);

// Cut to 500 characters (code points) plus "...", then NUL, tab, line feed,
// carriage return and "|" turned into blanks. The value of a "-password="
// switch becomes "***": no password reaches the log.
std::string CleanLogField(const std::string& text);
std::string MaskPasswords(std::string text);
// "!" when not for upload, then date, "[c]", method, exception class,
// exception text and add-on, joined by "|||".
std::string FormatLogLine(const RLogItem& item);

// The trim of the log at `now`: nothing when the file stays as it is (its
// first line is recent), else the lines to write over it: those less than
// two whole days older than the start of today, at most the last 1000.
// Lines whose date does not parse are dropped; a line without "|||"
// continues the one before it and shares its date.
std::optional<std::vector<std::string>> TrimLogLines(std::istream& in, double now);

}  // namespace vexil
