/*
 * Builds statements with their values written into the text, and runs them on the connection that
 * the table kind selects. Values and conditions are inserted as given, so callers quote them
 * first, for example with the header's helpers.
 */
#include "database/RowValues.h"

#include <charconv>

#include "foundation/CaseFold.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"

namespace vexil::rows {

// The whole text must parse as an integer: "-1" is true and "0" false, while "", "1.5" or a number
// beyond long long falls through to the word test and is false.
bool TextToBool(const std::string& text) {
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc{} && end == text.data() + text.size()) return number != 0;
  return SameText(text, "true");
}

std::string InsertSql(const std::string& table, const TColumnValues& values) {
  std::string columns;
  std::string data;
  for (const auto& [column, value] : values) {
    columns += (columns.empty() ? "" : ",") + column;
    data += (data.empty() ? "" : ",") + value;
  }
  return "INSERT INTO " + table + " (" + columns + ") values( " + data + ")";
}

std::string UpdateSql(const std::string& table, const TColumnValues& values,
                      const std::string& where) {
  std::string set;
  for (const auto& [column, value] : values) {
    set += (set.empty() ? "" : ", ") + column + " = " + value;
  }
  return "UPDATE " + table + " SET " + set + " WHERE " + where;
}

std::string InList(const std::string& column, std::span<const std::int64_t> ids) {
  std::string list;
  for (const std::int64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
  // SQLite accepts the empty list "IN ()" and matches no row.
  return column + " IN (" + list + ")";
}

bool Exec(TSQLiteDB& db, TTableList kind, const std::string& sql) {
  return db.GetConnection(kind)->ExecSQL(sql);
}

bool Query(TSQLiteDB& db, TTableList kind, const std::string& sql,
           std::unique_ptr<TLumoSqlTable>& rows) {
  return db.GetConnection(kind)->ExecSQL(sql, rows);
}

void LogDBExceptionAndRethrow(const char* context, const TDBException& e) {
  if (TLog* log = gLog.Get()) log->AddException(context, e, "", false);
  // Raises the exception now being handled, so this may be called only from inside a catch block.
  throw;
}

}  // namespace vexil::rows
