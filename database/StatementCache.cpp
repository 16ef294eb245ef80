/*
 * Holds idle prepared statements by their SQL text, newest first, up to a capacity. Take removes
 * an entry, so a statement in use is not in the cache, and Keep puts it back. FOrder owns the
 * entries and FIndex points into it, so both change together under FLock. Nothing is finalized
 * here: a statement handed back by any method is the caller's to deal with.
 */
#include "database/StatementCache.h"

namespace vexil {

TKeptStatement TStatementCache::Take(const std::string& sql) {
  const std::lock_guard lock(FLock);
  const auto found = FIndex.find(sql);
  if (found == FIndex.end()) return {};
  TKeptStatement kept = std::move(found->second->second);
  // Copied first, because erasing from the index invalidates `found`.
  const auto entry = found->second;
  FIndex.erase(found);
  FOrder.erase(entry);
  return kept;
}

sqlite3_stmt* TStatementCache::Keep(const std::string& sql, TKeptStatement kept) {
  const std::lock_guard lock(FLock);
  // A duplicate or a zero capacity returns the caller's own statement.
  if (FCapacity == 0 || FIndex.contains(sql)) return kept.stmt;
  FOrder.emplace_front(sql, std::move(kept));
  FIndex.emplace(FOrder.front().first, FOrder.begin());
  if (FOrder.size() <= FCapacity) return nullptr;
  sqlite3_stmt* pushedOut = FOrder.back().second.stmt;
  FIndex.erase(FOrder.back().first);
  FOrder.pop_back();
  return pushedOut;
}

std::vector<sqlite3_stmt*> TStatementCache::TakeAll() {
  const std::lock_guard lock(FLock);
  std::vector<sqlite3_stmt*> all;
  all.reserve(FOrder.size());
  for (const TEntry& entry : FOrder) all.push_back(entry.second.stmt);
  FIndex.clear();
  FOrder.clear();
  return all;
}

std::vector<sqlite3_stmt*> TStatementCache::SetCapacity(std::size_t capacity) {
  const std::lock_guard lock(FLock);
  FCapacity = capacity;
  std::vector<sqlite3_stmt*> pushedOut;
  while (FOrder.size() > FCapacity) {
    pushedOut.push_back(FOrder.back().second.stmt);
    FIndex.erase(FOrder.back().first);
    FOrder.pop_back();
  }
  return pushedOut;
}

std::size_t TStatementCache::Size() const {
  const std::lock_guard lock(FLock);
  return FOrder.size();
}

}  // namespace vexil
