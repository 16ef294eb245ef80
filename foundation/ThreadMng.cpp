/*
 * Lists worker threads by address together with their shared state, and stops them as a group.
 * Stopping flags the running threads under the lock, then polls their states without it until all
 * have finished or the deadline passes. After Add only the states are consulted, so a listed
 * address may belong to a thread that is already gone.
 */
#include "foundation/ThreadMng.h"

#include <algorithm>
#include <chrono>

#include "platform/Clock.h"

namespace vexil {
namespace {

// Milliseconds, the unit in which Timeout is given.
constexpr IClock::Duration kWaitSlice{5};

bool AllFinished(const std::vector<std::shared_ptr<TThreadState>>& states) {
  return std::all_of(states.begin(), states.end(),
                     [](const auto& state) { return state->Finished(); });
}

}  // namespace

TThread* TThreadMng::Add(TThread* Item) {
  std::lock_guard guard(lock_);
  const auto found = std::find_if(slots_.begin(), slots_.end(),
                                  [&](const TSlot& slot) { return slot.thread == Item; });
  // Reads the state from the thread object, so Item must still be alive here.
  const TSlot slot{Item, Item ? Item->State() : nullptr};
  if (found == slots_.end()) {
    slots_.push_back(slot);
  } else if (found->state && found->state->Finished()) {
    // A thread that freed itself left its address to a new one: the slot
    // now follows the new thread, or a stop would pass it by.
    *found = slot;
  }
  return Item;
}

void TThreadMng::Remove(TThread* Item) {
  std::lock_guard guard(lock_);
  const auto found = std::find_if(slots_.begin(), slots_.end(),
                                  [&](const TSlot& slot) { return slot.thread == Item; });
  if (found != slots_.end()) {
    slots_.erase(found);
  }
}

bool TThreadMng::Running() const {
  std::lock_guard guard(lock_);
  return std::any_of(slots_.begin(), slots_.end(),
                     [](const TSlot& slot) { return slot.state && !slot.state->Finished(); });
}

std::vector<TThread*> TThreadMng::Items() const {
  std::lock_guard guard(lock_);
  std::vector<TThread*> items;
  for (const TSlot& slot : slots_) {
    items.push_back(slot.thread);
  }
  return items;
}

int TThreadMng::TerminateAllThreads(int Timeout) {
  std::vector<std::shared_ptr<TThreadState>> waited;
  {
    std::lock_guard guard(lock_);
    // Newest first, up to kMaxWaited threads.
    for (auto slot = slots_.rbegin(); slot != slots_.rend() && waited.size() < kMaxWaited; ++slot) {
      if (slot->state && !slot->state->Finished()) {
        slot->state->Terminate();
        waited.push_back(slot->state);
      }
    }
  }
  // Nothing was running, so the clock is not needed.
  if (waited.empty()) {
    return 0;
  }
  // The lock is not held while waiting, so threads may remove themselves.
  IClock& clock = Clock();
  const auto deadline = clock.SteadyNow() + IClock::Duration(Timeout);
  while (!AllFinished(waited)) {
    const auto now = clock.SteadyNow();
    if (now >= deadline) {
      std::lock_guard guard(lock_);
      for (auto slot = slots_.rbegin(); slot != slots_.rend(); ++slot) {
        // Finished threads keep their slots; the emptied ones stay in the list as nullptr.
        if (slot->state && !slot->state->Finished()) {
          *slot = TSlot{};
        }
      }
      return kWaitTimeout;
    }
    // The last sleep is cut to the time left: with 3 ms to go it lasts 3 ms, not 5.
    clock.Sleep(std::min(kWaitSlice, std::chrono::duration_cast<IClock::Duration>(deadline - now)));
  }
  return 0;
}

}  // namespace vexil
