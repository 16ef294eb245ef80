#pragma once

#include <string>
#include <string_view>

namespace vexil {

// A point in local time as days since 30.12.1899, the time of day as the
// fraction (the form in which dates are stored and compared).
using TDateTime = double;

// The local time of the program's clock.
TDateTime Now();
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);

// Writes a date by a pattern of the letters d, dd (day), m, mm (month, or
// minutes right after an hour), n, nn (minutes), yy, yyyy, h, hh, s, ss and
// zzz (letters in any case); "/" and ":" give the separators, anything else
// is copied. Raises std::out_of_range for a value before 30.12.1899 or after
// the year 9999.
std::string FormatDateTime(std::string_view format, TDateTime value, char dateSeparator = '.',
                           char timeSeparator = ':');

// Reads a date in the day, month, year order of the program's formats
// ("17.12.2026"), optionally followed by a blank and a time of hours and
// minutes with optional seconds ("9:05:30"). False, `value` untouched, for
// any other text or a day that does not exist.
bool TryStrToDateTime(std::string_view text, TDateTime& value, char dateSeparator = '.',
                      char timeSeparator = ':');

}  // namespace vexil
