#pragma once

struct sqlite3;

namespace vexil {

// What "upper" answers for an empty text: the empty text (the program) or
// NULL (the shell extension, whose callers rely on it).
enum class TEmptyUpper { euEmptyText, euNull };

// Registers on `db` the collation "UNICODE" and the function "upper", both
// through the program's one case fold, so that SQL and C++ agree on which
// texts are equal without regard to case. Returns the first failing code
// (0 when both were registered).
int RegisterCaseFunctions(sqlite3* db, TEmptyUpper emptyUpper = TEmptyUpper::euEmptyText);

}  // namespace vexil
