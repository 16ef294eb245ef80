#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace vexil {

// A value bound to or read from a statement of the service's database.
using TDbValue = std::variant<std::monostate, std::int64_t, std::string>;

// One result row, read by column position.
struct TDbRow {
  std::vector<TDbValue> values;
  std::int64_t Int(std::size_t column) const;
  std::string Text(std::size_t column) const;
  bool Bool(std::size_t column) const { return Int(column) != 0; }
};

class TServiceDbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The SQLite file of the stand-in service. Every value reaches SQL as a
// bound parameter, never as text pasted into the statement.
class TServiceDb {
 public:
  explicit TServiceDb(const std::filesystem::path& file);
  ~TServiceDb();
  TServiceDb(const TServiceDb&) = delete;
  TServiceDb& operator=(const TServiceDb&) = delete;

  // Runs a statement; returns the row id of the last insert.
  std::int64_t Exec(const std::string& sql, std::initializer_list<TDbValue> params = {});
  std::vector<TDbRow> Query(const std::string& sql, std::initializer_list<TDbValue> params = {});
  // The first column of the first row, or `fallback` when there is none.
  std::int64_t Scalar(const std::string& sql, std::initializer_list<TDbValue> params,
                      std::int64_t fallback = 0);
  // Several statements without parameters (the schema).
  void Script(const std::string& sql);

  // One lock for every use of the store: requests run on several threads.
  std::recursive_mutex& Mutex() { return mutex_; }

 private:
  std::vector<TDbRow> Run(const std::string& sql, std::initializer_list<TDbValue> params);

  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
};

}  // namespace vexil
