/*
 * Admits one thread at a time to a transaction, nested by levels, and lets several threads hold
 * the gate while no other thread is in one. Enter waits for foreign transactions and holds, Hold
 * only for foreign transactions. Leave and Release must run on the thread that entered or held.
 * FMutex guards the shared state.
 */
#include "database/TransactionGate.h"

#include <algorithm>

namespace vexil {

bool TTransactionGate::ForeignTransaction(std::thread::id self) const {
  return FLevels > 0 && FOwner != self;
}

bool TTransactionGate::ForeignHolds(std::thread::id self) const {
  for (const auto& [id, count] : FHolds) {
    if (id != self && count > 0) return true;
  }
  return false;
}

// The counters of waiting threads change under the lock, so Leave and Release can skip a
// notification nobody waits for.
template <class Ready>
void TTransactionGate::WaitUntil(std::unique_lock<std::mutex>& lock,
                                 std::condition_variable& changed, int& waiting, Ready ready) {
  if (ready()) return;
  ++waiting;
  changed.wait(lock, ready);
  --waiting;
}

int TTransactionGate::Waiting() const {
  std::lock_guard lock(FMutex);
  return FHoldWaiting + FEnterWaiting;
}

int TTransactionGate::Enter() {
  const auto self = std::this_thread::get_id();
  std::unique_lock lock(FMutex);
  WaitUntil(lock, FGateChanged, FEnterWaiting,
            [&] { return !ForeignTransaction(self) && !ForeignHolds(self); });
  FOwner = self;
  return ++FLevels;
}

int TTransactionGate::Leave() {
  const auto self = std::this_thread::get_id();
  std::lock_guard lock(FMutex);
  // A thread without an open transaction gets -1 and changes nothing.
  if (FLevels == 0 || FOwner != self) return -1;
  if (--FLevels == 0) {
    FOwner = {};
    // Waiting holders can all proceed together; waiting enterers test their condition again.
    if (FHoldWaiting > 0) FTransactionEnded.notify_all();
    if (FEnterWaiting > 0) FGateChanged.notify_all();
  }
  return FLevels;
}

int TTransactionGate::OwnLevels() const {
  std::lock_guard lock(FMutex);
  return FOwner == std::this_thread::get_id() ? FLevels : 0;
}

int TTransactionGate::Levels() const {
  std::lock_guard lock(FMutex);
  return FLevels;
}

void TTransactionGate::Hold() {
  const auto self = std::this_thread::get_id();
  std::unique_lock lock(FMutex);
  WaitUntil(lock, FTransactionEnded, FHoldWaiting, [&] { return !ForeignTransaction(self); });
  const auto own = std::ranges::find(FHolds, self, &std::pair<std::thread::id, int>::first);
  if (own != FHolds.end()) {
    ++own->second;
  } else {
    FHolds.emplace_back(self, 1);
  }
}

void TTransactionGate::Release() {
  const auto self = std::this_thread::get_id();
  std::lock_guard lock(FMutex);
  const auto own = std::ranges::find(FHolds, self, &std::pair<std::thread::id, int>::first);
  if (own == FHolds.end()) return;
  // The last entry fills the gap, as the order of FHolds carries no meaning.
  if (--own->second == 0) {
    *own = FHolds.back();
    FHolds.pop_back();
    // Within an open transaction no other thread may begin one, whatever
    // the holds: its own statements wake nobody.
    if (FLevels == 0 && FEnterWaiting > 0) FGateChanged.notify_all();
  }
}

}  // namespace vexil
