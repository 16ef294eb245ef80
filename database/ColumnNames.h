#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace vexil {

// The names of a prepared statement's result columns, read once for the
// statement and shared by every cursor that runs it, so that a cursor does
// not read them again for each row it is made for. Immutable once made;
// safe to read from any thread. Made again when SQLite has prepared the
// statement anew (a change of the schema can change its columns).
class TColumnNames {
 public:
  // Reads the names of `stmt`; the caller holds the connection.
  explicit TColumnNames(sqlite3_stmt* stmt);
  TColumnNames(const TColumnNames&) = delete;
  TColumnNames& operator=(const TColumnNames&) = delete;

  // The column called `name` (ASCII letters in either case); a name the
  // result has twice (a join) answers its first column; -1: no such column.
  // The search begins at `from` and sets it after the column found, so a
  // reader that takes the columns in the result's order compares one name
  // per read.
  int Find(std::string_view name, std::size_t& from) const;
  std::size_t Count() const { return FNames.size(); }
  // False once SQLite has prepared `stmt` again since these were read.
  bool Current(sqlite3_stmt* stmt) const;

 private:
  std::vector<std::string> FNames;
  // Per column, the first column of the same name.
  std::vector<int> FFirstOfName;
  int FPrepared = 0;
};

}  // namespace vexil
