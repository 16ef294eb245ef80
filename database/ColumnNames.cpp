#include "database/ColumnNames.h"

#include <sqlite3.h>

namespace vexil {
namespace {

bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// How often SQLite has prepared the statement again for a new schema.
int Reprepared(sqlite3_stmt* stmt) {
  return sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
}

}  // namespace

TColumnNames::TColumnNames(sqlite3_stmt* stmt) : FPrepared(Reprepared(stmt)) {
  const int count = sqlite3_column_count(stmt);
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    FNames.emplace_back(name ? name : "");
  }
  for (size_t i = 0; i < FNames.size(); ++i) {
    size_t first = 0;
    while (!SameAsciiText(FNames[first], FNames[i])) ++first;
    FFirstOfName.push_back(static_cast<int>(first));
  }
}

int TColumnNames::Find(std::string_view name, std::size_t& from) const {
  const size_t count = FNames.size();
  if (from >= count) from = 0;
  for (size_t step = 0; step < count; ++step) {
    size_t i = from + step;
    if (i >= count) i -= count;
    // The program names its columns as the schema does: the exact text is
    // the usual match, and the cheaper test.
    if (FNames[i] != name && !SameAsciiText(FNames[i], name)) continue;
    from = i + 1 < count ? i + 1 : 0;
    return FFirstOfName[i];
  }
  return -1;
}

bool TColumnNames::Current(sqlite3_stmt* stmt) const {
  return Reprepared(stmt) == FPrepared;
}

}  // namespace vexil
