#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/LumoSqlBase.h"
#include "database/LumoSqlTable.h"
#include "database/SqlValue.h"
#include "foundation/CatchAndLog.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/MyList.h"

// The row statements: their values bound, never written into their text
// (texts as texts, Booleans -1/0, dates as the date text), and the readers
// of rows by column name. Only the program's own constants (an enumeration's
// ordinal) are ever part of a statement's text.
namespace vexil::RowSql {

// An enumeration value of the program as SQL text, for statements that
// name a fixed state ("status <> 4"); never for a value from outside.
template <class E>
std::string Ordinal(E value) {
  return std::to_string(static_cast<int>(value));
}

// The column as a filter only, never as the index a query searches: for a
// flag or kind most rows share, where another term finds few rows at once.
// The term loses the column's affinity: compare it with a number, not text.
inline std::string Unindexed(const std::string& column) {
  return "+" + column;
}

// Local paths compare exactly, byte for byte, whatever collation the
// column has: `sqlValue` is SQL text (a parameter). The match under the
// column's own collation, which equal bytes always pass, lets the column's
// index find the rows the exact match then picks from.
inline std::string ExactMatch(const std::string& column, const std::string& sqlValue) {
  return "(" + column + " = " + sqlValue + " AND " + column + " = " + sqlValue + " COLLATE BINARY)";
}

// A statement's text with a "?" where each value goes, and the values in
// order. The values are bound, never written into the text, so every call
// of a statement has one text, which its connection prepares only once, and
// no value can change what the statement does. Plain text converts to it.
// One value of a statement, bound where it stands.
struct TArg {
  TSqlValue value;
};
struct TBoundSql {
  TBoundSql() = default;
  TBoundSql(std::string sql) : text(std::move(sql)) {}
  TBoundSql(const char* sql) : text(sql) {}
  TBoundSql(const TArg& arg) : text("?"), params{arg.value} {}
  std::string text;
  TSqlParams params;
};
inline TBoundSql& operator<<(TBoundSql& sql, std::string_view text) {
  sql.text += text;
  return sql;
}
inline TBoundSql& operator<<(TBoundSql& sql, const TArg& arg) {
  sql.text += '?';
  sql.params.push_back(arg.value);
  return sql;
}
// A part with values of its own (never plain text, which is the overload above).
template <class B>
requires std::same_as<std::remove_cvref_t<B>, TBoundSql> TBoundSql& operator<<(TBoundSql& sql,
                                                                               B&& part) {
  sql.text += part.text;
  sql.params.insert(sql.params.end(), part.params.begin(), part.params.end());
  return sql;
}
template <class T>
TBoundSql&& operator<<(TBoundSql&& sql, T&& part) {
  sql << std::forward<T>(part);
  return std::move(sql);
}

// The values of the statements: each binds as the literal it once was
// (a bare number as a number, a quoted one as text), so a statement means
// what it meant when its values were written into it; a text that is not
// valid UTF-8 or holds a NUL is refused (TDBException).
namespace Arg {
inline TArg Bare(std::int64_t value) {
  return {value};
}
inline TArg Bool(bool value) {
  return {std::int64_t{value ? -1 : 0}};
}
TArg Quoted(std::string_view text);
inline TArg Quoted(std::int64_t value) {
  return {std::to_string(value)};
}
inline TArg QuotedBool(bool value) {
  return {value};
}
inline TArg QuotedDate(TDateTime value) {
  return {TSqlDate{value}};
}
template <class E>
TArg Ordinal(E value) {
  return Bare(static_cast<std::int64_t>(value));
}
template <class E>
TArg QuotedOrdinal(E value) {
  return Quoted(static_cast<std::int64_t>(value));
}
// ExactMatch of the column with the path.
TBoundSql PathIs(const std::string& column, std::string_view path);
// The column holds `dir` itself or a path below it ("/a/B" holds neither
// "/a/b" nor "/a/BX"); no character of `dir` acts as a wildcard.
TBoundSql PathIsOrBelow(const std::string& column, std::string_view dir);
}  // namespace Arg

// "column IN (the ids)" with the ids as one bound value (a JSON array read
// by SQLite's json_each), however many: one text for every list, and no
// bound on the number of ids but the size of a value.
TBoundSql IdIn(const std::string& column, std::span<const std::int64_t> ids);
// The parts joined by `separator`, their values in order.
TBoundSql JoinSql(const std::vector<TBoundSql>& parts, std::string_view separator);

// Runs the statement with its values bound.
inline bool Exec(TLumoSqlBase& db, const TBoundSql& sql) {
  return db.ExecSQL(sql.text, sql.params);
}

// A non-zero number or the word true (any case) is true; anything else false.
bool TextToBool(const std::string& text);
inline bool ReadBool(TLumoSqlTable& row, const std::string& column) {
  return TextToBool(row.ReadStr(column));
}
TDateTime ReadDate(TLumoSqlTable& row, const std::string& column);
template <class E>
E ReadOrdinal(TLumoSqlTable& row, const std::string& column) {
  return static_cast<E>(row.ReadInt(column));
}

// A column and its value: SQL text, a bound value (TArg) or both.
struct TColumnValue {
  std::string column;
  TBoundSql value;
};
using TColumnValues = std::vector<TColumnValue>;
// A column and its value, for a bound parameter or as SQL text.
struct TTypedColumn {
  std::string column;
  TSqlValue value;
};
using TTypedColumns = std::vector<TTypedColumn>;
// "a=?,b=?" with the values, numbers bound as texts (as the quoted values
// they replace were), texts refused as Arg::Quoted refuses them.
TBoundSql AssignArgs(const TTypedColumns& columns);
// The columns with a "?" each, for a prepared statement.
TColumnValues Placeholders(const TTypedColumns& columns);
// An INSERT of one table prepared once per connection and run with its
// values bound: the writers of the busiest tables run it for every row, so
// the statement is not parsed again each time. Every call gives the same
// columns in the same order. Safe from any thread; a view of an earlier
// connection object is dropped with that connection. Answers what the
// statement's run answers; raises what binding raises.
class TInsertStatement {
 public:
  bool Run(const std::shared_ptr<TLumoSqlBase>& connection, const std::string& table,
           const TTypedColumns& values);

