/*
 * Builds statements as text with a "?" for each bound value and the values in the same order, and
 * reads stored values back from rows. The builders append text and values together, so parts can
 * be nested and joined while the two stay matched. TInsertStatement keeps one prepared view and
 * binds new values to it on each run. Table names, column names and conditions passed as plain
 * strings enter the text unchanged, so they must already be SQL.
 */
#include "database/RowSql.h"

#include <algorithm>
#include <cstdlib>

#include "database/DB.h"
#include "database/SqlDateText.h"
#include "foundation/CaseFold.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"

namespace vexil::RowSql {

void LogDBException(const char* context, const TDBException& e) {
  if (TLog* log = gLog.Get()) log->AddException(context, e, "", false);
}

TArg Arg::Quoted(std::string_view text) {
  TSQLiteDB::CheckSqlText(text);
  return {std::string(text)};
}

// The path is bound twice, once per "?", so this part adds two values.
TBoundSql Arg::PathIs(const std::string& column, std::string_view path) {
  return TBoundSql("(" + column + " = ")
         << Quoted(path) << " AND " + column + " = " << Quoted(path) << " COLLATE BINARY)";
}

// For "/a/B" the prefix is "/a/B/", five characters, so "/a/B/c" matches. SQL's LENGTH supplies
// the count because SUBSTR counts characters of text, while a C++ string's size counts bytes.
TBoundSql Arg::PathIsOrBelow(const std::string& column, std::string_view dir) {
  const TArg below = Quoted(std::string(dir) + "/");
  return TBoundSql("(") << PathIs(column, dir) << " OR SUBSTR(" + column + ", 1, LENGTH(" << below
                        << ")) = " << below << " COLLATE BINARY)";
}

TBoundSql IdIn(const std::string& column, std::span<const std::int64_t> ids) {
  std::string list = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) list += ',';
    list += std::to_string(ids[i]);
  }
  // No ids give "[]", from which json_each makes no rows, so the condition matches nothing.
  list += ']';
  return TBoundSql(column + " IN (SELECT value FROM json_each(") << TArg{list} << "))";
}

TBoundSql JoinSql(const std::vector<TBoundSql>& parts, std::string_view separator) {
  TBoundSql joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined << separator;
    joined << parts[i];
  }
  return joined;
}

bool TextToBool(const std::string& text) {
  // Every stored Boolean is read through here, nearly always "0" or "-1":
  // a whole number is read from its digits, without a copy or strtod.
  const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  // The size test keeps "" and a lone "-" out: all_of is true for an empty range.
  if (text.size() > start && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start),
                                         text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Without a conversion no number is too long: "-1" is true, "-0" and "000" are false.
    return text.find_first_not_of('0', start) != std::string::npos;
  }
  if (CaseCompare(text, "true") == 0) return true;
  if (text.empty()) return false;
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  // The number must reach the end of the text: "1.5" is true, "12abc" is false.
  return end != nullptr && *end == '\0' && number != 0;
}

TDateTime ReadDate(TLumoSqlTable& row, const std::string& column) {
  return row.ReadDateTime(column);
}

std::int64_t LowestId(TLumoSqlBase& db, const std::string& table, const std::string& idColumn,
                      const std::string& where) {
  std::unique_ptr<TLumoSqlTable> row;
  // MIN would give one row holding NULL when nothing matches, which reads as 0 instead of -1.
  const std::string sql = "SELECT " + idColumn + " FROM " + table +
                          (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + idColumn +
                          " LIMIT 1";
  return db.ExecSQL(sql, row) ? row->ReadInt64(0) : -1;
}

TBoundSql AssignArgs(const TTypedColumns& columns) {
  TColumnValues values;
  for (const TTypedColumn& c : columns) {
    if (const auto* text = std::get_if<std::string>(&c.value.Value())) {
      values.push_back({c.column, Arg::Quoted(*text)});
    } else if (const auto* number = std::get_if<std::int64_t>(&c.value.Value())) {
      values.push_back({c.column, Arg::Quoted(*number)});
    } else {
      values.push_back({c.column, TArg{c.value}});
    }
  }
  return AssignSql(values);
}

TColumnValues Placeholders(const TTypedColumns& columns) {
  TColumnValues marks;
  for (const TTypedColumn& c : columns) marks.push_back({c.column, "?"});
  return marks;
}

// One execution spans the binding and the step, so threads sharing the view cannot mix their
// values. `run` is declared after `view` and so ends first, while this pointer still keeps the
// view alive even if another thread has replaced FView.
bool TInsertStatement::Run(const std::shared_ptr<TLumoSqlBase>& connection,
                           const std::string& table, const TTypedColumns& values) {
  const std::shared_ptr<TLumoSqlView> view = View(connection, table, values);
  TViewExecution run(*view);
  for (size_t i = 0; i < values.size(); ++i) {
    view->SetParam(static_cast<int>(i + 1), values[i].value);
  }
  return view->RunStatement();
}

std::shared_ptr<TLumoSqlView> TInsertStatement::View(
    const std::shared_ptr<TLumoSqlBase>& connection, const std::string& table,
    const TTypedColumns& values) {
  const std::lock_guard lock(FLock);
  // The view is matched by connection only: another table or column list would still get the old
  // statement.
  if (!FView || FView->DataBase() != connection) {
    FView = connection->CreateView(InsertSql(table, Placeholders(values)).text);
  }
  return FView;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

TBoundSql InsertSql(const std::string& table, const TColumnValues& values) {
  TBoundSql sql("INSERT INTO " + table + " (");
  for (size_t i = 0; i < values.size(); ++i) sql << (i > 0 ? ", " : "") << values[i].column;
  sql << ") values( ";
  for (size_t i = 0; i < values.size(); ++i) sql << (i > 0 ? ", " : "") << values[i].value;
  sql << ")";
  return sql;
}

TBoundSql AssignSql(const TColumnValues& values) {
  TBoundSql sql;
  for (size_t i = 0; i < values.size(); ++i) {
    sql << (i > 0 ? "," : "") << values[i].column << "=" << values[i].value;
  }
  return sql;
}

}  // namespace vexil::RowSql
