#pragma once

struct sqlite3;

namespace vexil {

// Registers on `db` the collation "UNICODE" and the function "upper", both
// through the program's one case fold, so that SQL and C++ agree on which
// texts are equal without regard to case. Returns the first failing code
// (0 when both were registered).
int RegisterCaseFunctions(sqlite3* db);

}  // namespace vexil