 private:
  std::shared_ptr<TLumoSqlView> View(const std::shared_ptr<TLumoSqlBase>& connection,
                                     const std::string& table, const TTypedColumns& values);

  std::mutex FLock;
  std::shared_ptr<TLumoSqlView> FView;
};
// "INSERT INTO t (a, b) values( x, y)".
TBoundSql InsertSql(const std::string& table, const TColumnValues& values);
// "a=x,b=y".
TBoundSql AssignSql(const TColumnValues& values);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);
// The ordinals of a set of enumeration values, ascending, joined by `separator`.
template <class Set>
std::string Ordinals(const Set& set, std::string_view separator) {
  std::vector<std::string> ordinals;
  for (unsigned bit = 0; bit < 64; ++bit) {
    if ((set.Bits() >> bit & 1U) != 0) ordinals.push_back(std::to_string(bit));
  }
  return Join(ordinals, separator);
}

void LogDBException(const char* context, const TDBException& e);

// The rule of the row writers: a constraint violation (TDBException) is
// logged without the send-to-server flag and raised again; any other failure
// is logged under `context` and answers false.
template <class F>
bool Writing(const char* context, F&& body) {
  try {
    return std::forward<F>(body)();
  } catch (const TDBException& e) {
    LogDBException(context, e);
    throw;
  } catch (...) {
    LogCurrentException(context);
    return false;
  }
}
// Every row of a query made into an object by `read` (rows it rejects with
// nil are skipped), in the order the database gives them.
template <class T, class Read>
std::unique_ptr<TMyOwnedList<T>> ReadRows(TLumoSqlBase& db, const TBoundSql& sql, Read read) {
  auto list = std::make_unique<TMyOwnedList<T>>();
  list->SetDuplicates(TDuplicates::dupAccept);  // new objects: no search per row
  std::unique_ptr<TLumoSqlTable> rows;
  if (db.ExecSQL(sql.text, sql.params, rows)) {
    do {
      if (auto item = read(*rows)) list->Add(item.release());
    } while (rows->NextRecord());
  }
  return list;
}

// The lowest id of a table's rows that pass `where` (none when empty), -1
// when there is none.
std::int64_t LowestId(TLumoSqlBase& db, const std::string& table, const std::string& idColumn,
                      const std::string& where = "");

// The first row of a query made into an object, or nil.
template <class Read>
auto ReadFirst(TLumoSqlBase& db, const TBoundSql& sql, Read read)
    -> decltype(read(std::declval<TLumoSqlTable&>())) {
  std::unique_ptr<TLumoSqlTable> rows;
  if (!db.ExecSQL(sql.text, sql.params, rows)) return nullptr;
  return read(*rows);
}

}  // namespace vexil::RowSql
