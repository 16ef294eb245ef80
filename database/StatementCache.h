#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3_stmt;

#include "database/ColumnNames.h"

namespace vexil {

// A statement no caller runs now, with the names of its result columns when
// a cursor has read them (nil until then).
struct TKeptStatement {
  sqlite3_stmt* stmt = nullptr;
  std::shared_ptr<const TColumnNames> columns;
};

// The prepared statements of one connection that no caller is running now,
// by the SQL text they were prepared from, so that a statement run again is
// not parsed again. A statement taken out belongs to its taker until it is
// kept again; the cache holds at most `capacity` of them and pushes out the
// one used least recently (statements whose values are part of their text
// rarely come again). It finalizes nothing itself: every statement it lets
// go is handed to the caller, who finalizes it with the connection's rules.
// Safe from any thread.
class TStatementCache {
 public:
  static constexpr std::size_t kDefaultCapacity = 64;
  explicit TStatementCache(std::size_t capacity = kDefaultCapacity) : FCapacity(capacity) {}
  TStatementCache(const TStatementCache&) = delete;
  TStatementCache& operator=(const TStatementCache&) = delete;

  // The kept statement of `sql`, now the caller's; a nil stmt when none is
  // kept.
  TKeptStatement Take(const std::string& sql);
  // Keeps `kept` (reset, no values bound) for the next Take of `sql`.
  // Answers a statement the caller must finalize, or nil: `kept`'s own when
  // one of that text is kept already (two threads ran it at once), else the
  // one pushed out.
  sqlite3_stmt* Keep(const std::string& sql, TKeptStatement kept);
  // Every kept statement, handed to the caller to finalize; the cache is empty.
  std::vector<sqlite3_stmt*> TakeAll();
  std::size_t Size() const;
  // Keeps at most `capacity` from now on (0: none, every statement is
  // prepared for its call); answers those it lets go, for the caller to
  // finalize.
  std::vector<sqlite3_stmt*> SetCapacity(std::size_t capacity);

 private:
  using TEntry = std::pair<std::string, TKeptStatement>;
  std::size_t FCapacity;
  mutable std::mutex FLock;
  // Most recently kept first; the index points into it (list nodes stay put).
  std::list<TEntry> FOrder;
  std::unordered_map<std::string_view, std::list<TEntry>::iterator> FIndex;
};

}  // namespace vexil
