#pragma once

#include <string>
#include <vector>

#include "app/controller/ParamList.h"

namespace vexil {

// The command texts of the file-based test interface. Pure functions; any
// thread.
namespace SyncTestCommand {

enum class TKind { None, Unjoin, CloseApp, Login };

// What the text asks for: the case-sensitive prefixes "SYNCTEST_UNJOIN",
// "SYNCTEST_CLOSE_APP" and "SYNCTEST_LOGIN", tested in that order; None for
// anything else.
TKind KindOf(const std::string& Cmd);

// What the log may show of a command: the text before its first "|", ";",
// blank or line break, so that no parameter (a password) is logged.
std::string LoggedWord(const std::string& Cmd);

// The entries of a login command: the text after its first "|" (all of it
// without one), split at ";", blanks and line breaks. An entry that starts
// with a double quote runs to the closing one ("" stands for one quote) and
// may hold those separators; an unmatched quote takes the rest of the text.
// Empty entries are left out.
std::vector<std::string> LoginEntries(const std::string& Cmd);

// Applies the entries to the parameters: "name=value" with a value sets the
// parameter of that name (the value's enclosing double quotes removed; an
// existing one replaced, else added); an entry without a value is added as
// a switch unless the list holds it already.
void ApplyLoginEntries(const std::vector<std::string>& entries, TParamList& params);

}  // namespace SyncTestCommand
}  // namespace vexil
