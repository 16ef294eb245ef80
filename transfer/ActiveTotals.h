#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

namespace vexil {

class TDownloadTask;

// The running totals of the sync engine's file transfers: how many of each
// direction are pending or running and how many bytes they move. Each task
// (by direction and id) is counted at most once, so a task started again
// while it is counted leaves the totals as they are. Any thread; the counts
// and sums are atomics that readers take without a lock.
class TActiveTotals {
 public:
  // Counts the task; false (nothing changed) when it is counted already or
  // has no direction.
  bool Add(const TDownloadTask& task);
  // Takes the task out; false when it was not counted.
  bool Remove(const TDownloadTask& task);
  bool Contains(const TDownloadTask& task) const;
  // A counted task's size changed by delta bytes.
  void ChangeSize(const TDownloadTask& task, std::int64_t delta);
  // True once per run: the first caller that finds too little space warns.
  bool TakeSpaceWarning() { return FSpaceWarning.exchange(false); }
  // Forgets every task and allows the warning again (for tests).
  void Reset();

  std::atomic<int> UCount{0}, DCount{0};
  std::atomic<std::int64_t> USummSize{0}, DSummSize{0};

 private:
  using Key = std::pair<bool, std::int64_t>;  // (upload, id)
  static bool KeyOf(const TDownloadTask& task, Key& key);
  void Count(bool upload, int count, std::int64_t size);

  mutable std::mutex FLock;
  std::set<Key> FCounted;
  std::atomic<bool> FSpaceWarning{true};
};

// The totals of the run.
TActiveTotals& ActiveTotals();

}  // namespace vexil
