#pragma once

#include <string>
#include <string_view>

#include "foundation/DateTime.h"

namespace vexil {

// Every date of the databases is stored as "yyyy-mm-dd hh:nn:ss", whatever
// the user's locale; the zero date-time is the empty text.
std::string DateTimeToSQLStr(TDateTime Value);
// Reads a date, optionally followed by a time ("hh:nn" or "hh:nn:ss").
bool TrySQLStrToDateTime(std::string_view Text, TDateTime& Value);
TDateTime SQLStrToDateTimeDef(std::string_view Text, TDateTime Default);

}  // namespace vexil
