/*
 * Runs SQL on one SQLite connection and turns the results into rows of integers, texts and nulls.
 * Exec, Query and Script take the recursive mutex around their work, and Scalar gets it through
 * Query. Exec and Query share Run, which prepares, binds, steps and finalizes one statement. A
 * failure at any of these steps leaves as a TServiceDbError with SQLite's message.
 */
#include "localservice/ServiceDb.h"

#include <sqlite3.h>

#include <memory>

namespace vexil {

// Converts between the stored types: null reads as 0, and text is parsed, so text that does not
// start with a number throws. A column past the end of the row throws as well.
std::int64_t TDbRow::Int(std::size_t column) const {
  const TDbValue& value = values.at(column);
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  if (const auto* text = std::get_if<std::string>(&value)) return std::stoll(*text);
  return 0;
}

std::string TDbRow::Text(std::size_t column) const {
  const TDbValue& value = values.at(column);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return {};
}

TServiceDb::TServiceDb(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails; the message has to be copied from it
    // before it is closed. The destructor does not run after a throwing constructor, so the handle
    // is closed here.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw TServiceDbError("cannot open " + file.string() + ": " + message);
  }
  // Waits up to two seconds for a lock held by another connection before a statement fails as
  // busy.
  sqlite3_busy_timeout(db_, 2000);
  // A commit is safe from a killed process without a flush of its own (the
  // log is flushed at each checkpoint): the stand-in holds nothing that must
  // outlive a power cut, and a flush per commit would make the disk's flush
  // rate the speed of every call.
  Script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

TServiceDb::~TServiceDb() {
  sqlite3_close(db_);
}

void TServiceDb::Script(const std::string& sql) {
  std::lock_guard lock(mutex_);
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw TServiceDbError(message);
  }
}

// The row id belongs to the connection, so it is read under the same lock as the insert. After an
// UPDATE or DELETE it is still that of an earlier insert.
std::int64_t TServiceDb::Exec(const std::string& sql, std::initializer_list<TDbValue> params) {
  std::lock_guard lock(mutex_);
  Run(sql, params);
  return sqlite3_last_insert_rowid(db_);
}

std::vector<TDbRow> TServiceDb::Query(const std::string& sql,
                                      std::initializer_list<TDbValue> params) {
  std::lock_guard lock(mutex_);
  return Run(sql, params);
}

std::int64_t TServiceDb::Scalar(const std::string& sql, std::initializer_list<TDbValue> params,
                                std::int64_t fallback) {
  const std::vector<TDbRow> rows = Query(sql, params);
  // An aggregate such as SUM over no rows gives one row holding null, which counts as no value
  // here.
  if (rows.empty() || rows[0].values.empty() ||
      std::holds_alternative<std::monostate>(rows[0].values[0])) {
    return fallback;
  }
  return rows[0].Int(0);
}

// Expects the caller to hold the mutex. Only the first statement of `sql` is prepared; several at
// once go through Script.
std::vector<TDbRow> TServiceDb::Run(const std::string& sql,
                                    std::initializer_list<TDbValue> params) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    throw TServiceDbError(std::string(sqlite3_errmsg(db_)) + " in " + sql);
  }
  // Finalizes the statement on the throwing paths too.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  int index = 1;
  for (const TDbValue& param : params) {
    if (const auto* number = std::get_if<std::int64_t>(&param)) {
      sqlite3_bind_int64(raw, index, *number);
    } else if (const auto* text = std::get_if<std::string>(&param)) {
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
      sqlite3_bind_text(raw, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(raw, index);
    }
    ++index;
  }
  std::vector<TDbRow> rows;
  for (;;) {
    const int step = sqlite3_step(raw);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) throw TServiceDbError(std::string(sqlite3_errmsg(db_)) + " in " + sql);
    TDbRow row;
    for (int column = 0; column < sqlite3_column_count(raw); ++column) {
      switch (sqlite3_column_type(raw, column)) {
        case SQLITE_INTEGER:
          row.values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(raw, column)));
          break;
        case SQLITE_NULL:
          row.values.emplace_back();
          break;
        default:
          row.values.emplace_back(
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, column)),
                          static_cast<std::size_t>(sqlite3_column_bytes(raw, column))));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vexil
