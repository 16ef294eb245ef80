/*
 * Gives an SQLite connection case-insensitive comparison and folding of text through CaseCompare
 * and CaseFold. RegisterCaseFunctions installs two callbacks that SQLite calls while it runs
 * statements. Both catch exceptions themselves, and the address of gEmptyIsNull passes the choice
 * for empty texts to UpperFunction as user data.
 */
#include "database/SqlFunctions.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "foundation/CaseFold.h"

namespace vexil {
namespace {

std::string_view View(const void* data, int size) {
  return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

int UnicodeCollation(void*, int size1, const void* key1, int size2, const void* key2) {
  try {
    const int result = CaseCompare(View(key1, size1), View(key2, size2));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
  } catch (...) {
    // The library cannot take an exception; byte order keeps the index sane.
    return View(key1, size1).compare(View(key2, size2));
  }
}

void UpperFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // The text must be fetched before the size: this call may convert the value, a number for
  // instance, and the size is then that of the converted text.
  const auto* text = sqlite3_value_text(argv[0]);
  const int size = sqlite3_value_bytes(argv[0]);
  if (size == 0) {
    if (sqlite3_user_data(context) != nullptr) {
      sqlite3_result_null(context);
    } else {
      sqlite3_result_text(context, "", 0, SQLITE_STATIC);
    }
    return;
  }
  try {
    const std::string upper = CaseFold(View(text, size));
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `upper` ends with this
    // block.
    sqlite3_result_text(context, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
  } catch (...) {
    sqlite3_result_error_nomem(context);
  }
}

// Any non-null address tells the function to answer an empty text with NULL.
char gEmptyIsNull;

}  // namespace

int RegisterCaseFunctions(sqlite3* db, TEmptyUpper emptyUpper) {
  const int collation =
      sqlite3_create_collation_v2(db, "UNICODE", SQLITE_UTF8, nullptr, UnicodeCollation, nullptr);
  // If the collation fails, "upper" is not registered.
  if (collation != SQLITE_OK) return collation;
  void* data = emptyUpper == TEmptyUpper::euNull ? &gEmptyIsNull : nullptr;
  // Overrides SQLite's built-in one-argument upper on this connection.
  return sqlite3_create_function_v2(db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, data,
                                    UpperFunction, nullptr, nullptr, nullptr);
}

}  // namespace vexil
