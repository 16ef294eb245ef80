#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "database/DB.h"
#include "database/LumoSqlTable.h"
#include "database/SqlDateText.h"
#include "foundation/CatchAndLog.h"
#include "foundation/EnumSet.h"
#include "foundation/Exceptions.h"

namespace vexil::rows {

// How the rows store Booleans.
inline std::string BoolSql(bool value) {
  return value ? "-1" : "0";
}
inline std::string QuotedBool(bool value) {
  return TSQLiteDB::PrepareStr(BoolSql(value));
}
inline std::string Num(std::int64_t value) {
  return std::to_string(value);
}
inline std::string Quoted(const std::string& text) {
  return TSQLiteDB::PrepareStr(text);
}
inline std::string QuotedDate(TDateTime value) {
  return TSQLiteDB::PrepareStr(DateTimeToSQLStr(value));
}

// A Boolean stored as text: a non-zero number or the word true.
bool TextToBool(const std::string& text);
inline bool ReadBool(TLumoSqlTable& row, const std::string& column) {
  return TextToBool(row.ReadStr(column));
}

// The ordinals of a set, ascending, joined by `separator`.
template <class E>
std::string Ordinals(const TEnumSet<E>& set, const char* separator) {
  std::string list;
  for (unsigned bit = 0; bit < 64; ++bit) {
    if ((set.Bits() >> bit & 1U) == 0) continue;
    if (!list.empty()) list += separator;
    list += std::to_string(bit);
  }
  return list;
}

// Column names with the SQL values written into them, in column order.
using TColumnValues = std::vector<std::pair<std::string, std::string>>;
// "INSERT INTO table (c1,c2) values( v1,v2)".
std::string InsertSql(const std::string& table, const TColumnValues& values);
// "UPDATE table SET c1 = v1, c2 = v2 WHERE where".
std::string UpdateSql(const std::string& table, const TColumnValues& values,
                      const std::string& where);
// "c IN (id1,id2,...)".
std::string InList(const std::string& column, std::span<const std::int64_t> ids);

// Runs the statement on the connection of the kind's file.
bool Exec(TSQLiteDB& db, TTableList kind, const std::string& sql);
// Runs a query; true with `rows` on its first row.
bool Query(TSQLiteDB& db, TTableList kind, const std::string& sql,
           std::unique_ptr<TLumoSqlTable>& rows);

[[noreturn]] void LogDBExceptionAndRethrow(const char* context, const TDBException& e);

// The rule of the inserts and updates: a constraint violation is logged
// without the send-to-server flag and raised again to the caller, any other
// failure is logged and answers false.
template <class F>
bool WriteRow(const char* context, F&& body) {
  try {
    return body();
  } catch (const TDBException& e) {
    LogDBExceptionAndRethrow(context, e);
  } catch (...) {
    LogCurrentException(context);
  }
  return false;
}

}  // namespace vexil::rows
